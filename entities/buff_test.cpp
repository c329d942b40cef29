/*
 * Checks a buff's end time, remaining time and failed look-up, using the "buff_power" definition
 * that must already be in the skill dictionary.
 */
#include "foundation/buff.h"

#include <gtest/gtest.h>

#include "entities/scriptable_skill.h"
#include "foundation/extensions.h"
#include "platform/assets/assets.h"

namespace {

const BuffSkill& Power() {
    // at() and the reference cast both throw, so a missing or wrong definition fails the test at
    // once.
    return dynamic_cast<const BuffSkill&>(*ScriptableSkill::dict().at(Extensions::GetStableHashCode("buff_power")));
}

TEST(Buff, CreatedFromItsDefinition) {
    Buff buff(Power(), 3, "Ayla", 50.0);  // buffTime 10 + 2 per level
    EXPECT_EQ(buff.hash, Extensions::GetStableHashCode("buff_power"));
    // Level 3 is two steps above level 1: 50 + 10 + 2 * 2 = 64.
    EXPECT_FLOAT_EQ(buff.buffTimeEnd, 64.0f);
    EXPECT_EQ(buff.currentStack, 1);
    EXPECT_EQ(buff.caster, "Ayla");
    EXPECT_EQ(buff.name(), "buff_power");
    EXPECT_EQ(buff.buffsDamage(), 130);
    EXPECT_FLOAT_EQ(buff.buffTime(), 14.0f);
    EXPECT_TRUE(buff.canStackable());
    EXPECT_EQ(buff.maxStack(), 3);
    EXPECT_EQ(buff.ToolTip(), "<b>buff_power</b>{n}Level 3");
}

TEST(Buff, TimeRemaining) {
    Buff buff(Power(), 3, "Ayla", 50.0);
    EXPECT_FLOAT_EQ(buff.BuffTimeRemaining(false, 0, 60.0), 4.0f);
    // 59 + 5 is exactly the end time, which already counts as expired.
    EXPECT_FLOAT_EQ(buff.BuffTimeRemaining(true, 5, 59.0), 0.0f);
    EXPECT_FLOAT_EQ(buff.BuffTimeRemaining(true, 5, 55.0), 4.0f);
    EXPECT_FLOAT_EQ(buff.BuffTimeRemaining(false, 0, 70.0), 0.0f);
}

TEST(Buff, MissingOrNonBuffDefinitionIsAnError) {
    Buff buff;
    buff.hash = 7;
    EXPECT_THROW(buff.data(), std::out_of_range);
}

}  // namespace
