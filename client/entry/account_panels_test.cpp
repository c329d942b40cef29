// The small rules of the account panels and the launcher's news that no web double is needed for.
#include <gtest/gtest.h>

#include "client/entry/account_panels.h"
#include "client/entry/client_start.h"
#include "client/entry/launcher_news.h"
#include "platform/services/services.h"

namespace {

// The rows with ok false also expect three empty strings, so a refused link must leave a fresh
// DeepLink empty. In the second row the first hyphen ends the secret and the mail keeps its own
// hyphens, which means a secret cannot contain one.
TEST(DeepLink, SplitsAtTheFirstSeparatorsAndIgnoresLinksWithAnEmptyPart) {
    struct Case {
        const char* url;
        bool ok;
        const char* platform;
        const char* secret;
        const char* mail;
    } cases[] = {
        {"zun://login/google/abc123-ayse@example.org", true, "google", "abc123", "ayse@example.org"},
        {"zun://login/google/abc123-ay-se@ex-ample.org", true, "google", "abc123", "ay-se@ex-ample.org"},
        {"zun://login//abc123-ayse@example.org", false, "", "", ""},
        {"zun://login/google/-ayse@example.org", false, "", "", ""},
        {"zun://login/google/abc123-", false, "", "", ""},
        {"zun://login/google/abc123", false, "", "", ""},
        {"zun://login/google", false, "", "", ""},
        {"https://login/google/abc-a@b.c", false, "", "", ""},
    };
    for (const Case& c : cases) {
        Account::DeepLink l;
        ASSERT_EQ(Account::ParseDeepLink(c.url, l), c.ok) << c.url;
        EXPECT_EQ(l.platform, c.platform) << c.url;
        EXPECT_EQ(l.secret, c.secret) << c.url;
        EXPECT_EQ(l.mail, c.mail) << c.url;
    }
}

TEST(DeepLink, IsTakenOutOfTheArguments) {
    std::vector<std::string> args{"game", "-nographics", "zun://login/a/b-c@d.e", "-webHost", "h"};
    EXPECT_EQ(ClientStart::TakeDeepLink(args), "zun://login/a/b-c@d.e");
    EXPECT_EQ(args, (std::vector<std::string>{"game", "-nographics", "-webHost", "h"}));
    // The first call has already removed the link, so the second must give a result that tests as
    // false.
    EXPECT_FALSE(ClientStart::TakeDeepLink(args));
}

TEST(LauncherNews, NoticeKeepsItsSlashesAndOnlyWebLinksOpen) {
    // Two fields are dropped and the rest is kept whole: "notice" and "28.12" go, and the slash
    // before "open" stays part of the text.
    EXPECT_EQ(StartNotice2::NoticeOf("notice/28.12/back at 07:00/open"), "back at 07:00/open");
    EXPECT_EQ(StartNotice2::NoticeOf("no fields"), "");
    Services::ResetForTests();
    // The upper-case scheme and the empty string are expected to be refused like the foreign
    // schemes.
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "zun://login/x/y-z", "HTTPS://x", ""})
        EXPECT_FALSE(LauncherLinks::Open(url)) << url;
    EXPECT_TRUE(LauncherLinks::Open("https://example.org/a"));
    EXPECT_TRUE(LauncherLinks::Open("http://example.org/b"));
    // Exactly two entries, in call order: a refused address must not reach the device service
    // either.
    EXPECT_EQ(Services::LocalDeviceService()->openedUrls,
              (std::vector<std::string>{"https://example.org/a", "http://example.org/b"}));
}

}  // namespace
