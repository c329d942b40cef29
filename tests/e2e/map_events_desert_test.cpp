// The Ancient Desert war with real processes: two masters found their clans at the clan NPC on
// "vuvoda"; on "desert" (fast test clock) the operator's timetable row starts the war, a clanless
// arrival is sent to zone 0, the monument rises, a Hawks mage hurts it and the game master fells
// it, so the war panel names the Hawks and the next monument stands for them: the Hawks cannot
// hurt it, the Wolves can, and once it has stood 600 s the war is over and it is neutral again.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "events/map_events/map_event_panels.h"
#include "events/map_events/map_events.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/widgets.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/map_events_support.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Client = std::unique_ptr<ClientConnection>;

constexpr std::chrono::seconds kWait{30};
constexpr uint64_t kClanNpc = 33103;
constexpr int kScale = 30;  // a war check each second, an owned monument's 600 s in 20 s
const Vector3 kNearMonument{120, 0, 99};

class MapEventsDesert : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
    }
    void TearDown() override {
        TravelHooks::ResetForTests();
        play::DriverTest::TearDown();
    }
    template <class... A> static void Send(Player& p, const char* name, const A&... args) {
        p.SendCommand(play::PlayerCall(name), name, args...);
    }
    Player* Back(Client& c, const std::string& account, const std::string& name, uint16_t port) {
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, "desert");
        return play::EnterLobby(*c, 1) ? play::SelectCharacter(*c, name, 1) : nullptr;
    }
    // The monument standing on the client, nullptr while there is none.
    static NetworkIdentity* Monument(ClientConnection& c) {
        for (auto& [netId, id] : c.client().spawned())
            if (auto* m = id->GetComponent<MonsterBehaviour>(); m && m->MonsterID == AncientDesert::kMonumentId && m->health() > 0)
                return id;
        return nullptr;
    }
    static std::string Owner(NetworkIdentity& monument) {
        auto* s = monument.GetComponent<DesertSoulProperties>();
        return s ? s->LastOwner.Get() : "?";
    }
};

