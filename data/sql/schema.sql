-- Tables of the map servers. One text for both engines: every statement is CREATE TABLE IF NOT
-- EXISTS, and "SERIAL PRIMARY KEY" marks an identity column (the SQLite loader turns it into
-- its own auto-increment key). Text columns that hold item strings are TEXT: a full bank is
-- 168 slots of 34 characters.

-- Accounts and characters
CREATE TABLE IF NOT EXISTS accounts (
  id SERIAL PRIMARY KEY,
  name VARCHAR(50) NOT NULL UNIQUE,
  password VARCHAR(200) NOT NULL DEFAULT '',
  socialToken VARCHAR(200) NOT NULL DEFAULT '',
  nation INT NOT NULL DEFAULT 0,
  autory INT NOT NULL DEFAULT 0,
  premiumExpire VARCHAR(20) NOT NULL DEFAULT '0',
  banned INT NOT NULL DEFAULT 0,
  active INT NOT NULL DEFAULT 1
);

-- Column order matters: the character load reads SELECT * by position.
CREATE TABLE IF NOT EXISTS characters_new (
  id SERIAL PRIMARY KEY,
  name VARCHAR(50) NOT NULL,
  account VARCHAR(50) NOT NULL,
  class VARCHAR(50) NOT NULL DEFAULT '',
  x INT NOT NULL DEFAULT 0,
  y INT NOT NULL DEFAULT 0,
  z INT NOT NULL DEFAULT 0,
  level INT NOT NULL DEFAULT 1,
  health INT NOT NULL DEFAULT 0,
  mana INT NOT NULL DEFAULT 0,
  strength INTEGER NOT NULL DEFAULT 0,
  intelligence INTEGER NOT NULL DEFAULT 0,
  experience BIGINT NOT NULL DEFAULT 0,
  skillExperience BIGINT NOT NULL DEFAULT 0,
  gold BIGINT NOT NULL DEFAULT 0,
  coins BIGINT NOT NULL DEFAULT 0,
  online VARCHAR(30) NOT NULL DEFAULT '',
  deleted INTEGER NOT NULL DEFAULT 0,
  slot INT NOT NULL DEFAULT 0,
  zone INT NOT NULL DEFAULT 0,
  str INT NOT NULL DEFAULT 0,
  dex INT NOT NULL DEFAULT 0,
  hp INT NOT NULL DEFAULT 0,
  mp INT NOT NULL DEFAULT 0,
  int INT NOT NULL DEFAULT 0,
  autory INT NOT NULL DEFAULT 0,
  kummandLeft INT NOT NULL DEFAULT 0,
  bankMoney BIGINT NOT NULL DEFAULT 0,
  inventory TEXT NOT NULL DEFAULT '',
  bank TEXT NOT NULL DEFAULT '',
  buffs TEXT NOT NULL DEFAULT '',
  quests TEXT NOT NULL DEFAULT '',
  muted INT NOT NULL DEFAULT 0,
  skillTree1 INT NOT NULL DEFAULT 0,
  skillTree2 INT NOT NULL DEFAULT 0,
  skillTree3 INT NOT NULL DEFAULT 0,
  skillTree4 INT NOT NULL DEFAULT 0,
  ch INT NOT NULL DEFAULT 0,
  clan VARCHAR(50) NOT NULL DEFAULT '',
  clanRank INT NOT NULL DEFAULT 0,
  nationalPointMounthly BIGINT NOT NULL DEFAULT 0,
  bankIndex INT NOT NULL DEFAULT -1,
  accountIndex INT NOT NULL DEFAULT 0
);
-- Names are unique without regard to case: two map servers renaming or creating one name at once
-- cannot both commit.
CREATE UNIQUE INDEX IF NOT EXISTS characters_new_name_nocase ON characters_new (lower(name));

