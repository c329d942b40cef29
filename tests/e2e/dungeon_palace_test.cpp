// The Frozen Palace with real processes: map servers for "rizador", "cz" and "dungeons" on one
// database ("rizador" and "dungeons" on the fast test clock). Ela (an elf) and Ork (an ork),
// raised to level 75 by the operator, earn their monthly national points as players do, at the
// fall of the other nation's keeper. The operator puts the palace's entering window on the
// timetable of "cz" and of "rizador"; Ork presses the entering panel's button on "cz", Ela on
// "rizador", while a player without the points cannot and its forged request is refused. The
// selection on "rizador" pairs the two; on the dungeon map they wait in the
// lobby until the operator's start entry puts them into room 10000. The ork side, its ice
// ladies alive, does the juggernaut no harm; the elves' ladies fall, the juggernaut comes out,
// Ela fells it and the room goes to the elves: each paid once and sent home. The run's end
// decides nothing again and its reset deletes the entry rows.
#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/dungeons/frozen_palace.h"
#include "events/event_panels.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "net/network_identity.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "server/db/database.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/dungeon_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Client = std::unique_ptr<ClientConnection>;

constexpr int kRizadorTimeScale = 4;  // the 60 s entering window and the selection at 62 s
constexpr int kDungeonTimeScale = 5;  // the room checks every 5 s, the 10 s to the payment, the 30 s reset
constexpr uint64_t kElfKeeper = 20006, kOrkKeeper = 20009;
const Vector3 kLobby{60, 0, 20}, kElfSpawn{160, 0, 30}, kOrkSpawn{180, 0, 30};

void Wait(std::chrono::milliseconds d) { e2e::PumpUntil([] { return false; }, d); }

bool Near(const Player& p, Vector3 at, float within = 2.0f) {
    Vector3 d = p.transform().position() - at;
    d.y = 0;
    return d.magnitude() < within;
}

class DungeonPalace : public dungeon_e2e::DungeonRoad {
protected:
    Player* Enter(Client& c, const std::string& account, const std::string& name, uint16_t port, const std::string& zone,
                  uint8_t nation) {
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, zone);
        return play::EnterWorld(*c, name, 2, nation);
    }
    // A timetable entry a few seconds ahead on the game master's map, by the schedule word.
    static void ScheduleSoon(play::GameMaster& gm, const std::string& code, int seconds = 3) {
        std::time_t at = std::time(nullptr) + seconds;
        std::tm t{};
        localtime_r(&at, &t);
        gm.Gm("scheduleEvent " + code + " " + std::to_string(t.tm_sec) + " " + std::to_string(t.tm_hour) + " " +
              std::to_string(t.tm_min) + " -1");
    }
    // The other nation's keeper hit once by the player and felled by the game master: its
    // national points go to the player who hurt it most.
    static bool FellKeeper(play::GameMaster& gm, Player& me, ClientConnection& c, uint64_t keeperSceneId,
                           const std::string& nearKeeper) {
        gm.Gm("tp " + nearKeeper);
        gm.Gm("summon " + me.entityName());
        NetworkIdentity* keeper = nullptr;
        if (!e2e::PumpUntil([&] { return (keeper = play::SceneObjectOnClient(c, keeperSceneId)) != nullptr; }, 15s)) {
            ADD_FAILURE() << "the keeper never spawned on the client";
            return false;
        }
        Entity* body = keeper->GetComponent<Entity>();
        if (!play::Attack(me, *keeper, play::SkillIndex(me, "mage_normal_attack"),
                          [&] { return body->health() < body->healthMax.Get(); }, 30s)) {
            ADD_FAILURE() << "no hit on the keeper: health " << body->health();
            return false;
        }
        gm.Gm("killEntityById " + std::to_string(keeper->netId()));
        return HasTheMonthlyPoints(me);
    }
    // The palace's 1000 monthly national points, as the server tells the client on request.
    static bool HasTheMonthlyPoints(Player& me) {
        return e2e::PumpUntil(
            [&] {
                me.SendCommand(play::PlayerCall("CmdSyncNationalPoints"), "CmdSyncNationalPoints");
                Wait(300ms);
                return me.nationalPointMounthly >= 1000;
            },
            15s);
    }
    // Entry rows of the palace by the value of extraData1.
    std::map<int, int> PalaceRows() const {
        folder_->OpenDatabase();
        std::map<int, int> rows;
        for (const sql::Row& r : Database::ExecuteReader("SELECT extraData1 FROM EVENT_ENTERING WHERE event='FROZEN_PALACE'"))
            ++rows[r.at(0).AsInt32()];
        Database::Reset();
        return rows;
    }
};

