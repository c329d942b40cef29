/*
 * Sends command words through the chat's GM and sheriff entry points, and rank grants straight to
 * their server bodies, then checks player fields, SQL rows, the shared bus and the recorded calls.
 * Most words are sent by the fixture's gm_, while Stored makes the other players together with
 * their database rows. Recorded calls pile up within a test, so CallTrace is cleared before a
 * check that should see just one command's messages. Tests that depend on the date or on passing
 * frames set the clock or step the frames themselves.
 */
#include "moderation/moderation_feature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "entities/player_scripts.h"
#include "moderation/moderation_test_fixture.h"
#include "foundation/test_content.h"
#include "entities/entity_settings.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "moderation/gm_commands.h"
#include "moderation/gm_effect_spawn.h"
#include "moderation/verification.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/dates.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"

namespace {

// Each single space splits, so the two spaces after "ban" give one empty word and the trailing
// space gives another at the end.
TEST_F(ModerationTest, SplitKeepsEmptyWordsAndTrimsNothing) {
    EXPECT_EQ(GmCommands::Split("ban  x "), (Lines{"ban", "", "x", ""}));
    EXPECT_EQ(GmCommands::Split("online"), (Lines{"online"}));
}

TEST_F(ModerationTest, RankGrantNeedsAdministratorCharacterAndAccount) {
    Player& admin = Stored("Boss", "bossacc");
    Player& other = Stored("Other", "otheracc");
    auto& s = ModerationSettings::Current();
    s.adminCharacter = "Boss";
    s.adminAccount = "elsewhere";  // a renamed character on another account
    Moderation::CmdMakeGM(admin, "Other");
    EXPECT_EQ(other.GM.Get(), 0);
    s.adminAccount = "bossacc";
    Moderation::CmdMakeGM(other, "Other");  // not the administrator
    EXPECT_EQ(other.GM.Get(), 0);
    Moderation::CmdMakeGM(admin, "Other");
    EXPECT_EQ(other.GM.Get(), 2);
    // The grant sets the rank outright instead of raising it, so 2 becomes 1.
    Moderation::CmdMakeSheriff(admin, "Other");  // a GM lowered to sheriff
    EXPECT_EQ(other.GM.Get(), 1);
    Moderation::CmdMakeGM(admin, "Nobody");  // not online: nothing
    // The administrator may name its own character; being administrator comes from the settings
    // and gives no rank by itself.
    Moderation::CmdMakeSheriff(admin, "Boss");
    EXPECT_EQ(admin.GM.Get(), 1);
    ModerationSettings::ResetForTests();  // empty setting: no administrator at all
    Moderation::CmdMakeGM(admin, "Other");
    EXPECT_EQ(other.GM.Get(), 1);
}

// The client sends "/makegm" only from the character its settings name; no name is built in.
TEST_F(ModerationTest, OnlyTheConfiguredAdministratorsClientSendsMakeGm) {
    Player& admin = Stored("Admin", "adminacc");
    Player& boss = Stored("Boss", "bossacc");
    // The second case has a sender called Admin while the preference names Boss, which shows that
    // the name Admin has no special standing.
    struct Case {
        const char* preference;
        Player* sender;
        bool sent;
    } cases[] = {{"", &admin, false}, {"Boss", &admin, false}, {"Boss", &boss, true}, {"Admin", &admin, true}};
    for (const Case& c : cases) {
        Prefs::SetString("admin_character", c.preference);
        // The capture lives for one pass of the loop, so a line logged for an earlier case cannot
        // satisfy a later one.
        LogCapture log;
        ChatOf(*c.sender).Route("/makegm Other");
        // A server-side test player has no client: an attempt to send shows as a line.
        EXPECT_EQ(log.Contains("command CmdMakeGM not sent"), c.sent) << c.preference << " / " << c.sender->entityName();
    }
}

TEST_F(ModerationTest, VerificationTimeIsSetOnTheScenesVerificationSystem) {
    Gm("changeVerTime 90");
    EXPECT_EQ(Sent("TargetMsgInfoNotNotice").size(), 0u) << "no verification system here: nothing to change";
    SceneObject& o = SceneObject::Create("VerificationSystem");
    o.SetTag("VerificationSystem");
    // The JSON goes to the component's settings constructor, the same key a scene file uses.
    Verification& v = o.AddComponent<Verification>(nlohmann::json{{"VerificationTime", 30}});
    EXPECT_EQ(v.VerificationTime, 30);
    Gm("changeVerTime 90");
    EXPECT_EQ(v.VerificationTime, 90);
    // The whole list is compared, so this also shows that the first attempt, made with no system
    // in the scene, sent nothing.
    EXPECT_EQ(Sent("TargetMsgInfoNotNotice"),
              (Lines{"Gamemaster: TargetMsgInfoNotNotice(The verification time was changed by the administration.,false,0,0)"}));
    // A word that is not a number leaves the 90 from the previous command in place.
    Gm("changeVerTime soon");
    EXPECT_EQ(v.VerificationTime, 90);
    // Every shipped map carries one.
    for (const char* scene : {"cz", "desert", "dungeons", "emc", "event", "rizador", "vuvoda", "zerararo"}) {
        std::ifstream file(Application::contentPath() + "/scenes/" + scene + ".json");
        // A scene file that is missing or malformed makes the parse throw, which fails the test
        // instead of counting zero.
        const nlohmann::json j = nlohmann::json::parse(file);
        // Tag and component must sit on the same object, because Verification::Find looks up the
        // tag first and then asks that object for the component.
        int found = 0;
        for (const auto& object : j.at("objects"))
            if (object.value("tag", "") == "VerificationSystem")
                for (const auto& c : object.value("components", nlohmann::json::array()))
                    found += c.value("type", "") == "Verification";
        EXPECT_EQ(found, 1) << scene;
    }
}

TEST_F(ModerationTest, LinesRunOnlyForTheirRank) {
    Player& p = Stored("Plain", "plainacc");
    Player& t = Stored("Target", "tacc");
    ChatOf(p).CmdGmCommand("givelevel Target 40");
    EXPECT_EQ(t.level.Get(), 30);
    p.GM = 1;  // a sheriff cannot use the GM line
    ChatOf(p).CmdGmCommand("givelevel Target 40");
    EXPECT_EQ(t.level.Get(), 30);
    Gm("givelevel Target 40");
    EXPECT_EQ(t.level.Get(), 40);
    // The filter on kim counts the game master's own line; the two refused attempts came from
    // Plain.
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='GM' AND esyaId='Give Level' AND kim='Gamemaster'"), 1);
    // A game master cannot use the sheriff line.
    ChatOf(*gm_).CmdSheriffGameCommand("ban Target");
    // Rank 2 does not include the sheriff's rights: the two command lines each check for their own
    // rank.
    EXPECT_FALSE(Banned("tacc"));
}

TEST_F(ModerationTest, GiveMoneyAndItems) {
    Player& t = Stored("Target", "tacc");
    Gm("givemoney Target 500");
    EXPECT_EQ(t.onlyOwnerSync->gold.Get(), 500);
    // One gift of money sends two messages, one to the sender and one to the player who receives
    // it.
    EXPECT_EQ(Receivers("TargetMsgInfo"), (Lines{"Gamemaster", "Target"}));
    Gm("giveitem Target sword_warrior 7");  // upgradable: one item of level 7
    Gm("giveitem Target potion_health 7");  // stackable: seven
    EXPECT_EQ(t.InventoryCountWithName("sword_warrior"), 1);
    // The sword was given first into an empty bag, so it lies in slot 0; its 7 became the item's
    // level, not an amount.
    EXPECT_EQ(t.onlyOwnerSync->inventory[0].item.arti, 7);
    EXPECT_EQ(t.InventoryCountWithName("potion_health"), 7);
    // A bad number faults after the audit row, the target unchanged.
    Gm("givemoney Target lots");
    EXPECT_EQ(t.onlyOwnerSync->gold.Get(), 500);
    // Two rows: one for the 500 and one for "lots", since the row is written before the number is
    // read.
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE esyaId='Give Money'"), 2);
}

// On a client a game master's player carries the GM effect object; "+noeffect" typed in the
// chat removes it; any other player has none.
TEST_F(ModerationTest, TheGmEffectObjectComesWithTheRankAndGoesOnNoEffect) {
    NetSide::serverActive = false;
    NetSide::clientActive = true;
    // The rank was set in the fixture's SetUp, and OnStartClient reads it when called, so the
    // order rank, component, start matters here.
    auto& fx = gm_->sceneObject().AddComponent<GMEffectSpawn>();
    fx.OnStartClient();
    SceneObject* effect = gm_->scripts->GMEffectSpawned.Get();
    ASSERT_NE(effect, nullptr);
    // The effect is a child of the player's transform, so it moves along with the player.
    EXPECT_EQ(effect->transform().parent(), &gm_->transform());
    ChatOf(*gm_).Route("+noeffect");
    EXPECT_EQ(gm_->scripts->GMEffectSpawned.Get(), nullptr);
    Player& plain = Stored("Plainone", "plainacc");
    auto& plainFx = plain.sceneObject().AddComponent<GMEffectSpawn>();
    plainFx.OnStartClient();
    EXPECT_EQ(plain.scripts->GMEffectSpawned.Get(), nullptr);
}

TEST_F(ModerationTest, GiveItemIntoAFullBagTellsTheGM) {
    Player& t = Stored("Target", "tacc");
    // The sword does not stack, so 28 gifts take 28 slots, the number SlotsUsed looks at.
    for (int i = 0; i < 28; ++i) Gm("giveitem Target sword_warrior 1");
    ASSERT_EQ(SlotsUsed(t), 28);
    // Drops the messages of the 28 gifts so that the exact comparison below sees the refused one
    // alone.
    CallTrace::Clear();
    Gm("giveitem Target sword_warrior 1");
    EXPECT_EQ(Sent("TargetAddLogOnlyMessage"), (Lines{"Gamemaster: TargetAddLogOnlyMessage(inventory_full Target)"}));
}

TEST_F(ModerationTest, SendItemWritesAGiftRowForAnOfflineCharacter) {
    Database::ExecuteNonQuery("INSERT INTO accounts (name, password, banned) VALUES ('offacc', 'x', 0)", {});
    // The row is written directly and no Player is made, which is what makes Away offline here;
    // Stored would have put it in the scene.
    Database::ExecuteNonQuery("INSERT INTO characters_new (name, account, class, online, ch, deleted, zone) "
                              "VALUES ('Away', 'offacc', 'warrior', '', 1, 0, 3)", {});
    Gm("senditem Away potion_health 3");
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='GIFT' AND ownerName='Away'"), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE esyaId='Send Item' AND kime='Away'"), 1);
}