TEST_P(MapEventsDesert, TwoClansFightForTheMonumentUntilAnOwnedOneStands) {
    for (const char* a : {"boss", "kaan", "mert", "emre"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    std::ofstream(folder_->path() / "server.ini", std::ios::app) << "admin_account=boss\nadmin_character=Admin\n";
    {
        // The clans, founded where clans are founded.
        e2e::GameProcess vuvoda;
        const uint16_t port = e2e::StartServer(vuvoda, *folder_, "vuvoda");
        ASSERT_NE(port, 0) << vuvoda.output();
        Client cGm, cKaan, cMert, cEmre;
        Player* gm = map_events::Enter(cGm, "vuvoda", "boss", "Admin", port);
        ASSERT_NE(gm, nullptr) << vuvoda.output();
        Chat::Of(*gm)->OnSubmit("/makegm Admin");
        ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2; }, kWait)) << vuvoda.output();
        Player* kaan = map_events::Enter(cKaan, "vuvoda", "kaan", "Kaan", port);
        Player* mert = map_events::Enter(cMert, "vuvoda", "mert", "Mert", port);
        ASSERT_TRUE(kaan && mert && map_events::Enter(cEmre, "vuvoda", "emre", "Emre", port)) << vuvoda.output();
        for (const char* who : {"Kaan", "Mert"}) {
            map_events::Gm(*gm, std::string("givemoney ") + who + " 1000");
            map_events::Gm(*gm, std::string("givelevel ") + who + " 45");
        }
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*kaan) >= 1000 && play::Gold(*mert) >= 1000; }, kWait));
        e2e::PumpUntil([] { return false; }, 5500ms);  // the speed check counts walks from now on
        for (auto [c, p, clan] : {std::tuple{cKaan.get(), kaan, "Hawks"}, std::tuple{cMert.get(), mert, "Wolves"}}) {
            ASSERT_TRUE(map_events::ToNpc(*c, *p, kClanNpc)) << vuvoda.output();
            Send(*p, "CmdCreateGuild", std::string(clan));
            ASSERT_TRUE(e2e::PumpUntil([&] { return p->guildName.Get() == clan; }, kWait)) << vuvoda.output();
        }
        vuvoda.Signal(SIGTERM);
        ASSERT_EQ(vuvoda.Wait(30s), 0) << vuvoda.output();
    }
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    RemoteCalls::ResetForTests();

    e2e::GameProcess desert;
    const uint16_t port = map_events::StartScaled(desert, *folder_, "desert", kScale);
    ASSERT_NE(port, 0) << desert.output();
    Client cGm, cKaan, cMert, cEmre;
    Player* gm = Back(cGm, "boss", "Admin", port);
    Player* kaan = Back(cKaan, "kaan", "Kaan", port);
    Player* mert = Back(cMert, "mert", "Mert", port);
    ASSERT_TRUE(gm && kaan && mert) << desert.output();
    AncientDesertUI& panel = AncientDesertUI::Create(play::MakeCanvas().transform());
    panel.sceneObject().SetActive(false);
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2 && kaan->guildName.Get() == "Hawks"; }, kWait)) << desert.output();
    EXPECT_EQ(kaan->scripts->PvpType.Get(), PVPTYPE::NOPVP) << "a peaceful map outside the war";

    std::time_t at = std::time(nullptr) + 3;
    std::tm t{};
    localtime_r(&at, &t);
    map_events::Gm(*gm, "scheduleEvent AncientDesertWarStart " + std::to_string(t.tm_sec) + " " + std::to_string(t.tm_hour) +
                            " " + std::to_string(t.tm_min) + " -1");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return kaan->scripts->PvpType.Get() == PVPTYPE::CLAN && mert->scripts->PvpType.Get() == PVPTYPE::CLAN;
    }, kWait)) << desert.output();

    // A clanless arrival during the war is sent to zone 0: its client changes map.
    EncryptedPrefs::SetInt("zone", 8);
    ASSERT_NE(Back(cEmre, "emre", "Emre", port), nullptr) << desert.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return EncryptedPrefs::GetInt("zone") == 0; }, kWait)) << desert.output();
    cEmre.reset();

    // The first monument is neutral; the Hawks mage hurts it and the game master fells it.
    e2e::PumpUntil([] { return false; }, 5500ms);  // the speed check counts walks from the arrival on
    ASSERT_TRUE(play::WalkTo(*kaan, kNearMonument, 4.0f)) << desert.output();
    NetworkIdentity* first = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (first = Monument(*cKaan)) != nullptr; }, kWait)) << desert.output();
    EXPECT_EQ(Owner(*first), "");
    Entity* body = first->GetComponent<Entity>();
    const int skill = play::SkillIndex(*kaan, "mage_normal_attack");
    ASSERT_GE(skill, 0);
    ASSERT_TRUE(play::Attack(*kaan, *first, skill, [&] { return body->health() < body->healthMax.Get(); }, kWait))
        << desert.output();
    const uint32_t firstId = first->netId();
    map_events::Gm(*gm, "killEntityById " + std::to_string(firstId));
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.CurrentOwner->text() == "Hawks"; }, kWait)) << desert.output();
    EXPECT_TRUE(panel.sceneObject().activeSelf()) << "the kill shows the war panel";

    // The next one stands for the Hawks: their hits are refused, the Wolves' land.
    NetworkIdentity* second = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (second = Monument(*cKaan)) != nullptr && second->netId() != firstId; },
                               std::chrono::seconds(120 / kScale) + kWait))
        << desert.output();
    const auto risen = std::chrono::steady_clock::now();
    EXPECT_EQ(Owner(*second), "Hawks");
    body = second->GetComponent<Entity>();
    EXPECT_FALSE(play::Attack(*kaan, *second, skill, [&] { return body->health() < body->healthMax.Get(); }, 3s));
    ASSERT_TRUE(play::WalkTo(*mert, kNearMonument + Vector3{2, 0, 0}, 4.0f)) << desert.output();
    ASSERT_TRUE(play::Attack(*mert, *second, skill, [&] { return body->health() < body->healthMax.Get(); }, kWait))
        << desert.output();
    ASSERT_LT(std::chrono::steady_clock::now() - risen, 600s / kScale) << "the hits came after the war's end";

    // Standing 600 s in the Hawks' name ends the war: the monument is neutral again, nobody in PvP.
    const uint32_t secondId = second->netId();
    ASSERT_TRUE(e2e::PumpUntil([&] { return kaan->scripts->PvpType.Get() == PVPTYPE::NOPVP; }, 600s / kScale + kWait))
        << desert.output();
    EXPECT_GE(std::chrono::steady_clock::now() - risen, 600s / kScale - 2s);
    EXPECT_EQ(mert->scripts->PvpType.Get(), PVPTYPE::NOPVP);
    ASSERT_TRUE(e2e::PumpUntil([&] { return Owner(*second).empty(); }, kWait));
    EXPECT_EQ(Monument(*cKaan)->netId(), secondId) << "the standing monument stays";

    desert.Signal(SIGTERM);
    ASSERT_EQ(desert.Wait(30s), 0) << desert.output();
}

E2E_ROAD_ON_SQLITE(MapEventsDesert);

}  // namespace
