#pragma once
// A client scene with a local player and a fresh screen, for panels worked as a person does.
#include "entities/entity_test_fixture.h"
#include "foundation/utils.h"
#include "platform/ui/ui_test_support.h"

class ClientPanelScene : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        UiTest::FreshScreen();
        me = &MakePlayer("Me");
        Utils::ClientLocalPlayerHook() = [this] { return me; };
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        EntityScene::TearDown();
    }
    Player* me = nullptr;
};
