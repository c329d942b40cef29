-- Starting rows of a fresh database: settings (with each class's start kit as an item string:
-- 52 inventory entries, then 25 equipment entries; the weapon is worn in the right hand 6,
-- the armour in 3, a shield in the left hand 8, potions in the first inventory slots), king,
-- channel 1 of "rizador", content tables
-- and one development account (name "test", password "test"; stored as a salted hash).
-- Run once, right after the tables were created.

INSERT INTO GLOBAL_SETTINGS (setting, value) VALUES
  ('experience', '100'),
  ('nationalPoints', '100'),
  ('coins', '100'),
  ('drops', '100'),
  ('damage', '100'),
  ('health', '100'),
  ('mana', '110'),
  ('WarriorStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,113110001000KITWAAC10000000000000,0,0,110110001000KITWAAB10000000000000,0,110810001000KITWAAD10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('AsasStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,123110001000KITAAAC10000000000000,0,0,120110001000KITAAAB10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('PriestStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,143110001000KITPAAC10000000000000,0,0,140110001000KITPAAB10000000000000,0,140810001000KITPAAD10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('MageStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,133110001000KITMAAC10000000000000,0,0,130110001000KITMAAB10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('MaxLevelAOG', '60'),
  ('CursedValleySealProbability', '1300'),
  ('BloodySkullProbability', '1300'),
  ('BloodySkullProbabilityPvP', '16'),
  ('MaxLevel', '80'),
  ('MaxItemUpgradeLevel', '10'),
  ('MaxOnePlusLevel', '30'),
  ('MaxItemLevelFromDrop', '3'),
  ('TradingShackActive', '1'),
  ('TradeActive', '1'),
  ('MerchantActive', '1'),
  ('OfflineMerchantActive', '1'),
  ('CursedValleyActive', '1'),
  ('PathOfTruthActive', '1'),
  ('ClanDungeonActive', '1'),
  ('GlobalChatActive', '0'),
  ('ElderSouldBossProbability', '10'),
  ('ElderSouldMinBossCount', '1'),
  ('ElderSouldMaxBossCount', '3'),
  ('CharacterCreateLevel', '1'),
  ('BUY_DINAR_ACTIVE', '1'),
  ('SELL_DINAR_ACTIVE', '1'),
  ('isNationChangeActive', '1'),
  ('NationChangeToElf', '1'),
  ('NationChangeToOrk', '1');

INSERT INTO EVENT_SETTING (setting, value) VALUES
  ('AOG_WarriorStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,113110001000KITWAAC10000000000000,0,0,110110001000KITWAAB10000000000000,0,110810001000KITWAAD10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('AOG_RogueStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,123110001000KITAAAC10000000000000,0,0,120110001000KITAAAB10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('AOG_PriestStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,143110001000KITPAAC10000000000000,0,0,140110001000KITPAAB10000000000000,0,140810001000KITPAAD10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('AOG_MageStart',
   'I00000001000000001010000000000000,I00000002000000001010000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,133110001000KITMAAC10000000000000,0,0,130110001000KITMAAB10000000000000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'),
  ('NOTICE_GLORY_ARENA', 'event_glory_arena/event_glory_arena_desc/Sundays 21:00-21:30{n}pick a class in this panel/map_cz/1'),
  ('NOTICE_ONEPLUS', 'One plus one: double levels up to level 30.');

INSERT INTO CHANNEL_SETTINGS (channel, isChannelOpen, RefreshCoefficents, IsKummandWorking, CanDropWhileKummand,
  CanDropAnyTime, MacroDetector, LookupActivation) VALUES (1, 1, 0, 1, 1, 1, 0, 0);

INSERT INTO CHARACTER_COOFIENTS (character1, character2, value) VALUES
  ('mage', 'mage', '1'),
  ('mage', 'mageint', '1'),
  ('mage', 'priest', '1'),
  ('mage', 'asas', '1'),
  ('mage', 'archer', '1'),
  ('mage', 'warrior', '1'),
  ('mage', 'mob', '1'),
  ('mageint', 'mage', '1'),
  ('mageint', 'mageint', '1'),
  ('mageint', 'priest', '1'),
  ('mageint', 'asas', '1'),
  ('mageint', 'archer', '1'),
  ('mageint', 'warrior', '1'),
  ('mageint', 'mob', '1'),
  ('priest', 'mage', '1'),
  ('priest', 'mageint', '1'),
  ('priest', 'priest', '1'),
  ('priest', 'asas', '1'),
  ('priest', 'archer', '1'),
  ('priest', 'warrior', '1'),
  ('priest', 'mob', '1'),
  ('asas', 'mage', '1'),
  ('asas', 'mageint', '1'),
  ('asas', 'priest', '1'),
  ('asas', 'asas', '1'),
  ('asas', 'archer', '1'),
  ('asas', 'warrior', '1'),
  ('asas', 'mob', '1'),
  ('archer', 'mage', '1'),
  ('archer', 'mageint', '1'),
  ('archer', 'priest', '1'),
  ('archer', 'asas', '1'),
  ('archer', 'archer', '1'),
  ('archer', 'warrior', '1'),
  ('archer', 'mob', '1'),
  ('warrior', 'mage', '1'),
  ('warrior', 'mageint', '1'),
  ('warrior', 'priest', '1'),
  ('warrior', 'asas', '1'),
  ('warrior', 'archer', '1'),
  ('warrior', 'warrior', '1'),
  ('warrior', 'mob', '1');

INSERT INTO KING_SETTINGS (king1, king2, king1NationCase, king2NationCase, king1SelfCase, king2SelfCase)
  VALUES (NULL, NULL, 0, 0, 0, 0);
INSERT INTO KING_RULES (id, setting, nation, value, valueString) VALUES
  (1, 'tax', 1, 0, ''),
  (2, 'tax', 2, 0, ''),
  (3, 'expEvent', 1, 0, ''),
  (4, 'expEvent', 2, 0, ''),
  (5, 'dropEvent', 1, 0, ''),
  (6, 'dropEvent', 2, 0, ''),
  (7, 'bpEvent', 1, 0, ''),
  (8, 'bpEvent', 2, 0, ''),
  (9, 'charEvent', 1, 0, ''),
  (10, 'charEvent', 2, 0, ''),
  (11, 'coinEvent', 1, 0, ''),
  (12, 'coinEvent', 2, 0, '');

INSERT INTO EVENT_STATUS (event, eventName, isActive) VALUES
  ('ONEPLUS', 'One Plus One', 0),
  ('GLORY_ARENA', 'Arena of Glory', 0),
  ('CURSED_VALLEY', 'Cursed Valley', 0),
  ('PATH_OF_TRUTH', 'Path of Truth', 0),
  ('FROZEN_PALACE', 'Frozen Palace', 0),
  ('DUNGEON_OF_FELLOWSHIP', 'Dungeon of Fellowship', 0);

-- Experience needed per level; row i is level i.
INSERT INTO EXP_FOR_LEVEL (levelid, exp) VALUES
  (0, 0),
  (1, 100),
  (2, 459),
  (3, 1121),
  (4, 2111),
  (5, 3449),
  (6, 5151),
  (7, 7231),
  (8, 9701),
  (9, 12570),
  (10, 15849),
  (11, 19546),
  (12, 23670),
  (13, 28228),
  (14, 33226),
  (15, 38672),
  (16, 44572),
  (17, 50932),
  (18, 57756),
  (19, 65052),
  (20, 72823),
  (21, 81074),
  (22, 89811),
  (23, 99038),
  (24, 108759),
  (25, 118978),
  (26, 129700),
  (27, 140929),
  (28, 152668),
  (29, 164921),
  (30, 177692),
  (31, 190983),
  (32, 204800),
  (33, 219145),
  (34, 234020),
  (35, 249431),
  (36, 265378),
  (37, 281867),
  (38, 298899),
  (39, 316477),
  (40, 334605),
  (41, 353284),
  (42, 372519),
  (43, 392311),
  (44, 412663),
  (45, 433578),
  (46, 455058),
  (47, 477106),
  (48, 499725),
  (49, 522915),
  (50, 546681),
  (51, 571024),
  (52, 595947),
  (53, 621451),
  (54, 647540),
  (55, 674214),
  (56, 701477),
  (57, 729331),
  (58, 757777),
  (59, 786818),
  (60, 816456),
  (61, 846692),
  (62, 877529),
  (63, 908969),
  (64, 941014),
  (65, 973665),
  (66, 1006924),
  (67, 1040793),
  (68, 1075275),
  (69, 1110371),
  (70, 1146082),
  (71, 1182411),
  (72, 1219359),
  (73, 1256928),
  (74, 1295119),
  (75, 1333935),
  (76, 1373377),
  (77, 1413447),
  (78, 1454146),
  (79, 1495477),
  (80, 1537439);

-- Per-skill values the server casts with; one row for every skill definition.
-- Decimals are comma text.
INSERT INTO SKILL_TABLE (skill, ManaCost, CastTime, DamageTime, Cooldown, CastRange, EkCarpan, RequiredLevel,
  EverySecondDamageCoef) VALUES
  ('warrior_normal_attack', 0, '1', '0,5', '0', '2,5', '100', 1, '0'),
  ('warrior_slash', 20, '1', '0,5', '5', '2,5', '150', 1, '0'),
  ('warrior_war_cry', 30, '1', '0,5', '60', '0', '0', 10, '0'),
  ('rogue_normal_attack', 0, '1', '0,5', '0', '2,5', '100', 1, '0'),
  ('rogue_poison_strike', 25, '1', '0,5', '8', '2,5', '120', 5, '0'),
  ('rogue_poison', 0, '0', '0', '0', '0', '0', 1, '0'),
  ('archer_multi_shot', 30, '1', '0,5', '6', '10', '90', 10, '0'),
  ('rogue_swift', 15, '0,5', '0', '30', '0', '0', 10, '0'),
  ('mage_normal_attack', 0, '1', '0,5', '0', '8', '100', 1, '0'),
  ('mage_fire_ball', 40, '1,5', '1', '4', '10', '160', 1, '0'),
  ('mage_meteor', 80, '2', '1,5', '20', '12', '200', 20, '0'),
  ('mage_frost_field', 60, '1', '0,5', '25', '12', '0', 15, '0'),
  ('mage_lightning_flash', 50, '0,5', '0', '15', '0', '0', 30, '0'),
  ('priest_normal_attack', 0, '1', '0,5', '0', '2,5', '100', 1, '0'),
  ('priest_heal', 30, '1', '0,5', '3', '10', '0', 1, '0'),
  ('priest_mass_heal', 70, '1,5', '1', '20', '8', '0', 20, '0'),
  ('priest_blessing', 40, '1', '0,5', '10', '15', '0', 10, '0'),
  ('priest_mark_the_weak', 20, '0,5', '0', '30', '0', '0', 30, '0'),
  ('monster_attack', 0, '1,5', '1', '0', '2', '100', 1, '0'),
  ('buff_speed', 0, '0', '0', '0', '0', '0', 1, '0'),
  ('buff_power', 0, '0', '0', '0', '0', '0', 1, '0');

-- What the quests pay out; the kill target is the monster id of the wolf.
INSERT INTO QUEST_TABLE (questName, questLevel, completable, rewardGold, rewardExp, rewardItems, nonTradable,
  killMonster, killAmount, gatherItem, gatherAmount, isActive) VALUES
  ('quest_wolf_hunt', 1, 1, '1000', '500', 'potion_health,5', 0, '1002', 10, '', 0, 1),
  ('quest_wolf_pelts', 5, 1, '2000', '1500', 'potion_mana,5|scroll_upgrade,1', 1, '', 0, 'gorev_wolf_pelt', 5, 1);
-- The wolf chain goes on; pelts can be traded in again and again; the goblin blade is paid upgraded.
INSERT INTO QUEST_TABLE (questName, questLevel, completable, rewardGold, rewardExp, rewardItems, nonTradable,
  killMonster, killAmount, gatherItem, gatherAmount, isActive) VALUES
  ('quest_wolf_pack', 1, 1, '1500', '800', 'potion_health_big,5|potion_speed,2', 0, '1002', 15, '', 0, 1),
  ('quest_pelt_trade', 1, 0, '300', '100', '', 0, '', 0, 'gorev_wolf_pelt', 3, 1),
  ('quest_goblin_blade', 1, 1, '500', '400', 'sword_warrior,3', 1, '1001', 5, '', 0, 1);
-- The jail quests: each pays one of the four symbols that open the jail.
INSERT INTO QUEST_TABLE (questName, questLevel, completable, rewardGold, rewardExp, rewardItems, nonTradable,
  killMonster, killAmount, gatherItem, gatherAmount, isActive) VALUES
  ('quest_Jail_symbol1', 1, 1, '0', '0', 'gorev_JailSymbol1,1', 1, '993230', 5, '', 0, 1),
  ('quest_Jail_symbol2', 1, 1, '0', '0', 'gorev_JailSymbol2,1', 1, '993230', 10, '', 0, 1),
  ('quest_Jail_symbol3', 1, 1, '0', '0', 'gorev_JailSymbol3,1', 1, '993230', 15, '', 0, 1),
  ('quest_Jail_symbol4', 1, 1, '0', '0', 'gorev_JailSymbol4,1', 1, '993230', 20, '', 0, 1);
-- A short goblin hunt near the town with a choice of two rewards.
INSERT INTO QUEST_TABLE (questName, questLevel, completable, rewardGold, rewardExp, rewardItems, nonTradable,
  killMonster, killAmount, gatherItem, gatherAmount, isActive) VALUES
  ('quest_goblin_cull', 1, 1, '200', '150', 'potion_health_big,3|potion_speed,2', 0, '1001', 3, '', 0, 1);

-- Switches of the monsters of the monster table: all drop from their tables and all attack.
INSERT INTO MONSTER_TABLE (monsterID, OnlyCustomDrops, IsNotAggresive) VALUES
  ('1001', 0, 0),
  ('1002', 0, 0),
  ('1003', 0, 0),
  ('1004', 0, 0),
  ('1005', 0, 0),
  ('990501', 0, 0),
  ('990502', 0, 0),
  ('990503', 0, 0),
  ('990504', 0, 0),
  ('990505', 0, 0),
  ('990506', 0, 0),
  ('990507', 0, 0);

INSERT INTO DINAR_BORSA_SETTINGS (setting, value, valueString) VALUES
  ('buyPrice', 1000000, ''),
  ('sellPrice', 900000, ''),
  ('serverName', 0, 'Rizador');

INSERT INTO accounts (name, password, socialToken, nation, autory, premiumExpire, banned, active)
  VALUES ('test', 'pbkdf2-sha256$100000$fd9da5978a37a4ff446c319e5c2fae66$0c6a28a22991267a84db6b82dcf0d7812c7915caef389c4dd75174ec084a33a1', '', 0, 0, '0', 0, 1);
INSERT INTO USER_BANK (account, bank, bankMoney) VALUES ('test', '0', 0);

-- Channels 0 and 2 beside channel 1 (the PvP map runs on channel 0; channel changes need a second).
INSERT INTO CHANNEL_SETTINGS (channel, isChannelOpen, RefreshCoefficents, IsKummandWorking, CanDropWhileKummand,
  CanDropAnyTime, MacroDetector, LookupActivation) VALUES (0, 1, 0, 1, 1, 1, 0, 0), (2, 1, 0, 1, 1, 1, 0, 0);

-- NPCs shown or hidden by id (2 hides).
INSERT INTO NPC_LIST (npcId, isActive) VALUES (1, 1);

-- Chat commands a player may send per second on a map server.
INSERT INTO GLOBAL_SETTINGS (setting, value) VALUES ('ChatLinesPerSecond', '10');

-- The timetable of channel 1: the Lunar War signal on Saturdays at 21:00:00 and the daily
-- dungeon reset just after midnight.
INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) VALUES
  ('rizador', 1, 'LunarWar', 21, 0, 0, 6),
  ('rizador', 1, 'ResetDailyDungeons', 0, 0, 5, -1);

-- Descriptions of the events panel: name key/description key/time text/map key/channel text.
INSERT INTO EVENT_SETTING (setting, value) VALUES
  ('NOTICE_FROZEN_PALACE', 'event_frozen_palace/event_frozen_palace_desc/Every day{n}on the timetable/map_dungeons/1'),
  ('NOTICE_CURSED_VALLEY', 'event_cursed_valley/event_cursed_valley_desc/Every day/map_dungeons/1'),
  ('NOTICE_PATH_OF_TRUTH', 'event_path_of_truth/event_path_of_truth_desc/Every day/map_dungeons/1'),
  ('NOTICE_DUNGEON_OF_FELLOWSHIP', 'event_dungeon_of_fellowship/event_dungeon_of_fellowship_desc/Every day/map_dungeons/1');

-- The daily gift cycle (stage 0 is day 1), the twelve wheel gifts and one coupon.
INSERT INTO DAILY_REWARDS (gift, amount, stage, time, tradable, needNp) VALUES
  ('potion_health', 10, 0, 0, 1, 0),
  ('potion_mana', 10, 1, 0, 1, 0),
  ('potion_health_big', 5, 2, 0, 1, 0),
  ('scroll_upgrade', 1, 3, 0, 0, 0),
  ('potion_speed', 3, 4, 0, 1, 0),
  ('gorev_AverdGahSymbol', 10, 5, 0, 0, 0),
  ('ka_necklace', 1, 6, 7, 0, 100);
INSERT INTO SPINNING_WHEEL_GIFTS (id, item, amount, duration, tradable) VALUES
  (1, 'potion_health', 20, 0, 1), (2, 'potion_mana', 20, 0, 1), (3, 'potion_health_big', 10, 0, 1),
  (4, 'scroll_upgrade', 1, 0, 0), (5, 'potion_speed', 5, 0, 1), (6, 'gorev_lotteryTicket', 1, 0, 0),
  (7, 'ka_necklace', 1, 7, 0), (8, 'taki_ring', 1, 7, 0), (9, 'potion_kummand', 2, 0, 1),
  (10, 'scroll_element_fire', 1, 0, 1), (11, 'wing_angel', 1, 3, 0), (12, 'gorev_lotteryTicketSeal', 1, 0, 0);
INSERT INTO ITEM_SETS (itemSet, item, amount, arti, duration, tradable) VALUES
  ('coupon_welcome', 'sword_warrior', 1, 7, 0, 0),
  ('coupon_welcome', 'ka_necklace', 1, 0, 30, 0),
  ('coupon_welcome', 'potion_health', 20, 0, 0, 1),
  ('coupon_welcome', 'scroll_element_remove', 1, 0, 0, 0),
  ('coupon_welcome', 'crackable_chest', 1, 0, 0, 0);
INSERT INTO GIFT_CODES (giftCode, itemSet) VALUES ('ZUNWELCOME', 'coupon_welcome');

-- The workshop: two craft sets (their item sets in ITEM_SETS) and the symbol market's offers.
INSERT INTO ITEM_SETS (itemSet, item, amount, arti, duration, tradable) VALUES
  ('craft_trina_reward', 'kc_trina', 2, 0, 0, 1),
  ('craft_trina_gather', 'gorev_wolf_pelt', 5, 0, 0, 1),
  ('craft_trina_gather', 'sword_warrior', 1, 0, 0, 1),
  ('craft_unique_reward', 'sword_unique_cz', 1, 3, 0, 1),
  ('craft_unique_gather', 'silah_shard', 10, 0, 0, 1),
  ('craft_unique_gather', 'gorev_toz_siyah', 5, 0, 0, 1);
INSERT INTO SYSTEM_CRAFT (craftName, rewardItemSet, gatherItemsSet, craftFee) VALUES
  ('craft_trina', 'craft_trina_reward', 'craft_trina_gather', 1000),
  ('craft_unique_sword', 'craft_unique_reward', 'craft_unique_gather', 5000000);
INSERT INTO SYMBOL_MARKET (id, item, amount, arti, duration, tradable, price) VALUES
  (1, 'scroll_bus', 5, 0, 0, 1, 3),
  (2, 'sword_warrior', 1, 2, 7, 0, 10),
  (3, 'kc_trina', 1, 0, 0, 1, 20);
-- The PK event every evening and the Arena of Glory on Sundays on "cz"; the Averd-Gah ranking
-- pays the week's national points on Mondays just after midnight.
INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) VALUES
  ('cz', 1, 'StartPKEvent', 20, 0, 0, -1),
  ('cz', 1, 'StopPKEvent', 20, 30, 0, -1),
  ('cz', 1, 'StartArenaOfGlory', 21, 0, 0, 0),
  ('cz', 1, 'FinishArenaOfGlory', 21, 30, 0, 0),
  ('cz', 1, 'AverdGahRank', 0, 0, 10, 1);

-- Ranked gifts: item codes for the arena (collected in the auction house), item names for
-- Averd-Gah. Ranks: "N" is place N, "a,b" the places a to b-1, per nation.
INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES
  ('GLORY_ARENA', 'I00000091000000000100000000000000', 1, '0', 0),
  ('GLORY_ARENA', 'I00000092000000000100000000000000', 1, '1,4', 0),
  ('GLORY_ARENA', 'I00000093000000000500000000000000', 5, '4,10', 0),
  ('AverdGahRank', 'crack_greenChest', 1, '0', 0),
  ('AverdGahRank', 'crack_blueChest', 1, '1,4', 0),
  ('AverdGahRank', 'crack_redchest', 3, '4,10', 0);

INSERT INTO EVENT_SETTING (setting, value) VALUES
  ('NOTICE_PK_EVENT', 'event_pk/event_pk_desc/Every day 20:00-20:30/map_cz/1');

-- The border defence war every evening on "rizador" (its join window), with a chest for the
-- side that wins its zone and potions for everyone who fought.
INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) VALUES
  ('rizador', 1, 'DMW', 19, 0, 0, -1);
INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES
  ('DMW', 'crack_redchest', 1, '', 1),
  ('DMW', 'potion_health', 5, '', 0);
-- The dungeon map: the Frozen Palace entering window every evening on "rizador" and "cz" (an
-- hour before the border defence war), the run on "dungeons" 90 s later; the clan dungeon's
-- and the palace's gifts.
INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) VALUES
  ('rizador', 1, 'FrozenPalace', 18, 0, 0, -1),
  ('cz', 1, 'FrozenPalace', 18, 0, 0, -1),
  ('dungeons', 1, 'FrozenPalaceStart', 18, 1, 30, -1);
INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES
  ('DUNGEON_OF_FELLOWSHIP', 'crack_redchest', 2, '0', 0),
  ('DUNGEON_OF_FELLOWSHIP', 'crack_greenChest', 1, '900', 1),
  ('FROZEN_PALACE', 'crack_blueChest', 1, '0', 1),
  ('FROZEN_PALACE', 'crack_redchest', 1, '0', 0);
-- Events of one map: the Forgotten Temple on "vuvoda" every evening and the Ancient Desert war
-- on Fridays; the temple pays its best ten by place ("0" the first, "1,3" the next two, "3,10"
-- the seven after them).
INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) VALUES
  ('vuvoda', 1, 'ForgottenTemple', 21, 0, 0, -1),
  ('desert', 1, 'AncientDesertWarStart', 21, 0, 0, 5);
INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES
  ('ForgottenTemple', 'crack_greenChest', 1, '0', 0),
  ('ForgottenTemple', 'crack_blueChest', 1, '1,3', 0),
  ('ForgottenTemple', 'potion_health_big', 5, '3,10', 0);
INSERT INTO MONSTER_TABLE (monsterID, OnlyCustomDrops, IsNotAggresive) VALUES ('990037', 1, 1);
