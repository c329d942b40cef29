#pragma once
// The operator's way to raise and equip characters in the end-to-end tests: the administrator
// account named in server.ini logs in, makes its own character a game master and types "/gm"
// lines in its chat, as a real operator would. No row is written by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "chat/chat.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace play {

// Asks once a second until `done` holds; false on a time-out. For requests the server
// drops while it is not ready for them (a fresh entry, an invitation just made).
inline bool AskUntil(const std::function<void()>& ask, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto asked = std::chrono::steady_clock::time_point{};
    return e2e::PumpUntil(
        [&] {
            if (done()) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
                asked = std::chrono::steady_clock::now();
                ask();
            }
            return false;
        },
        limit);
}

class GameMaster {
public:
    static constexpr const char* kAccount = "operator";
    // The client offers the grant lines only to the character its chat settings name.
    static constexpr const char* kCharacter = "Admin";
    static constexpr const char* kPassword = "operator pw";

    // Before the server starts: names the administrator in server.ini and makes its account.
    static void Prepare(const e2e::WorkFolder& folder) {
        std::ofstream(folder.path() / "server.ini", std::ios::app)
            << "admin_account=" << kAccount << "\nadmin_character=" << kCharacter << "\n";
        ASSERT_EQ(e2e::CreateAccount(folder, kAccount, kPassword), 0);
    }

    // Logs in on the running server of the zone and grants itself the GM rights. False on a failure.
    bool Enter(uint16_t port, uint8_t nation = 1, const std::string& zone = "rizador") {
        conn_ = Connect(kAccount, kPassword, port);
        LoadMapScene(*conn_, zone);
        me_ = EnterWorld(*conn_, kCharacter, 2, nation);
        if (!me_) return false;
        return Grant(*me_);
    }

    // Makes another character on this map a game master of level 2 ("/makegm NAME"), as this
    // client has that character. False on a time-out.
    bool Grant(Player& other) {
        // The chat takes lines once it is set up: asked again until the grant shows.
        return AskUntil([&] { Say("/makegm " + other.entityName()); }, [&] { return other.GM.Get() == 2; });
    }

    // One line typed in the GM's chat ("/gm givelevel Name 35").
    void Say(const std::string& line) {
        if (Chat* c = Chat::Of(*me_)) c->OnSubmit(line);
    }
    // A "/gm" line; the lines are spaced within the chat's flood budget, which drops the rest.
    void Gm(const std::string& words) {
        Say("/gm " + words);
        e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(350));
    }

    void Leave() {
        conn_.reset();
        me_ = nullptr;
    }
    Player* player() const { return me_; }

private:
    std::unique_ptr<ClientConnection> conn_;
    Player* me_ = nullptr;
};

}  // namespace play
