#include "foundation/utils.h"

#include <set>

#include <gtest/gtest.h>

#include "platform/engine/random.h"

namespace {

TEST(Utils, RandomIdentifiersAreLettersAToYAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = Utils::RandomIdenfier(7);
        ASSERT_EQ(id.size(), 7u);
        for (char c : id) EXPECT_TRUE(c >= 'A' && c <= 'Y') << id;
        seen.insert(id);
    }
    // Made back to back (the same clock tick): still different.
    EXPECT_EQ(seen.size(), 200u);
    Random::Seed(5);
    std::string a = Utils::RandomIdenfier(7);
    Random::Seed(5);
    EXPECT_EQ(Utils::RandomIdenfier(7), a);
}

TEST(Utils, PrettySeconds) {
    EXPECT_EQ(Utils::PrettySeconds(3725.5f), " 1h 2m 5.5s");
    EXPECT_EQ(Utils::PrettySeconds(90061.0f), "1d 1h 1m 1s");
    EXPECT_EQ(Utils::PrettySeconds(0.0f), "0s");
    EXPECT_EQ(Utils::PrettySeconds(0.05f), " 0.0s");
    EXPECT_EQ(Utils::PrettySeconds(60.0f), " 1m");
}

TEST(Utils, SmallHelpers) {
    EXPECT_EQ(Utils::Clamp(5, 10, 20), 10);
    EXPECT_EQ(Utils::Clamp(25, 10, 20), 20);
    EXPECT_EQ(Utils::Clamp(15, 10, 20), 15);
    EXPECT_EQ(Utils::ParseLastNoun("openAddElementPanel"), "Panel");
    EXPECT_EQ(Utils::ParseFirstNoun("openAddElementPanel"), "Add");
    EXPECT_EQ(Utils::ParseLastNoun("nocapitals"), "");
    EXPECT_TRUE(Utils::IsNullOrWhiteSpace(static_cast<const std::string*>(nullptr)));
    EXPECT_TRUE(Utils::IsNullOrWhiteSpace(" \t"));
    EXPECT_FALSE(Utils::IsNullOrWhiteSpace(" a "));
    EXPECT_EQ(Utils::ClientLocalPlayer(), nullptr);
    EXPECT_EQ(Utils::GetLineNumber(std::runtime_error("x")), -1);
}

TEST(Utils, Pbkdf2) {
    // PBKDF2-HMAC-SHA1("password", "salt", 10000, 20).
    EXPECT_EQ(Utils::PBKDF2Hash("password", "salt"), "A2C2646186828474B754591A547C18F132D88D74");
}

}  // namespace
