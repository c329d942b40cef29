/*
 * Runs both ends of the link in one process: refusal with no listener, a single listener per
 * folder, delivery in order, and the size limit.
 */
#include "platform/services/instance_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

TEST(InstanceLink, ASecondStartHandsItsLinkToTheClientOfTheSameFolder) {
    // The process id keeps test runs going on at the same time from sharing a socket name.
    const std::string folder = "/tmp/instance-link-" + std::to_string(getpid());
    EXPECT_FALSE(InstanceLink::HandOver(folder, "zun://login/a/b-c@d.e")) << "no client runs yet";
    InstanceLink running;
    ASSERT_TRUE(running.Listen(folder));
    InstanceLink second;
    EXPECT_FALSE(second.Listen(folder)) << "one client listens for a folder";
    EXPECT_FALSE(InstanceLink::HandOver(folder + "-other", "zun://x"));
    // Succeeds before any Poll, since the kernel holds the connection and its bytes until they are
    // accepted.
    ASSERT_TRUE(InstanceLink::HandOver(folder, "zun://login/a/b-c@d.e"));
    ASSERT_TRUE(InstanceLink::HandOver(folder, "zun://login/f/g-h@i.j"));
    std::vector<std::string> got;
    // Waits at most 200 x 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && got.size() < 2; ++i) {
        running.Poll([&](const std::string& l) { got.push_back(l); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"zun://login/a/b-c@d.e", "zun://login/f/g-h@i.j"}));
    EXPECT_FALSE(InstanceLink::HandOver(folder, std::string(InstanceLink::kMaxLink + 1, 'x')));
}

}  // namespace