TEST_P(DungeonPalace, FromTheTimetableThroughTheLobbyAndTheJuggernautToTheGiftsAndTheReset) {
    e2e::WorkFolder& folder = *folder_;
    play::GameMaster::Prepare(folder);
    for (const char* a : {"elaacc", "orkacc", "cemacc"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess riz, cz, dun;
    const uint16_t rizPort = dungeon_e2e::StartMap(riz, folder, "rizador", kRizadorTimeScale);
    ASSERT_NE(rizPort, 0) << riz.output();
    const uint16_t czPort = dungeon_e2e::StartMap(cz, folder, "cz");
    ASSERT_NE(czPort, 0) << cz.output();
    const uint16_t dunPort = dungeon_e2e::StartMap(dun, folder, "dungeons", kDungeonTimeScale);
    ASSERT_NE(dunPort, 0) << dun.output();

    auto gm = std::make_unique<play::GameMaster>();
    ASSERT_TRUE(gm->Enter(rizPort)) << riz.output();
    Client cEla, cOrk, cCem;
    Player* ela = Enter(cEla, "elaacc", "Ela", rizPort, "rizador", 1);
    Player* ork = Enter(cOrk, "orkacc", "Ork", rizPort, "rizador", 2);
    ASSERT_TRUE(ela && ork) << riz.output();
    Wait(3500ms);  // the clients are prepared
    for (const char* who : {"Ela", "Ork"}) gm->Gm(std::string("givelevel ") + who + " 75");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ela->level.Get() == 75 && ork->level.Get() == 75; })) << riz.output();
    ASSERT_TRUE(FellKeeper(*gm, *ela, *cEla, kOrkKeeper, "181 10")) << riz.output();
    ASSERT_TRUE(FellKeeper(*gm, *ork, *cOrk, kElfKeeper, "55 149")) << riz.output();
    cEla.reset();
    cOrk.reset();
    gm->Leave();
    Wait(1500ms);  // the server saves them as they leave
    ResetClient();

    // The entering window from the timetable: every player on the map gets the panel; only
    // those with the level and the monthly points can press it. The clients of this process
    // share one screen: a press is made with only that client's panel shown, as on its phone.
    struct Panels {
        std::vector<EventEnteringPanelUI*> open, closed;
    };
    auto window = [&](e2e::GameProcess& map, std::size_t players) {
        SceneObject& canvas = play::MakeCanvas();
        EventsManagerUI& events = EventsManagerUI::Create(canvas.transform());
        ScheduleSoon(*gm, "FrozenPalace");
        EXPECT_TRUE(map.WaitFor("event FrozenPalace starts", 20s)) << map.output();
        Panels panels;
        EXPECT_TRUE(e2e::PumpUntil([&] {
            panels = {};
            for (Transform* t : events.EventEnteringParent->transform().children())
                if (auto* panel = t->sceneObject().GetComponent<EventEnteringPanelUI>())
                    (panel->EnterButton->interactable() ? panels.open : panels.closed).push_back(panel);
            return panels.open.size() + panels.closed.size() == players;
        }, 10s)) << map.output();
        return panels;
    };
    auto press = [&](Panels& panels, EventEnteringPanelUI& mine, Player* me) {
        for (auto* list : {&panels.open, &panels.closed})
            for (EventEnteringPanelUI* panel : *list) panel->sceneObject().SetActive(panel == &mine);
        Utils::ClientLocalPlayerHook() = [me] { return me; };
        play::Tap(mine.EnterButton->sceneObject());
        Utils::ClientLocalPlayerHook() = nullptr;
        EXPECT_EQ(mine.EnterButtonText->text(), "Entered");
    };

    // On "cz" first: Ork presses, its request is written there and it is sent to the dungeon map.
    ASSERT_TRUE(gm->Enter(czPort, 1, "cz")) << cz.output();
    ork = Enter(cOrk, "orkacc", "Ork", czPort, "cz", 2);
    ASSERT_NE(ork, nullptr) << cz.output();
    // Its points are stored: the client asks for them, as its character panel does.
    ASSERT_TRUE(HasTheMonthlyPoints(*ork)) << cz.output();
    Panels onCz = window(cz, 2);  // the game master's and Ork's
    ASSERT_EQ(onCz.open.size(), 1u) << cz.output();
    EXPECT_EQ(onCz.open.front()->eventName->text(), Dil::Get("frozen_palace"));
    EXPECT_EQ(onCz.closed.front()->EnterButtonText->text(), Dil::Get("cant_enter"));
    press(onCz, *onCz.open.front(), ork);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cOrk->connected(); }, 15s)) << cz.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 7);
    cOrk.reset();
    gm->Leave();
    ResetClient();

    // Then on "rizador": Ela presses; Cem, without the points, cannot, and its own request is
    // refused on the server.
    ASSERT_TRUE(gm->Enter(rizPort)) << riz.output();
    ela = Enter(cEla, "elaacc", "Ela", rizPort, "rizador", 1);
    Player* cem = Enter(cCem, "cemacc", "Cem", rizPort, "rizador", 1);
    ASSERT_TRUE(ela && cem) << riz.output();
    ASSERT_TRUE(HasTheMonthlyPoints(*ela)) << riz.output();
    Panels onRiz = window(riz, 3);  // the game master's, Ela's and Cem's
    ASSERT_EQ(onRiz.open.size(), 1u) << riz.output();
    press(onRiz, *onRiz.open.front(), ela);
    PlayerCalls::SendCommand(*cem, PlayerComp::PlayerScripts, "CmdEnterEventRequest", std::string("FROZEN_PALACE"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected(); }, 15s)) << riz.output();

    // 62 s after its window opened, "rizador" pairs the nations' requests of both maps.
    ASSERT_TRUE(e2e::PumpUntil([&] { return PalaceRows()[9] == 2; }, 40s)) << riz.output();
    EXPECT_EQ(PalaceRows(), (std::map<int, int>{{1, 1}, {2, 1}, {9, 2}})) << "Cem wrote no row";
    EXPECT_TRUE(cCem->connected());
    cEla.reset();
    cCem.reset();
    gm->Leave();
    ResetClient();

    // On the dungeon map: each waits in the lobby, alone in its own zone.
    ela = Enter(cEla, "elaacc", "Ela", dunPort, "dungeons", 1);
    ork = Enter(cOrk, "orkacc", "Ork", dunPort, "dungeons", 2);
    ASSERT_TRUE(ela && ork) << dun.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Near(*ela, kLobby, 4.0f) && Near(*ork, kLobby, 4.0f); }, 15s)) << dun.output();
    Wait(1500ms);
    EXPECT_EQ(play::OtherOnClient(*cEla, "Ork"), nullptr) << "each in a zone of its own";
    gm = std::make_unique<play::GameMaster>();
    ASSERT_TRUE(gm->Enter(dunPort, 1, "dungeons")) << dun.output();
    Wait(3500ms);  // the game master's chat is set up
    ScheduleSoon(*gm, "FrozenPalaceStart");

    // The run: both in room 10000 at their side's spawn, with the run's clock.
    ASSERT_TRUE(dun.WaitFor("ETKİNLİK BAŞLADI!", 20s)) << dun.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Near(*ela, kElfSpawn) && Near(*ork, kOrkSpawn); }, 15s)) << dun.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::OtherOnClient(*cEla, "Ork") != nullptr; }, 10s)) << "one room";
    FrozenPalace* palace = FrozenPalace::Find();
    ASSERT_NE(palace, nullptr);
    ASSERT_TRUE(e2e::PumpUntil([&] { return palace->scoreboardTime > 1000; }, 10s));
    EXPECT_EQ(palace->scoreboardHeader, Dil::Get("frozen_palace"));

    // The operator clears the room's filler; the elves' ice ladies fall, the juggernaut comes
    // out and only the elves' door opens.
    std::vector<MonsterBehaviour*> ladies, filler;
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return (ladies = Seen(*cEla, "FrozenIceLady")).size() == 4 && (filler = Seen(*cEla, "FrozenIceCrap")).size() == 10;
    }, 15s)) << dun.output();
    // Ids first: the words' frames may take monsters out of the client's view.
    std::vector<uint32_t> ids;
    for (MonsterBehaviour* m : filler) ids.push_back(m->GetComponent<NetworkIdentity>()->netId());
    for (MonsterBehaviour* lady : ladies)
        if (lady->transform().position().x < 170) ids.push_back(lady->GetComponent<NetworkIdentity>()->netId());
    for (const uint32_t id : ids) gm->Gm("killEntityById " + std::to_string(id));
    MonsterBehaviour* juggernaut = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] {
        auto seen = Seen(*cEla, "FrozenJuggernaut");
        juggernaut = seen.empty() ? nullptr : seen.front();
        return juggernaut != nullptr;
    }, 15s)) << dun.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return palace->ElfDoorsOpen; }, 10s));
    EXPECT_FALSE(palace->OrkDoorsOpen);
    Handle<MonsterBehaviour> jugg(juggernaut);
    auto hurt = [&] {
        MonsterBehaviour* j = jugg.Get();
        return j && j->health() < j->healthMax.Get();
    };
    auto* juggId = juggernaut->GetComponent<NetworkIdentity>();
    const int normal = play::SkillIndex(*ork, "mage_normal_attack");

    // Ork, its side's ladies alive, hits it in vain; Ela's hit lands and the operator fells it.
    ASSERT_TRUE(play::WalkTo(*ork, Vector3{173, 0, 32}, 8.0f)) << play::Describe(*ork) << dun.output();
    ASSERT_TRUE(play::WalkTo(*ork, Vector3{171, 0, 43}, 8.0f)) << play::Describe(*ork) << dun.output();
    EXPECT_FALSE(play::Attack(*ork, *juggId, normal, hurt, 3s))
        << "the shut door keeps the orks from the juggernaut";
    ASSERT_TRUE(play::WalkTo(*ela, Vector3{166, 0, 44}, 8.0f)) << play::Describe(*ela) << dun.output();
    ASSERT_TRUE(play::Attack(*ela, *juggId, normal, hurt, 15s))
        << dun.output();
    gm->Gm("killEntityById " + std::to_string(juggId->netId()));

    // The room goes to the elves: 10 s later both are paid and sent home.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected() && !cOrk->connected(); }, 20s)) << dun.output();
    cEla.reset();
    cOrk.reset();
    // The run ends on the operator's word: the clock's check decides nothing again; 30 s
    // later the run is cleaned up.
    gm->Gm("finishFrozenPalace");
    ASSERT_TRUE(dun.WaitFor("ETKINLIK BITTI, TEMIZLENDI", 30s)) << dun.output();
    gm->Leave();
    ResetClient();
    EXPECT_TRUE(PalaceRows().empty()) << "the reset deleted the entry rows";
    EXPECT_EQ(dungeon_e2e::Stored(folder, "Ela", "crack_blueChest"), 1) << "the winners' gift";
    EXPECT_EQ(dungeon_e2e::Stored(folder, "Ela", "crack_redchest"), 1);
    EXPECT_EQ(dungeon_e2e::Stored(folder, "Ork", "crack_blueChest"), 0);
    EXPECT_EQ(dungeon_e2e::Stored(folder, "Ork", "crack_redchest"), 1) << "everyone's gift";
}

E2E_ROAD_ON_SQLITE(DungeonPalace);

}  // namespace
