// Party voice chat with real processes: a map server signs each member's voice access, and three
// client processes (this test program started again, one per player, each with its own voice
// component and HUD) form a party, join its leader's channel on the voice service double muted,
// see each other on their member slots, mute and unmute, follow a new leader, and leave with the
// party. A foreign channel and a forged token are refused by the service; a fourth member with
// voice chat switched off makes no voice call.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "chat/voice/vivox_chat.h"
#include "chat/voice/voice_access.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/time.h"
#include "platform/services/remote_voice_chat.h"
#include "platform/services/services.h"
#include "platform/services/voice_test_server.h"
#include "platform/ui/widgets.h"
#include "tests/e2e/community_clients.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kVoiceKey = "e2e voice key 0123456789abcdef";
constexpr const char* kClientEnv = "GAME_E2E_VOICE_CLIENT";
constexpr const char* kClientTest = "CommunityVoiceClient.DISABLED_PlaysFromItsStandardInput";

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

// ------------------------------------------------------------------ the client process

// What the player sees, as one line: the party, the voice state, the roster and the slots.
std::string Describe(Player* me, UIPartyHUD& hud) {
    std::ostringstream s;
    VivoxTest* v = VivoxTest::instance;
    s << "world=" << (me ? 1 : 0);
    if (me) {
        s << " invitedBy=" << me->partyInviteFrom.Get() << " party=";
        for (const std::string& m : me->PartyMembers()) s << m << ",";
    }
    if (v) {
        s << " access=" << v->accessChannel << " logged=" << (v->AmILoggedIn() ? 1 : 0) << " joined=" << v->joinedChannel
          << " tx=" << (Services::Voice().transmissionMode() == VoiceTransmission::None ? "none" : "all") << " roster=";
        std::vector<std::string> names;
        for (const RosterItem& r : v->ChatLobby) names.push_back(r.Participant.displayName);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) s << n << ",";
    } else {
        s << " voice=off";
    }
    s << " slots=";
    for (const auto& [name, slot] : hud.players)
        if (slot) s << name << ":" << slot->state << ",";
    s << " unmuteShown=" << (hud.unmuteButton.Get() && hud.unmuteButton.Get()->activeSelf() ? 1 : 0);
    return s.str();
}

// One command of the test, from standard input.
void Obey(const std::string& line, Player& me, UIPartyHUD& hud) {
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    auto send = [&](const char* name, auto... args) { me.SendCommand(play::PlayerCall(name), name, args...); };
    if (word == "invite") send("CmdPartyInvite", arg);
    else if (word == "accept") send("CmdPartyInviteAccept");
    else if (word == "leave") send("CmdPartyLeave");
    else if (word == "lead") send("CmdMakePartyLeader", static_cast<int32_t>(std::stoi(arg)));
    else if (word == "unmute") play::Tap(*hud.unmuteButton.Get());
    else if (word == "mute") play::Tap(*hud.muteButton.Get());
    else if (word == "muteother") hud.players.at(arg)->MuteButton();
    else if (word == "unmuteother") hud.players.at(arg)->UnmuteButton();
    else if (word == "join") VivoxTest::instance->JoinChannel(arg);  // with the access the server sent
    else if (word == "forgejoin") {
        // A changed client signs its own access to another party's channel.
        Services::Voice().SetAccessToken(VoiceAccess::Make("a guessed key", {arg, me.entityName(), NowUnix() + 600}));
        Services::Voice().JoinChannel(arg, VoiceCapability::AudioOnly, [arg](const std::string& error) {
            std::cerr << "forged join " << arg << ": " << (error.empty() ? "taken" : error) << "\n";
        });
    } else
        ADD_FAILURE() << "unknown command " << line;
}

