/*
 * Drives the web service's request handlers with hand-built calls instead of a socket, against a
 * test database and a temporary data folder. Post turns each answer into one comparable string,
 * and SignIn reads the secret of a fresh sign-in out of the development page. Accounts, codes,
 * secrets and the clock last for the whole of a test, so the order of the posts is part of what is
 * checked: a refused call has to leave things so that the next one still works. Time moves only
 * when a test changes clock_.
 */
#include "tools/web/web_accounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "server/db/db_test_fixture.h"
#include "tools/web/web_service.h"

namespace {

using WebStandIn::Answer;
using WebStandIn::Call;

const std::string kBom = "\xEF\xBB\xBF";

// The desk's answers without a socket; the clock is the test's.
class AccountDeskTest : public DbTest {
protected:
    // The base fixture may skip the test; then no handlers are built and the body must not run.
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("web-accounts-" + std::to_string(getpid()));
        WebStandIn::Options o;
        o.dataFolder = folder_;
        handlers_ = std::make_unique<WebStandIn::Handlers>(o, WebStandIn::DefaultData());
        // The lambda reads clock_ at each call, so a test moves the service's time by adding to
        // the member.
        handlers_->now = [this] { return clock_; };
    }
    // The handlers go before the folder they were given. After a skipped SetUp the pointer is null
    // and the path empty; the error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        handlers_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        DbTest::TearDown();
    }
    // A 200 gives the bare body, any other status is put in front of it, as in "400 bad_request".
    // A leading byte-order mark is cut, so expectations need not say which paths send one. The
    // caller is always loopback, which the local pages require.
    std::string Post(const std::string& path, std::map<std::string, std::string> fields, const char* method = "POST") {
        Call c;
        c.method = method;
        c.path = path;
        c.fields = std::move(fields);
        c.remoteAddress = "127.0.0.1";
        Answer a = handlers_->Handle(c);
        std::string body = a.body;
        if (body.rfind(kBom, 0) == 0) body = body.substr(kBom.size());
        return a.status == 200 ? body : std::to_string(a.status) + " " + body;
    }
    // A sign-in on the development page: the deep link's platform, secret and mail.
    std::map<std::string, std::string> SignIn(const std::string& mail) {
        // The page stays in a named string because the match points into it. The secret is hex
        // digits only, so the first hyphen ends it and a mail that has hyphens itself is still
        // taken whole. Without a match the test fails and the secret and mail come back empty.
        const std::string page = Post("/local/signin", {{"platform", "google"}, {"mail", mail}});
        std::smatch m;
        EXPECT_TRUE(std::regex_search(page, m, std::regex("zun://login/google/([0-9a-f]+)-([^\"<]+)"))) << page;
        return {{"platform", "google"}, {"secret", m[1].str()}, {"mail", m[2].str()}};
    }

    std::filesystem::path folder_;
    std::unique_ptr<WebStandIn::Handlers> handlers_;
    WebStandIn::Handlers::Clock::time_point clock_ = WebStandIn::Handlers::Clock::now();
};

