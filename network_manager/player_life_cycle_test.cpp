#include "network_manager/player_life_cycle.h"

#include "entities/entity_test_fixture.h"
#include "platform/engine/dates.h"

namespace {

using PlayerLife = EntityScene;

// The set-up arms the worn-item expiry and the late ability pass: an expired worn item goes at
// the first pass, 300 s after set-up, and the abilities follow the buffs 15 s after set-up.
TEST_F(PlayerLife, SetUpArmsTheItemExpiryAndTheLateAbilities) {
    Player& p = MakePlayer("Ayla");
    ItemSlot old(Item(ScriptableItem::GetItem(std::string("helmet_warrior"))), 1);
    old.item.lastTime = Dates::FormatLocal(Dates::Now() - std::chrono::hours(1));
    p.equipment.Set(1, old);
    auto& life = p.sceneObject().AddComponent<PlayerServerLife>();
    FrameLoop::Step(0.02);  // Start
    FrameLoop::Step(PlayerServerLife::kSetupDelay);
    int32_t before = p.healthMax.Get();
    p.healthMax = before + 777;  // stale until the next ability pass
    FrameLoop::Step(PlayerServerLife::kAbilityDelay - 1.0);
    EXPECT_EQ(p.healthMax.Get(), before + 777);
    FrameLoop::Step(1.5);
    EXPECT_EQ(p.healthMax.Get(), before) << "the 15 s ability pass";
    EXPECT_EQ(p.equipment[1].amount, 1);
    FrameLoop::Step(300.0 - PlayerServerLife::kAbilityDelay);
    EXPECT_EQ(p.equipment[1].amount, 0) << "the worn-item expiry";
    (void)life;
}

}  // namespace
