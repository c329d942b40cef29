#pragma once
// The account paths of the web service stand-in: registration from the game, deletion requests,
// the phone verification and the social sign-in with its development page. No mail or SMS is
// sent: codes go to the log and to the loopback page "/local/codes".
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "network_manager/credential_check.h"

namespace WebStandIn {

struct Call;
struct Answer;

class AccountDesk {
public:
    using Clock = std::chrono::steady_clock;
    explicit AccountDesk(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

    // Answers the desk's paths into `out`; false for any other path.
    bool Handle(const Call& c, Answer& out);
    // The SMS codes still valid, one line each, for the local page.
    std::string PendingCodes() const;

    static constexpr auto kSmsGap = std::chrono::seconds(60);
    static constexpr auto kCodeLifetime = std::chrono::minutes(10);
    static constexpr auto kSignInLifetime = std::chrono::minutes(10);
    static constexpr int kCodeTries = 5;

private:
    Answer Register(const Call& c);
    Answer DeleteRequest(const Call& c);
    Answer PhoneNumber(const Call& c);
    Answer SendSms(const Call& c);
    Answer EnterSms(const Call& c);
    Answer Activated(const Call& c);
    Answer SocialLogin(const Call& c);
    Answer SocialRegister(const Call& c);
    Answer SignInPage(const Call& c);

    // The caller proves the account: a social account by its token, any other by its password.
    bool Proves(const Call& c);
    // The issued sign-in secret of the call's platform and mail, unexpired.
    bool SignInValid(const Call& c);
    // A new login token for the account: its hash is stored, the token answered once.
    std::string IssueToken(const std::string& account);

    std::function<Clock::time_point()> now_;
    LoginThrottle throttle_;
    struct SignIn {
        std::string platform, mail;
        Clock::time_point expires;
    };
    std::map<std::string, SignIn> signIns_;  // by secret
    struct Sms {
        std::string number, code;
        Clock::time_point sent, expires;
        int tries = 0;
    };
    std::map<std::string, Sms> sms_;  // by account
};

// Mail addresses the desk keeps: letters, digits and "._%+-", one "@", at most 100 bytes.
bool PlainMail(const std::string& mail);
// "+" and 8 to 15 digits.
bool PhoneNumber(const std::string& number);

}  // namespace WebStandIn
