/*
 * Gives each moderation test its own database, preferences, shared bus and game master, and puts
 * the shared state back afterwards. SetUp opens the database before it creates gm_, because Stored
 * writes the account and character rows first and then makes the player. Commands go through Gm
 * into the chat's GM line, and Scalar and Banned read their effects back with SQL.
 */
#pragma once
// A map server's scene with a SQLite database, the moderation feature and a GM online.
#include <memory>
#include <string>
#include <vector>

#include "chat/chat_test_fixture.h"
#include "foundation/test_content.h"
#include "moderation/gm_commands.h"
#include "moderation/moderation_feature.h"
#include "platform/engine/dates.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"

using Lines = std::vector<std::string>;

class ModerationTest : public ChatScene {
protected:
    void SetUp() override {
        ChatScene::SetUp();
        Prefs::UseFile(folder_.path() / "prefs.db");
        SharedBus::ResetForTests();
        db_ = std::make_unique<sql::TestDatabase>(sql::Dialect::SQLite);
        Database::Open(db_->Open(), true);
        GmCommands::ResetForTests();
        ModerationSettings::ResetForTests();
        RegisterModerationFeature();
        gm_ = &Stored("Gamemaster", "gmacc");
        gm_->GM = 2;
        // Removes calls recorded during setup, so tests start from an empty trace.
        CallTrace::Clear();
    }
    void TearDown() override {
        // Ends a date pinned by a test, which would otherwise carry over into the next one.
        Dates::SetNowForTests(std::nullopt);
        Database::Reset();
        SharedBus::ResetForTests();
        Prefs::UseFile({});
        ChatScene::TearDown();
    }

    // A player online here with its character row.
    Player& Stored(const std::string& name, const std::string& account) {
        Database::ExecuteNonQuery("INSERT INTO accounts (name, password, banned) VALUES (@a, 'x', 0)", {{"@a", account}});
        Database::ExecuteNonQuery("INSERT INTO characters_new (name, account, class, online, ch, deleted, zone) "
                                  "VALUES (@n, @a, 'warrior', '', 1, 0, 3)",
                                  {{"@n", name}, {"@a", account}});
        // The player is not loaded from the row, so account and channel are set by hand to match
        // it.
        Player& p = MakeChatter(name);
        p.account = account;
        p.channel = 1;
        return p;
    }
    // The result is dereferenced unchecked, so the query must return a row, as count(*) does.
    static int64_t Scalar(std::string_view text) { return Database::ExecuteScalar(text, {})->AsInt64(); }
    static bool Banned(const std::string& account) {
        return Database::ExecuteScalar("SELECT banned FROM accounts WHERE name=@a", {{"@a", account}})->AsInt64() == 1;
    }
    void Gm(const std::string& line) { ChatOf(*gm_).CmdGmCommand(line); }
    static int32_t SlotsUsed(Player& p) {
        int32_t n = 0;
        for (size_t i = 0; i < 28; ++i) n += p.onlyOwnerSync->inventory[i].amount > 0 ? 1 : 0;
        return n;
    }

    TempFolder folder_;
    std::unique_ptr<sql::TestDatabase> db_;
    Player* gm_ = nullptr;
};
