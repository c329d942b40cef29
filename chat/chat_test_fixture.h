#pragma once
// Players with their chat on a server scene of the manual clock; what the chat sends is read back
// from the call trace ("Receiver: TargetMsgShout(Ayla,hello)").
#include <algorithm>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "chat/chat_hooks.h"
#include "entities/entity_test_fixture.h"
#include "net/fast_sync.h"

class ChatScene : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        ChatHooks::ResetForTests();
        ChatSettings::ResetForTests();
        RegisterChatFeature();
        FrameLoop::Step(1.0);
    }
    void TearDown() override {
        ChatHooks::ResetForTests();
        EntityScene::TearDown();
    }

    Player& MakeChatter(const std::string& name, uint8_t nation = 1, int32_t level = 30) {
        Player& p = MakePlayer(name, "Warrior", level);
        p.sceneObject().SetTag("Player");
        p.nation = nation;
        p.manaMax = 100000;
        p.SetMana(1000);
        p.sceneObject().AddComponent<Chat>();
        Connect(p);
        FrameLoop::Step(0.02);
        return p;
    }
    static Chat& ChatOf(Player& p) { return *Chat::Of(p); }
    static void SetPvp(Player& p, PVPTYPE t) { p.scripts->PvpType = t; }

    // The chat calls each player received since the last Clear, "Name: Call(args)".
    static std::vector<std::string> Sent(const std::string& prefix = "") {
        std::vector<std::string> out;
        for (const SentCall& c : CallTrace::Calls())
            if (c.text.rfind(prefix, 0) == 0) out.push_back(c.sender + ": " + c.text);
        return out;
    }
    // The receivers of a call, sorted by name.
    static std::vector<std::string> Receivers(const std::string& call) {
        std::vector<std::string> out;
        for (const SentCall& c : CallTrace::Calls())
            if (c.text.rfind(call + "(", 0) == 0) out.push_back(c.sender);
        std::sort(out.begin(), out.end());
        return out;
    }
};