// Runs only when the road below starts this program as one of its players.
TEST(CommunityVoiceClient, DISABLED_PlaysFromItsStandardInput) {
    const auto settings = community::ClientSettings(kClientEnv);
    if (!settings) GTEST_SKIP() << "started by the voice road only";
    const nlohmann::json& cfg = *settings;
    e2e::PrepareClientProcess();
    Services::ResetForTests();
    Services::SetVoice(std::make_unique<RemoteVoiceChat>(cfg["voiceUrl"].get<std::string>(), cfg["voiceCa"].get<std::string>()));
    Services::LocalDeviceService()->permissions[VivoxTest::kRecordAudio] = PermissionStatus::Granted;

    auto conn = play::Connect(cfg["account"], cfg["password"], cfg["port"].get<uint16_t>());
    play::LoadMapScene(*conn, "rizador");
    Player* me = play::EnterWorld(*conn, cfg["name"], 0, 1);
    ASSERT_NE(me, nullptr) << "no world for " << cfg["name"];
    Handle<Player> self(*me);
    Utils::ClientLocalPlayerHook() = [self] { return self.Get(); };

    // The settings switch, before the voice chat object of the scene starts.
    if (cfg.value("voiceDisabled", false)) VivoxTest::SetVoiceChatDisabled(true);
    SceneObject::Create("VoiceChat").AddComponent<VivoxTest>();
    play::Frames(1);
    SceneObject& canvas = play::MakeCanvas();
    SceneObject& hudObject = Scene::CreateFromJson(
        {{"name", "PartyHUD"},
         {"components", {{{"type", "RectTransform"}}}},
         {"children",
          {{{"name", "mute"},
            {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {-100, 0}}, {"sizeDelta", {60, 60}}},
                            {{"type", "Image"}}, {{"type", "Button"}}}}},
           {{"name", "unmute"},
            {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {100, 0}}, {"sizeDelta", {60, 60}}},
                            {{"type", "Image"}}, {{"type", "Button"}}}}}}}});
    hudObject.transform().SetParent(&canvas.transform(), false);
    UIPartyHUD& hud = hudObject.AddComponent<UIPartyHUD>();

    community::ServeCommands([&] { return Describe(self.Get(), hud); },
                             [&](const std::string& line) {
                                 if (Player* p = self.Get()) Obey(line, *p, hud);
                             });
    if (VivoxTest* v = VivoxTest::instance) v->OnApplicationQuit();
    play::Frames(20);
    Utils::ClientLocalPlayerHook() = nullptr;
    conn.reset();
    Services::ResetForTests();
    Engine::ResetForTests();
}

// ------------------------------------------------------------------ the road

class CommunityVoice : public play::DriverTest {};