TEST_F(ModerationTest, BanOnlineOfflineAndNeedsItsReason) {
    Stored("Target", "tacc");
    Gm("ban Target");  // no reason: nothing at all
    EXPECT_FALSE(Banned("tacc"));
    // A ban without a reason stops before the audit row, unlike givemoney with a bad number, which
    // still leaves one.
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE esyaId='Banned'"), 0);
    Gm("ban Target cheating");
    EXPECT_TRUE(Banned("tacc"));
    EXPECT_EQ(Sent("TargetMsgInfoNotNotice").size(), 2u);
    EXPECT_NE(Sent("TargetMsgInfoNotNotice")[0].find("Gamemaster has_banned Target"), std::string::npos);
    // Offline here, online on another map server: the bus asks that server to drop it.
    Database::ExecuteNonQuery("INSERT INTO accounts (name, password, banned) VALUES ('faracc', 'x', 0)", {});
    // Far is marked online in the table but has no Player in this scene, which is how a character
    // on another map server looks from here.
    Database::ExecuteNonQuery("INSERT INTO characters_new (name, account, class, online, ch, deleted, zone) "
                              "VALUES ('Far', 'faracc', 'warrior', 'yes', 1, 0, 3)", {});
    Gm("ban Far spam");
    EXPECT_TRUE(Banned("faracc"));
    EXPECT_EQ(SharedBus::Current().Read("disconnectChar"), "Far");
}