TEST_P(AccountDeskTest, RegistrationKeepsTheMapServersNameRuleAndAnswersOkExactly) {
    // The rows run in order on one database. Three refused rows use "newbie" before the accepted
    // one; had any of them created the account, that row would answer "username_already_exists".
    // "TEST" and "Newbie" differ only in case from accounts that exist by then.
    struct Case {
        std::string name, password, mail, phone, reply;
    } cases[] = {
        {"bad name", "pw1", "a@b.c", "", "dont_use_special_characters"},
        {"seventeen_letters", "pw1", "a@b.c", "", "dont_use_special_characters"},
        {"newbie", "", "a@b.c", "", "register_password_empty"},
        {"newbie", "pw1", "no-at-sign", "", "register_incorrect_mail"},
        {"newbie", "pw1", "a@b.c", "905550001122", "register_incorrect_phone"},
        {"TEST", "pw1", "a@b.c", "", "username_already_exists"},
        {"newbie", "pw1", "new-bie@b.c", "+905550001122", "ok"},
        {"Newbie", "pw2", "a@b.c", "", "username_already_exists"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Post("/registerFromGame.php",
                       {{"username", c.name}, {"password", c.password}, {"mail", c.mail}, {"phone", c.phone}}),
                  c.reply)
            << c.name;
    // The last row came with "pw2"; the first password must still be the valid one.
    EXPECT_TRUE(Database::IsValidAccount("newbie", "pw1"));
    EXPECT_FALSE(Database::IsPlayerActive("newbie")) << "a new account is not verified";
    EXPECT_EQ(Count("SELECT count(*) FROM USER_BANK WHERE account='newbie'"), 1);
    // The number given at registration comes back only with the account's password; a wrong
    // password gets an empty text, not an error word.
    EXPECT_EQ(Post("/verification/getPhoneNumber.php", {{"username", "newbie"}, {"password", "pw1"}}), "+905550001122");
    EXPECT_EQ(Post("/verification/getPhoneNumber.php", {{"username", "newbie"}, {"password", "pw2"}}), "");
}

TEST_P(AccountDeskTest, SocialSignInRegistersOnceAndTheAccountProvesItselfOnlyWithItsToken) {
    std::map<std::string, std::string> link = SignIn("zey-nep@example.org");
    EXPECT_EQ(link["mail"], "zey-nep@example.org");
    // Values in the second map replace those of the first, so one field of a good link can be
    // spoiled at a time.
    auto with = [](std::map<std::string, std::string> f, std::map<std::string, std::string> more) {
        for (auto& [k, v] : more) f[k] = v;
        return f;
    };
    // Neither a wrong secret nor a wrong mail uses up the real one: the unchanged link is still
    // accepted below.
    EXPECT_EQ(Post("/new-login/socialLoginFromGame.php", with(link, {{"secret", "0badc0de"}})), "invalid_secret");
    EXPECT_EQ(Post("/new-login/socialLoginFromGame.php", with(link, {{"mail", "other@example.org"}})), "invalid_secret");
    EXPECT_EQ(Post("/new-login/socialLoginFromGame.php", link), "{noAccount}");
    // A taken name leaves the secret usable too, so the player can try another name with the same
    // sign-in.
    EXPECT_EQ(Post("/new-login/socialRegisterFromGame.php", with(link, {{"username", "test"}})), "{already_using}");
    const std::string reply = Post("/new-login/socialRegisterFromGame.php", with(link, {{"username", "zeynep"}}));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(reply, m, std::regex(R"(\{ok\},zeynep,([0-9a-f]{32}))"))) << reply;
    const std::string token = m[1].str();
    // The secret is spent; a new sign-in logs the same account in with a new token.
    EXPECT_EQ(Post("/new-login/socialLoginFromGame.php", link), "invalid_secret");
    const std::string again = Post("/new-login/socialLoginFromGame.php", SignIn("zey-nep@example.org"));
    ASSERT_EQ(again.rfind("{ok},zeynep,", 0), 0u) << again;
    // "{ok},zeynep," is 4 + 1 + 6 + 1 = 12 characters; the rest is the token.
    const std::string newToken = again.substr(12);
    // Signing in again replaces the token, so the one from the registration no longer logs in.
    EXPECT_EQ(Post("/new-login/loginWithToken.php", {{"username", "zeynep"}, {"token", token}}), "invalid_token");
    EXPECT_EQ(Post("/new-login/loginWithToken.php", {{"username", "zeynep"}, {"token", newToken}}), "{ok}");
    // No password stands for the account, the client's placeholder least of all.
    for (const char* password : {"social-login", "", "pw"})
        EXPECT_EQ(Post("/accountDeleteRequest.php", {{"username", "zeynep"}, {"password", password}, {"reason", "r"}}),
                  "password_wrong")
            << password;
    // The same placeholder password was refused above; the token is what makes the difference.
    EXPECT_EQ(Post("/accountDeleteRequest.php",
                   {{"username", "zeynep"}, {"password", "social-login"}, {"token", newToken}, {"reason", "bye"}}),
              "{ok}");
    EXPECT_EQ(Count("SELECT count(*) FROM WEB_ACCOUNT_DELETIONS WHERE account='zeynep' AND reason='bye'"), 1);
}

