/*
 * Runs client bodies of the player's remote calls without a network: arguments are serialized,
 * read back and handed to the table entry found by the call's fixed id. SetUp fills the call table
 * and then flips the side flags, so the scene acts as a client. The tests then look at what the
 * bodies leave behind: player and companion fields, PlayerClientState, EntitySettings, and the
 * hooks, which here append to a list so that their order can be compared.
 */
#include "entities/entities_feature.h"
#include "entities/entity_test_fixture.h"
#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "net/network_writer.h"
#include "net/remote_calls.h"
#include "platform/presentation/animator.h"

namespace {

// The client side of the player's calls: each body as the table runs it on a client.
class ClientCalls : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        // The table is emptied before registration, so entries left by an earlier test cannot take
        // part in this one.
        RemoteCalls::ResetForTests();
        RegisterEntitiesFeature();
        PlayerClientState::ResetForTests();
        PlayerClientHooks::ResetForTests();
        p_ = &MakePlayer("Ayla");
        NetSide::serverActive = false;
        NetSide::clientActive = true;
    }
    void TearDown() override {
        RemoteCalls::ResetForTests();
        PlayerClientHooks::ResetForTests();
        EntityScene::TearDown();
    }
    // Writes the arguments in the order given, as the call body reads them back by position; a
    // wrong type or order at the call site would garble the values. The component picks both the
    // fixed id and the object the body runs on: the player itself or its companion. The null
    // argument stands where a sender connection would go.
    template <class... A> void Receive(PlayerComp c, const char* name, const A&... args) {
        NetworkWriter w;
        (WireType<A>::Write(w, args), ...);
        auto bytes = w.ToSpan();
        NetworkReader r(bytes);
        const RemoteCallEntry* e = RemoteCalls::Find(CallBinder::Fixed(c, name).id);
        ASSERT_NE(e, nullptr) << name;
        NetworkBehaviour& b = c == PlayerComp::Player ? static_cast<NetworkBehaviour&>(*p_) : *p_->scripts;
        e->invoke(b, r, nullptr);
    }
    Player* p_ = nullptr;
};

TEST_F(ClientCalls, CooldownsSkillTreeAndTheAfkQuit) {
    std::vector<std::string> seen;
    auto& h = PlayerClientHooks::Current();
    h.SetSkillCooldown = [&](Player&, int32_t i, float t) { seen.push_back("cooldown " + std::to_string(i) + " " + std::to_string(static_cast<int>(t))); };
    h.DisconnectAndQuit = [&] { seen.push_back("quit"); };
    double now = Time::timeAsDouble();
    Receive(PlayerComp::Player, "TargetSetCooldownSkill", int32_t{1}, 5.0f);
    Receive(PlayerComp::Player, "TargetSetCooldownSkill", int32_t{99}, 2.0f);  // no such skill: only shown
    // Skill 1 exists, so its record gets an end time five seconds ahead. Index 99 has no record to
    // change, yet it still reaches the state map and the hook.
    EXPECT_NEAR(p_->skills[1].cooldownEnd, now + 5.0, 0.01);
    EXPECT_EQ(PlayerClientState::Current().skillCooldowns.at(99), 2.0f);
    Receive(PlayerComp::Player, "TargetSyncSkillTreeToClient", std::vector<int32_t>{3, 1, 4, 1});
    EXPECT_EQ(p_->SkillTree, (std::vector<int32_t>{3, 1, 4, 1}));
    Receive(PlayerComp::Player, "TargetDisconnectDueToAFK");
    EXPECT_EQ(seen, (std::vector<std::string>{"cooldown 1 5", "cooldown 99 2", "quit"}));
    EXPECT_TRUE(PlayerClientState::Current().disconnectedForAfk);
}

TEST_F(ClientCalls, CompanionSwitchesAndTheEmoteThatEnds) {
    Receive(PlayerComp::PlayerScripts, "TargetSetAutoclickDetector", true);
    Receive(PlayerComp::PlayerScripts, "TargetSyncGlobalChatActive", true);
    EXPECT_TRUE(p_->scripts->isMacroDetectorActive);
    EXPECT_TRUE(p_->scripts->isNewGlobalChatActive);
    Receive(PlayerComp::PlayerScripts, "TargetSyncLevelExps", std::vector<int64_t>{0, 10, 30});
    EXPECT_EQ(EntitySettings::Current().ExpForLevel, (std::vector<int64_t>{0, 10, 30}));

    auto& a = p_->sceneObject().AddComponent<Animator>();
    a.AddState("Greetings1", 2.0f);
    Receive(PlayerComp::PlayerScripts, "RpcShowEmoteClient", int32_t{1});
    EXPECT_TRUE(p_->scripts->EmoteNow);
    EXPECT_EQ(a.GetInteger("GREETINGS"), 1);
    // The animation state lasts 2.0 seconds, so a step of 2.1 passes its end and must clear both
    // the flag and the animator integer.
    FrameLoop::Step(2.1);
    EXPECT_FALSE(p_->scripts->EmoteNow);
    EXPECT_EQ(a.GetInteger("GREETINGS"), 0);

    Receive(PlayerComp::PlayerScripts, "TargetShowPopupMessage", std::string("only_premium_owners"));
    EXPECT_EQ(PlayerClientState::Current().popups, std::vector<std::string>{"only_premium_owners"});
}

}  // namespace