-- The running map server of each zone and channel and its lease (milliseconds since 1970 by the
-- database's clock, renewed every few seconds). A start takes the row only when the lease of the
-- one before has run out, so two servers of one zone and channel never run on one database.
CREATE TABLE IF NOT EXISTS SERVER_INSTANCES (
  zone INT NOT NULL,
  ch INT NOT NULL,
  instance VARCHAR(40) NOT NULL,
  host VARCHAR(255) NOT NULL DEFAULT '',
  port INT NOT NULL DEFAULT 0,
  pid INT NOT NULL DEFAULT 0,
  leaseUntil BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (zone, ch)
);
-- The map server instance that an account plays on: taken by the login, released by the
-- logout save. A claim whose instance's lease has run out is free again.
CREATE TABLE IF NOT EXISTS ACCOUNT_CLAIMS (
  account VARCHAR(50) PRIMARY KEY,
  instance VARCHAR(40) NOT NULL,
  zone INT NOT NULL,
  ch INT NOT NULL,
  since BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS ipOnline (
  id SERIAL PRIMARY KEY,
  ip VARCHAR(50) NOT NULL DEFAULT ''
);

-- Action logs: who, to whom, kind, item id, item name, money, UTC time. The item id and name
-- carry whole audit texts (a trade's stacks, a paid line): TEXT, never cut.
CREATE TABLE IF NOT EXISTS logs (
  id SERIAL PRIMARY KEY, kim VARCHAR(50), kime VARCHAR(50), yol VARCHAR(50), esyaId TEXT,
  esyaIsim TEXT, para BIGINT, tarih TIMESTAMP
);
CREATE TABLE IF NOT EXISTS LOGS_level_up (
  id SERIAL PRIMARY KEY, kim VARCHAR(50), kime VARCHAR(50), yol VARCHAR(50), esyaId TEXT,
  esyaIsim TEXT, para BIGINT, tarih TIMESTAMP
);
-- Whisper rows carry the whole message (up to 700 UTF-16 units) in esyaId.
CREATE TABLE IF NOT EXISTS LOGS_PM (
  id SERIAL PRIMARY KEY, kim VARCHAR(50), kime VARCHAR(50), yol VARCHAR(50), esyaId TEXT,
  esyaIsim TEXT, para BIGINT, tarih TIMESTAMP
);
CREATE TABLE IF NOT EXISTS LOGS_PvP (
  id SERIAL PRIMARY KEY, kim VARCHAR(50), kime VARCHAR(50), yol VARCHAR(50), esyaId TEXT,
  esyaIsim TEXT, para BIGINT, tarih TIMESTAMP
);

-- Banks, jail, clans
CREATE TABLE IF NOT EXISTS USER_BANK (
  id SERIAL PRIMARY KEY,
  account VARCHAR(50) NOT NULL,
  bank TEXT NOT NULL DEFAULT '0',
  bankMoney BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS CLAN_BANK (
  id SERIAL PRIMARY KEY,
  clan VARCHAR(60) NOT NULL,
  bank TEXT NOT NULL DEFAULT '0',
  bankMoney BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS JAIL (
  id SERIAL PRIMARY KEY,
  player VARCHAR(50) NOT NULL
);
CREATE TABLE IF NOT EXISTS guild_info (
  id SERIAL PRIMARY KEY,
  name VARCHAR(50) NOT NULL,
  notice TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS guild_info_name_nocase ON guild_info (lower(name));
CREATE INDEX IF NOT EXISTS characters_new_clan ON characters_new (clan);
CREATE TABLE IF NOT EXISTS CLAN_UPDATES (
  id SERIAL PRIMARY KEY,
  clanID INT NOT NULL,
  queuedAt BIGINT NOT NULL DEFAULT 0
);

-- Settings
CREATE TABLE IF NOT EXISTS GLOBAL_SETTINGS (
  setting VARCHAR(100) PRIMARY KEY,
  value TEXT
);
CREATE TABLE IF NOT EXISTS EVENT_SETTING (
  setting VARCHAR(100) PRIMARY KEY,
  value TEXT
);
CREATE TABLE IF NOT EXISTS CHANNEL_SETTINGS (
  channel INT PRIMARY KEY,
  isChannelOpen INT NOT NULL DEFAULT 1,
  RefreshCoefficents INT NOT NULL DEFAULT 0,
  IsKummandWorking INT NOT NULL DEFAULT 1,
  CanDropWhileKummand INT NOT NULL DEFAULT 1,
  CanDropAnyTime INT NOT NULL DEFAULT 1,
  MacroDetector INT NOT NULL DEFAULT 0,
  LookupActivation INT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS CHARACTER_COOFIENTS (
  character1 VARCHAR(20) NOT NULL,
  character2 VARCHAR(20) NOT NULL,
  value VARCHAR(30) NOT NULL,
  PRIMARY KEY (character1, character2)
);

-- King
CREATE TABLE IF NOT EXISTS KING_SETTINGS (
  king1 VARCHAR(50),
  king2 VARCHAR(50),
  king1NationCase BIGINT NOT NULL DEFAULT 0,
  king2NationCase BIGINT NOT NULL DEFAULT 0,
  king1SelfCase BIGINT NOT NULL DEFAULT 0,
  king2SelfCase BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS KING_RULES (
  id INT PRIMARY KEY,
  setting VARCHAR(30) NOT NULL,
  nation INT NOT NULL,
  value INT NOT NULL DEFAULT 0,
  valueString VARCHAR(30) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS KING_MESSAGES (
  id SERIAL PRIMARY KEY,
  king VARCHAR(50) NOT NULL,
  message TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS KING_CANDIDATE (
  name VARCHAR(50) NOT NULL,
  nation INT NOT NULL
);
CREATE TABLE IF NOT EXISTS KING_ELECTION (
  id SERIAL PRIMARY KEY,
  voter VARCHAR(50) NOT NULL,
  candidate VARCHAR(50) NOT NULL,
  nation INT NOT NULL
);
-- The vote checks the voter before every insert.
CREATE INDEX IF NOT EXISTS king_election_voter ON KING_ELECTION (voter);

-- Events and dungeons
CREATE TABLE IF NOT EXISTS EVENT_STATUS (
  event VARCHAR(50) PRIMARY KEY,
  eventName VARCHAR(100) NOT NULL DEFAULT '',
  isActive INT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS EVENT_TRIGGERS (
  id SERIAL PRIMARY KEY,
  map VARCHAR(50) NOT NULL,
  channel INT NOT NULL,
  event VARCHAR(50) NOT NULL,
  triggerHour INT,
  triggerMinute INT,
  triggerSecond INT,
  triggerDay INT
);
CREATE TABLE IF NOT EXISTS EVENT_ENTERING (
  id SERIAL PRIMARY KEY,
  player VARCHAR(50) NOT NULL,
  event VARCHAR(50) NOT NULL,
  time INT NOT NULL DEFAULT 0,
  extraData1 INT NOT NULL DEFAULT 0,
  extraData2 VARCHAR(100) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS EVENT_GIFTS (
  id SERIAL PRIMARY KEY,
  event VARCHAR(50) NOT NULL,
  gift VARCHAR(100),
  amount INT,
  rank VARCHAR(20),
  onlyWinners INT
);
CREATE TABLE IF NOT EXISTS DAILY_DUNGEONS (
  id SERIAL PRIMARY KEY,
  clan VARCHAR(50) NOT NULL DEFAULT '',
  player VARCHAR(50) NOT NULL DEFAULT '',
  dungeon VARCHAR(50) NOT NULL DEFAULT ''
);
-- One clan entry a day: of two servers that start a clan's dungeon together, one wins.
CREATE UNIQUE INDEX IF NOT EXISTS daily_dungeons_one_clan ON DAILY_DUNGEONS (clan, dungeon) WHERE clan <> '';
CREATE TABLE IF NOT EXISTS NPC_LIST (
  npcId INT PRIMARY KEY,
  isActive INT NOT NULL DEFAULT 1
);

-- Content tables
CREATE TABLE IF NOT EXISTS EXP_FOR_LEVEL (
  id SERIAL PRIMARY KEY,
  levelid INT NOT NULL,
  exp BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS SKILL_TABLE (
  skill VARCHAR(100) NOT NULL,
  ManaCost INT,
  CastTime VARCHAR(20),
  DamageTime VARCHAR(20),
  Cooldown VARCHAR(20),
  CastRange VARCHAR(20),
  EkCarpan VARCHAR(20),
  RequiredLevel INT,
  EverySecondDamageCoef VARCHAR(20)
);
CREATE TABLE IF NOT EXISTS QUEST_TABLE (
  questName VARCHAR(100) NOT NULL,
  questLevel INT,
  completable INT,
  rewardGold VARCHAR(30),
  rewardExp VARCHAR(30),
  rewardItems TEXT,
  nonTradable INT,
  killMonster VARCHAR(100),
  killAmount INT,
  gatherItem VARCHAR(100),
  gatherAmount INT,
  isActive INT
);
CREATE TABLE IF NOT EXISTS CUSTOM_DROPS (
  id SERIAL PRIMARY KEY,
  monster VARCHAR(50) NOT NULL,
  item VARCHAR(100),
  probability INT,
  arti INT,
  nonTradable INT,
  absolute INT
);
CREATE TABLE IF NOT EXISTS MONSTER_TABLE (
  monsterID VARCHAR(50) NOT NULL,
  OnlyCustomDrops INT,
  IsNotAggresive INT
);

-- Letters and the trading shack
CREATE TABLE IF NOT EXISTS CHARACTER_LETTERS (
  id SERIAL PRIMARY KEY,
  itemID VARCHAR(60),
  amount INT,
  sender VARCHAR(50),
  sentDate VARCHAR(30),
  character VARCHAR(50) NOT NULL
);
CREATE TABLE IF NOT EXISTS TRADING_SHACK (
  id SERIAL PRIMARY KEY,
  owner VARCHAR(50) NOT NULL,
  item VARCHAR(60) NOT NULL,
  price BIGINT NOT NULL DEFAULT 0,
  itemName VARCHAR(100) NOT NULL DEFAULT '',
  itemArti INT NOT NULL DEFAULT 0,
  ownerName VARCHAR(50) NOT NULL DEFAULT ''
);
-- The search walks one item's listings cheapest first; the own rows and the listing count read
-- one account's rows.
CREATE INDEX IF NOT EXISTS TRADING_SHACK_SEARCH ON TRADING_SHACK (itemName, price, id);
CREATE INDEX IF NOT EXISTS TRADING_SHACK_OWNER ON TRADING_SHACK (owner);

-- Rewards, crafting, coupons, symbol market, Dinar exchange
CREATE TABLE IF NOT EXISTS DAILY_REWARDS (
  gift VARCHAR(100),
  amount INT,
  stage INT,
  time INT,
  tradable INT,
  needNp INT
);
CREATE TABLE IF NOT EXISTS DAILY_REWARDS_ENTERANCE (
  id SERIAL PRIMARY KEY,
  account VARCHAR(50) NOT NULL,
  lastDay VARCHAR(50),
  stage INT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS SPINNING_WHEEL_GIFTS (
  id INT NOT NULL,
  item VARCHAR(100),
  amount INT,
  duration INT,
  tradable INT
);
CREATE TABLE IF NOT EXISTS SPINNING_WHEEL_FREE_ENTERANCE (
  id SERIAL PRIMARY KEY,
  account VARCHAR(50) NOT NULL
);
CREATE TABLE IF NOT EXISTS ITEM_SETS (
  id SERIAL PRIMARY KEY,
  itemSet VARCHAR(100) NOT NULL,
  item VARCHAR(100),
  amount INT,
  arti INT,
  duration INT,
  tradable INT
);
CREATE TABLE IF NOT EXISTS SYSTEM_CRAFT (
  craftName VARCHAR(100) NOT NULL,
  rewardItemSet VARCHAR(100),
  gatherItemsSet VARCHAR(100),
  craftFee BIGINT
);
CREATE TABLE IF NOT EXISTS GIFT_CODES (
  id SERIAL PRIMARY KEY,
  giftCode VARCHAR(100) NOT NULL,
  itemSet VARCHAR(100) NOT NULL
);
CREATE TABLE IF NOT EXISTS GIFT_CODES_USED (
  id SERIAL PRIMARY KEY,
  claimedBy VARCHAR(50) NOT NULL,
  giftCode VARCHAR(100) NOT NULL
);
CREATE TABLE IF NOT EXISTS SYMBOL_MARKET (
  id INT NOT NULL,
  item VARCHAR(100),
  amount INT,
  arti INT,
  duration INT,
  tradable INT,
  price INT
);
CREATE TABLE IF NOT EXISTS DINAR_BORSA_SETTINGS (
  setting VARCHAR(50) PRIMARY KEY,
  value INT NOT NULL DEFAULT 0,
  valueString VARCHAR(100)
);
-- The shared-preference bus between map servers when server.ini says bus=database: one row per
-- key (seq moves with every write; wrote is its Unix time in milliseconds) and the cursors of the readers that every server of a scene
-- follows.
CREATE TABLE IF NOT EXISTS BUS_KEYS (
  k VARCHAR(200) PRIMARY KEY,
  v TEXT NOT NULL,
  seq BIGINT NOT NULL,
  wrote BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS BUS_READS (
  reader VARCHAR(100) NOT NULL,
  k VARCHAR(200) NOT NULL,
  seq BIGINT NOT NULL,
  PRIMARY KEY (reader, k)
);

-- Rewards are claimed once: the claim tables' keys let only one map server win a race.
CREATE UNIQUE INDEX IF NOT EXISTS daily_rewards_one_row ON DAILY_REWARDS_ENTERANCE (account);
CREATE UNIQUE INDEX IF NOT EXISTS spinning_wheel_one_spin ON SPINNING_WHEEL_FREE_ENTERANCE (account);
CREATE UNIQUE INDEX IF NOT EXISTS gift_codes_used_once ON GIFT_CODES_USED (claimedBy, giftCode);
-- The wheel's won segment until it is claimed (survives a disconnect or a restart).
CREATE TABLE IF NOT EXISTS SPINNING_WHEEL_PENDING (
  account VARCHAR(50) PRIMARY KEY,
  segment INT NOT NULL
);
CREATE TABLE IF NOT EXISTS REFERENCE_GIFTS_CLAIMED (
  account VARCHAR(50) PRIMARY KEY,
  claimedAt VARCHAR(30)
);
-- Lottery entries whose ticket is taken and whose web answer has not arrived yet.
CREATE TABLE IF NOT EXISTS LOTTERY_PENDING (
  requestId VARCHAR(40) PRIMARY KEY,
  account VARCHAR(50) NOT NULL,
  characterName VARCHAR(50) NOT NULL,
  drawId VARCHAR(64) NOT NULL
);
-- Web item-mall purchases sent by a map server: state 0 sent and waiting for a definite answer
-- (asked again with the same id after a failed transfer; askedAt is the last ask), 1 granted by
-- the web API and waiting for the bag of the character characterID, 2 in the bag (written with
-- the character row that holds the item), 3 refused by the reply.
CREATE TABLE IF NOT EXISTS ITEM_MALL_PURCHASES (
  purchase VARCHAR(40) PRIMARY KEY,
  account VARCHAR(50) NOT NULL,
  charName VARCHAR(50) NOT NULL,
  item VARCHAR(100) NOT NULL,
  amount INT NOT NULL DEFAULT 0,
  days INT NOT NULL DEFAULT 0,
  state INT NOT NULL DEFAULT 0,
  sentAt BIGINT NOT NULL DEFAULT 0,
  characterID INT NOT NULL DEFAULT 0,
  askedAt BIGINT NOT NULL DEFAULT 0
);
-- The in-game item mall's currency of each character (Player.coins).
CREATE TABLE IF NOT EXISTS ITEM_MALL_COINS (
  characterID INT PRIMARY KEY,
  coins BIGINT NOT NULL DEFAULT 0
);

-- The web service stand-in's own rows (tools/web): lottery entries and web mall purchases by
-- the request id a map server sends, with the first answer given, so that a resent request
-- gets the same answer and enters or pays once; and the web mall balance of each account.
CREATE TABLE IF NOT EXISTS WEB_LOTTERY_ENTRIES (
  requestId VARCHAR(40) PRIMARY KEY,
  lotteryId VARCHAR(64) NOT NULL,
  account VARCHAR(50) NOT NULL,
  answer VARCHAR(64) NOT NULL
);
CREATE TABLE IF NOT EXISTS WEB_MALL_PURCHASES (
  purchase VARCHAR(40) PRIMARY KEY,
  account VARCHAR(50) NOT NULL,
  item VARCHAR(100) NOT NULL,
  answer VARCHAR(64) NOT NULL
);
CREATE TABLE IF NOT EXISTS WEB_MALL_BALANCE (
  account VARCHAR(50) PRIMARY KEY,
  balance BIGINT NOT NULL DEFAULT 0
);
-- The web stand-in's accounts beside the game's: the social identity (platform and mail) of
-- an account made through a social sign-in, the phone number and mail given at registration,
-- and the deletion requests waiting for the operator.
CREATE TABLE IF NOT EXISTS WEB_SOCIAL_LOGINS (
  platform VARCHAR(20) NOT NULL,
  mail VARCHAR(100) NOT NULL,
  account VARCHAR(50) NOT NULL,
  PRIMARY KEY (platform, mail)
);
CREATE TABLE IF NOT EXISTS WEB_ACCOUNT_CONTACTS (
  account VARCHAR(50) PRIMARY KEY,
  mail VARCHAR(100) NOT NULL DEFAULT '',
  phone VARCHAR(20) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS WEB_ACCOUNT_DELETIONS (
  account VARCHAR(50) PRIMARY KEY,
  reason VARCHAR(500) NOT NULL DEFAULT '',
  requested VARCHAR(20) NOT NULL DEFAULT ''
);
-- The web stand-in's clan looks, by clan and server: whether the clan bought a cape, its cape
-- texture, whether it has a symbol, and its grade.
CREATE TABLE IF NOT EXISTS WEB_CLAN_LOOKS (
  clan VARCHAR(50) NOT NULL,
  server VARCHAR(50) NOT NULL,
  cape INT NOT NULL DEFAULT 0,
  texture INT NOT NULL DEFAULT 0,
  symbol INT NOT NULL DEFAULT 0,
  grade INT NOT NULL DEFAULT 0,
  PRIMARY KEY (clan, server)
);
