/*
 * Extends the entity scene for tests of parties, whispers, letters and clans, replacing the log
 * and chat outputs with recorders that tests can compare as strings.
 */
#pragma once
// A server scene with the social feature bound; audit rows and plain chat
// lines are recorded as text.
#include <string>
#include <vector>

#include "entities/entity_test_fixture.h"
#include "items/item_services.h"
#include "social/social_feature.h"

class SocialScene : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        // The hooks are reset before the feature is registered; the other way round, the reset
        // would wipe the new bindings.
        SocialHooks::ResetForTests();
        ItemServices::ResetForTests();
        RegisterSocialFeature();
        rows_.clear();
        // A row reads like "kind a>b id [name]"; the trailing number of the log call is not
        // recorded.
        EntityHooks::Current().InsertLog = [this](const std::string& a, const std::string& b, const std::string& kind,
                                                  const std::string& id, const std::string& name, int64_t) {
            rows_.push_back(kind + " " + a + ">" + b + " " + id + " [" + name + "]");
        };
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            hooks_.push_back(p.entityName() + " only " + t);
        };
    }
    void TearDown() override {
        SocialHooks::ResetForTests();
        // This setting is shared by the whole process, so a test that changed it must not affect
        // the next.
        EntitySettings::Current().GlobalChatActive = 0;
        EntityScene::TearDown();
    }
    std::vector<std::string> rows_;
};