TEST_F(ModerationTest, MuteWithDaysKeepsItsDate) {
    Player& t = Stored("Target", "tacc");
    // Pinned near the end of the year so that three days cross both month and year: 30.12.2026
    // plus 3 is 02.01.2027. As a number 02012027 loses its leading zero and is stored as 2012027.
    Dates::SetNowForTests(Dates::ParseOrThrow("30.12.2026 12:00", Dates::kDayMinute, Dates::Zone::Local));
    Gm("mute Target 3");
    EXPECT_EQ(t.Muted, 2012027);  // 02.01.2027 as ddMMyyyy
    EXPECT_EQ(Scalar("SELECT muted FROM characters_new WHERE name='Target'"), 2012027);
    // A load still on the last day keeps the mute; a load past it ends it.
    const int32_t id = static_cast<int32_t>(Scalar("SELECT id FROM characters_new WHERE name='Target'"));
    Dates::SetNowForTests(Dates::ParseOrThrow("01.01.2027 23:59", Dates::kDayMinute, Dates::Zone::Local));
    EXPECT_EQ(Database::CharacterLoad(id, false)->Muted, 2012027);
    // The stored date is the first day without the mute: one minute earlier, at 23:59 on 01.01,
    // the load still returned 2012027, and at 00:00 on 02.01 it returns 0.
    Dates::SetNowForTests(Dates::ParseOrThrow("02.01.2027 00:00", Dates::kDayMinute, Dates::Zone::Local));
    EXPECT_EQ(Database::CharacterLoad(id, false)->Muted, 0);
    Gm("unmute Target");
    EXPECT_EQ(t.Muted, 0);
    // Without a day count the stored value is a plain 1 instead of a date.
    Gm("mute Target");
    EXPECT_EQ(t.Muted, 1);
    EXPECT_EQ(Scalar("SELECT muted FROM characters_new WHERE name='Target'"), 1);
}