TEST_P(AccountDeskTest, SignInPageIsLocalAndTakesOnlyPlainMailAndPlatforms) {
    // Built by hand because Post can only call from loopback.
    Call c;
    c.method = "GET";
    c.path = "/local/signin";
    c.remoteAddress = "10.0.0.2";
    EXPECT_EQ(handlers_->Handle(c).status, 403);
    EXPECT_NE(Post("/local/signin", {}, "GET").find("<form"), std::string::npos);
    // Each pair breaks one rule: markup in the mail, a slash in the mail, a space in the platform
    // with a good mail, and a mail without "@".
    for (const auto& [platform, mail] : std::vector<std::pair<std::string, std::string>>{
             {"google", "<script>@x.y"}, {"google", "a/b@c.d"}, {"Goo gle", "a@b.c"}, {"google", "no-at"}})
        EXPECT_EQ(Post("/local/signin", {{"platform", platform}, {"mail", mail}}), "400 bad_request") << mail;
}

TEST_P(AccountDeskTest, SmsIsPacedShownLocallyAndVerifiesTheAccountWithTheRightCode) {
    // Starts the account unverified, so that the change from "0" to "1" below comes from the code.
    Sql("UPDATE accounts SET active=0 WHERE name='test'");
    const std::map<std::string, std::string> me{{"username", "test"}, {"password", "test"}};
    // insert keeps keys that are already there, so a field passed by the test wins over the same
    // one in me.
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(me.begin(), me.end());
        return more;
    };
    EXPECT_EQ(Post("/verification/getActivated.php", {{"username", "test"}}), "0");
    EXPECT_EQ(Post("/verification/sendSMS.php", with({{"numara", "5550001122"}})), "invalid_phone_number");
    // A refused password must not start the waiting time: the next request comes at the same clock
    // value and succeeds.
    EXPECT_EQ(Post("/verification/sendSMS.php", {{"username", "test"}, {"password", "x"}, {"numara", "+905550001122"}}),
              "password_wrong");
    EXPECT_EQ(Post("/verification/sendSMS.php", with({{"numara", "+905550001122"}})), "Succesfull");
    EXPECT_EQ(Post("/verification/sendSMS.php", with({{"numara", "+905550001122"}})), "try_again_later");
    std::smatch m;
    const std::string page = Post("/local/codes", {}, "GET");
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(test \(SMS to \+905550001122\): (\d{6}))"))) << page;
    // Picks a wrong code that cannot equal the random one by chance.
    const std::string code = m[1].str(), wrong = code == "111111" ? "222222" : "111111";
    EXPECT_EQ(Post("/verification/enterSMS.php", with({{"numara", "+905550009999"}, {"code", code}})), "wrong_code")
        << "another number";
    EXPECT_EQ(Post("/verification/enterSMS.php", with({{"numara", "+905550001122"}, {"code", wrong}})), "wrong_code");
    EXPECT_EQ(Post("/verification/enterSMS.php", with({{"numara", "+905550001122"}, {"code", code}})), "succesfull");
    EXPECT_EQ(Post("/verification/getActivated.php", {{"username", "test"}}), "1");
    EXPECT_EQ(Post("/verification/enterSMS.php", with({{"numara", "+905550001122"}, {"code", code}})), "wrong_code")
        << "a code counts once";
    // A minute later a new code may be sent; five wrong tries spend it.
    clock_ += WebStandIn::AccountDesk::kSmsGap;
    // The clock moved by exactly kSmsGap, so this also fixes the boundary: 60 seconds are enough.
    EXPECT_EQ(Post("/verification/sendSMS.php", with({{"numara", "+905550001122"}})), "Succesfull");
    for (int i = 0; i < WebStandIn::AccountDesk::kCodeTries; ++i)
        Post("/verification/enterSMS.php", with({{"numara", "+905550001122"}, {"code", "x"}}));
    EXPECT_EQ(Post("/local/codes", {}, "GET").find("SMS to"), std::string::npos);
}

// TEST_P bodies run only for an instantiated suite, so this name has to follow the fixture's.
DB_DRIVERS(AccountDeskTest);

}  // namespace