TEST_P(CommunityVoice, APartyTalksInItsLeadersChannel) {
    testvoice::VoiceTestServer voice;
    // The service admits what the map server signed, for that name and channel.
    voice.SetVerify([](const std::string& token, const std::string& name, const std::string& channel) {
        auto c = VoiceAccess::Verify(kVoiceKey, token, NowUnix());
        return c && c->displayName == name && (channel.empty() || c->channel == channel);
    });
    std::ofstream(folder_->path() / "server.ini", std::ios::app) << "voice_key=" << kVoiceKey << "\n";
    for (const char* a : {"ayla", "bora", "cem", "dan"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();

    std::map<std::string, std::unique_ptr<community::ClientProcess>> c;
    // Dan has voice chat switched off in the settings.
    for (auto [account, name] : {std::pair{"ayla", "Ayla"}, {"bora", "Bora"}, {"cem", "Cem"}, {"dan", "Dan"}}) {
        nlohmann::json cfg = {{"account", account}, {"password", std::string("pw ") + account},
                              {"name", name},       {"port", port},
                              {"voiceUrl", voice.BaseUrl()}, {"voiceCa", voice.CaFile()},
                              {"voiceDisabled", std::string(name) == "Dan"}};
        c[name] = std::make_unique<community::ClientProcess>(kClientTest, kClientEnv, cfg,
                                                             folder_->prefsFile() + "." + account);
    }
    // Everyone with voice chat on.
    auto all = [&](const std::vector<std::string>& parts, std::chrono::milliseconds limit = 30s) {
        for (const char* name : {"Ayla", "Bora", "Cem"})
            if (auto shown = c[name]->Shows(parts, limit); !shown) return shown << server.output();
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(all({"world=1", "logged=0"}, 60s));
    ASSERT_TRUE(c["Dan"]->Shows({"world=1", "voice=off"}, 60s)) << server.output();

    // Ayla invites the others; they accept. Everyone with voice chat joins Ayla's channel with the
    // own microphone muted; Dan's client makes no voice call at all.
    // (An inviter waits a few seconds between invitations: asked again until it is taken.)
    for (const char* guest : {"Bora", "Cem", "Dan"}) {
        bool invited = false;
        for (int i = 0; i < 10 && !invited; ++i) {
            c["Ayla"]->Say(std::string("invite ") + guest);
            invited = c[guest]->Shows({"invitedBy=Ayla"}, 3s);
        }
        ASSERT_TRUE(invited) << c[guest]->Output() << server.output();
        c[guest]->Say("accept");
        ASSERT_TRUE(c[guest]->Shows({"invitedBy="}));
    }
    ASSERT_TRUE(all({"party=Ayla,Bora,Cem,Dan,", "access=Ayla", "joined=Ayla", "tx=none", "roster=Ayla,Bora,Cem,",
                     "unmuteShown=1"}));
    EXPECT_EQ(voice.Members("Ayla"), (std::vector<std::string>{"Ayla", "Bora", "Cem"}));
    ASSERT_TRUE(c["Dan"]->Shows({"party=Ayla,Bora,Cem,Dan,", "voice=off"}));
    EXPECT_EQ(voice.SignIns(), 3u);
    ASSERT_TRUE(c["Ayla"]->Shows({"slots=Ayla:muted,Bora:muted,Cem:muted,Dan:silent,"}));

    // Bora taps unmute and speaks: the others see it talking.
    c["Bora"]->Say("unmute");
    voice.SetSpeaking("Bora", true);
    ASSERT_TRUE(c["Bora"]->Shows({"tx=all", "unmuteShown=0"}));
    ASSERT_TRUE(c["Ayla"]->Shows({"slots=Ayla:muted,Bora:talking,Cem:muted,Dan:silent,"}));
    ASSERT_TRUE(c["Cem"]->Shows({"slots=Ayla:muted,Bora:talking,Cem:muted,Dan:silent,"}));
    // Ayla mutes Bora on her side only, then hears Bora again.
    c["Ayla"]->Say("muteother Bora");
    ASSERT_TRUE(c["Ayla"]->Shows({"slots=Ayla:muted,Bora:muted,Cem:muted,Dan:silent,"}));
    EXPECT_TRUE(voice.Transmitting("Bora"));
    EXPECT_TRUE(c["Cem"]->Shows({"slots=Ayla:muted,Bora:talking,Cem:muted,Dan:silent,"}, 2s));
    c["Ayla"]->Say("unmuteother Bora");
    ASSERT_TRUE(c["Ayla"]->Shows({"slots=Ayla:muted,Bora:talking,Cem:muted,Dan:silent,"}));
    voice.SetSpeaking("Bora", false);

    // Cem tries a channel its access does not cover, then one with an access it signed itself.
    c["Cem"]->Say("join Zed");
    c["Cem"]->Say("forgejoin Ayla2");
    ASSERT_TRUE(c["Cem"]->Shows({"joined=Ayla"}));
    // (Logins tried before the map server's access came were refused too.)
    auto joinsRefused = [&] {
        std::vector<std::string> joins;
        for (const std::string& r : voice.Refused())
            if (r.rfind("join ", 0) == 0) joins.push_back(r);
        std::sort(joins.begin(), joins.end());
        return joins;
    };
    ASSERT_TRUE(e2e::PumpUntil([&] { return joinsRefused().size() >= 2; }, 20s)) << c["Cem"]->Output();
    EXPECT_EQ(joinsRefused(), (std::vector<std::string>{"join Cem Ayla2", "join Cem Zed"}));
    EXPECT_TRUE(voice.Members("Zed").empty());
    EXPECT_TRUE(voice.Members("Ayla2").empty());

    // Ayla hands the lead to Bora: everyone follows to Bora's channel, muted again.
    c["Ayla"]->Say("lead 1");
    ASSERT_TRUE(all({"party=Bora,Ayla,Cem,Dan,", "access=Bora", "joined=Bora", "tx=none", "roster=Ayla,Bora,Cem,"}));
    using Names = std::vector<std::string>;
    EXPECT_TRUE(e2e::PumpUntil(
        [&] { return voice.Members("Bora") == Names{"Ayla", "Bora", "Cem"} && voice.Members("Ayla").empty(); }));

    // Cem leaves the party: out of the channel and logged out; the others no longer list Cem.
    c["Cem"]->Say("leave");
    ASSERT_TRUE(c["Cem"]->Shows({"party=", "logged=0", "joined=", "roster="}));
    ASSERT_TRUE(c["Ayla"]->Shows({"roster=Ayla,Bora,"}));
    EXPECT_TRUE(e2e::PumpUntil([&] { return voice.Members("Bora") == Names{"Ayla", "Bora"} && !voice.LoggedIn("Cem"); }));
    EXPECT_EQ(voice.SignIns(), 3u) << "Dan's client never reached the voice service";
    EXPECT_EQ(server.output().find(kVoiceKey), std::string::npos);

    for (auto& [name, p] : c) EXPECT_EQ(p->Quit(), 0) << p->Output();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.output();
}

E2E_ROAD_ON_SQLITE(CommunityVoice);

}  // namespace