TEST_F(ModerationTest, JailWritesTheRowAndSendsToZoneSeven) {
    Player& t = Stored("Target", "tacc");
    Gm("jail Target");
    // A jailing leaves three traces, checked in turn: the jail entry in the database, the player's
    // zone and the audit row.
    EXPECT_TRUE(Database::IsPlayerInJail("Target").has_value());
    EXPECT_EQ(t.zone, 7);
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE esyaId='Jail' AND kime='Target'"), 1);
}

TEST_F(ModerationTest, MovementAndGmMode) {
    Player& t = Stored("Target", "tacc");
    t.transform().SetPosition({10, 0, 20});
    Gm("summon Target");
    EXPECT_EQ(t.position().x, gm_->position().x);
    CallTrace::Clear();
    Gm("tpto Nobody");
    EXPECT_EQ(Sent("TargetAddLogOnlyMessage"), (Lines{"Gamemaster: TargetAddLogOnlyMessage(Character is not online)"}));
    // Far's row has ch 0 while the game master is on channel 1, so the teleport is refused with
    // the channel's number in the message.
    Database::ExecuteNonQuery("INSERT INTO characters_new (name, account, class, online, ch, deleted, zone) "
                              "VALUES ('Far', 'faracc', 'warrior', 'yes', 0, 0, 3)", {});
    CallTrace::Clear();
    Gm("tpto Far");
    EXPECT_EQ(Sent("TargetAddLogOnlyMessage"),
              (Lines{"Gamemaster: TargetAddLogOnlyMessage(cant_teleport_to_channel 0)"}));
    // GM mode takes hold within 51 frames and ends the same way.
    auto& fx = gm_->sceneObject().AddComponent<GMEffectSpawn>();
    FrameLoop::Step(0.02);
    // Returns the number of the first frame after which the condition holds, or -1 if 60 frames
    // pass without it. The -1 fails the lower bound below, and searching past 51 lets a late
    // change fail the upper one.
    auto framesUntil = [&](auto done) {
        for (int f = 1; f <= 60; ++f) {
            FrameLoop::Step(0.02);
            if (done()) return f;
        }
        return -1;
    };
    Gm("gmmode +");
    // The flag changes with the command itself; speed and invincibility follow some frames later,
    // so those are waited for.
    EXPECT_TRUE(fx.GMMode.Get());
    int f = framesUntil([&] { return gm_->speedNorm == 35.0f; });
    EXPECT_GE(f, 1);
    EXPECT_LE(f, 51);
    EXPECT_TRUE(gm_->invincible);
    Gm("gmmode -");
    f = framesUntil([&] { return gm_->speedNorm == 5.0f; });
    EXPECT_GE(f, 1);
    EXPECT_LE(f, 51);
    EXPECT_FALSE(gm_->invincible);
    Gm("targetable +");
    EXPECT_TRUE(fx.Targetable.Get());
}

TEST_F(ModerationTest, SheriffKicksAndBansPlayersButNotGameMasters) {
    Player& sheriff = Stored("Sheriff", "sacc");
    sheriff.GM = 1;
    Stored("Target", "tacc");
    ChatOf(sheriff).CmdSheriffGameCommand("ban Gamemaster");
    EXPECT_FALSE(Banned("gmacc"));
    ChatOf(sheriff).CmdSheriffGameCommand("ban Target");
    EXPECT_TRUE(Banned("tacc"));
    // Past the chat limit the line is ignored.
    Stored("Second", "secacc");
    // The line is 711 characters long, 11 for "ban Second " and 700 of filler. It is dropped
    // whole, not cut to a valid ban.
    ChatOf(sheriff).CmdSheriffGameCommand("ban Second " + std::string(700, 'x'));
    EXPECT_FALSE(Banned("secacc"));
    // Gives the sheriff a known speed, so that the comparison after gmmode has a fixed value to
    // hold to.
    sheriff.speedNorm = 5;
    ChatOf(sheriff).CmdSheriffGameCommand("gmmode +");  // a sheriff's flag changes nothing
    EXPECT_TRUE(sheriff.GMModeEffect);
    EXPECT_FLOAT_EQ(sheriff.speedNorm, 5.0f);
    EXPECT_FALSE(sheriff.invincible);
}

TEST_F(ModerationTest, TryParseWordsDoNothingOnABadValue) {
    Stored("Target", "tacc");
    // The value is the third word, and the result is read from the shared bus, where it is stored
    // under expKatsayi.
    Gm("setGlobalExp x 150");
    EXPECT_EQ(SharedBus::Current().ReadInt("expKatsayi"), 150);
    Gm("setGlobalExp x many");
    EXPECT_EQ(SharedBus::Current().ReadInt("expKatsayi"), 150);
    // 300 leaves the scale at 1 and is not cut to 3 as 100 is below, so it counts as a bad value.
    // Accepted numbers are held between -7 and 3: -3 stays, 100 becomes 3 and -20 becomes -7.
    Gm("size Target 300");
    EXPECT_EQ(Player::FindOnline("Target")->ScaleCof.Get(), 1);
    Gm("size Target -3");
    EXPECT_EQ(Player::FindOnline("Target")->ScaleCof.Get(), -3);
    Gm("size Target 100");
    EXPECT_EQ(Player::FindOnline("Target")->ScaleCof.Get(), 3);
    Gm("size Target -20");
    EXPECT_EQ(Player::FindOnline("Target")->ScaleCof.Get(), -7);
}

TEST_F(ModerationTest, MessagesStaleMarkersAndDataTools) {
    Stored("Target", "tacc");
    Gm("notice Server notice restarts");  // every "notice " goes
    EXPECT_EQ(Receivers("TargetMsgInfo"), (Lines{"Gamemaster", "Target"}));
    // Cuts off the receiver's name before the colon, so the check does not depend on which player
    // was sent the message first.
    EXPECT_EQ(Sent("TargetMsgInfo")[0].substr(Sent("TargetMsgInfo")[0].find(":")), ": TargetMsgInfo(Server restarts)");
    // A marker left by a crashed server is cleared; one online here stays.
    Database::ExecuteNonQuery("INSERT INTO characters_new (name, account, class, online, ch, deleted, zone) "
                              "VALUES ('Stale', 'staleacc', 'warrior', 'yes', 1, 0, 3)", {});
    // Stored writes an empty online marker, so it is set by hand to give Target the same marker as
    // Stale; the one difference left is that Target has a Player here.
    Database::ExecuteNonQuery("UPDATE characters_new SET online='yes' WHERE name='Target'", {});
    Gm("clearIP Target");
    EXPECT_TRUE(Database::IsCharacterOnline("Target"));
    CallTrace::Clear();
    Gm("clearIP Stale");
    EXPECT_FALSE(Database::IsCharacterOnline("Stale"));
    EXPECT_EQ(Sent("TargetMsgInfo"), (Lines{"Gamemaster: TargetMsgInfo(Player Stale setted offline)"}));
    CallTrace::Clear();
    Gm("getExps");
    ASSERT_EQ(Sent().size(), 6u);
    EXPECT_EQ(Sent()[1], "Gamemaster: TargetAddLogOnlyMessage(Level: 2100)");
}

TEST_F(ModerationTest, DataToolsRoundTripTheirTables) {
    // The key joins class and target with an X. Seeding it gives the rejected command below a
    // known value to leave alone.
    EntitySettings::Current().PlayerCoofients["mageXmob"] = 1.0f;
    Gm("setCofi mage mob lots");  // not a number: nothing changes
    EXPECT_FLOAT_EQ(EntitySettings::Current().PlayerCoofients["mageXmob"], 1.0f);
    // The decimal sign is a comma, so "1,5" means 1.5. The change must reach both the settings in
    // memory and the table, and getCofi prints it with a comma again.
    Gm("setCofi mage mob 1,5");
    EXPECT_FLOAT_EQ(EntitySettings::Current().PlayerCoofients["mageXmob"], 1.5f);
    EXPECT_FLOAT_EQ(Database::GetCoefients("mage", "mob"), 1.5f);
    CallTrace::Clear();
    Gm("getCofi mage mob");
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_NE(Sent()[0].find("Cooffient of mage is: 1,5"), std::string::npos) << Sent()[0];

    // The shipped quest definitions written to the table read back as the same quests.
    Gm("saveQuestsToDB");
    auto stored = Database::GetQuests();
    // Stops here if any definition was lost on the way to the table, before single quests are
    // looked up by name.
    ASSERT_EQ(stored.size(), ScriptableQuest::dict().size());
    const QuestProperty& wolf = stored.at("quest_wolf_hunt");
    EXPECT_EQ(wolf.requiredLevel, 1);
    EXPECT_EQ(wolf.rewardGold, 1000);
    EXPECT_EQ(wolf.killAmount, 10);
    ASSERT_EQ(wolf.rewardItems, std::vector<std::string>{"potion_health"});
    EXPECT_EQ(wolf.rewardItemCounts, std::vector<int32_t>{5});
}

}  // namespace
