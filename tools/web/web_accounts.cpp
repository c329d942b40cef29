// The account paths of the stand-in. Replies are plain text; "BOM" marks replies that start with a
// byte-order mark. No failure text contains the success token of its path.
//
//   POST /registerFromGame.php  username, password, mail, phone
//                               BOM "ok" | "dont_use_special_characters" | "register_password_empty" |
//                               "register_incorrect_mail" | "register_incorrect_phone" |
//                               "username_already_exists"; the new account is unverified
//   POST /accountDeleteRequest.php  username, password (or token: a social account), reason
//                               BOM "{ok}" (the request waits in WEB_ACCOUNT_DELETIONS) | "password_wrong"
//   POST /verification/getPhoneNumber.php  username, password (or token)
//                               BOM the number given at registration, "" when none or not proved
//   POST /verification/sendSMS.php  username, numara, password (or token)
//                               "Succesfull" (the code goes to the log and /local/codes) |
//                               "invalid_phone_number" | "password_wrong" | "try_again_later" (one
//                               code a minute)
//   POST /verification/enterSMS.php  username, numara, code, password (or token)
//                               "succesfull" (the account is verified) | "wrong_code" (5 tries, 10 minutes)
//   POST /verification/getActivated.php  username   "1" verified | "0"
//   POST /new-login/socialLoginFromGame.php  platform, mail, secret
//                               BOM "{ok},account,token" | BOM "{noAccount}" | "invalid_secret" |
//                               "account_banned"
//   POST /new-login/socialRegisterFromGame.php  platform, mail, secret, username
//                               BOM "{ok},account,token" | BOM "{already_using}" | "invalid_secret" |
//                               "dont_use_special_characters"
//   GET  /local/signin          the development sign-in page (loopback only); POST platform, mail
//                               there answers with the deep link "zun://login/platform/secret-mail"
#include "tools/web/web_accounts.h"

#include <openssl/rand.h>

#include <ctime>
#include <regex>

#include "network_manager/network_manager_mmo.h"
#include "platform/engine/log.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "tools/web/web_reply.h"
#include "tools/web/web_service.h"

namespace WebStandIn {

namespace {

// Gives two characters for each byte, so RandomHex(16) is 32 characters long. The byte 0xAF
// becomes "af": its high half 10 picks 'a', its low half 15 picks 'f'.
std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // RAND_bytes reports success with 1 only. Going on after a failure would give a secret made of
    // zero bytes, so it throws.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned: where char is signed, one from 0x80 up would be negative and
    // index before the start of the table.
    for (unsigned char b : raw) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// A missing field and an empty one look the same to the callers, which test with empty().
std::string Field(const Call& c, const char* name) { return c.Field(name).value_or(""); }

// Only lower-case letters pass, so the name holds neither the "/" that separates the parts of the
// deep link nor any HTML character.
bool PlatformName(const std::string& p) { return std::regex_match(p, std::regex("[a-z]{1,20}")); }

std::string Today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // Times are kept in UTC. gmtime_r fills the caller's own tm, where gmtime would share one
    // buffer between threads.
    gmtime_r(&t, &tm);
    // The formatted time takes 19 characters and a terminator.
    char buf[24];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// An account's name as stored, when one exists under this name in any case.
std::optional<std::string> TakenName(const std::string& name) {
    // Names that differ only in case count as one: with "Wolf" stored, "wolf" is taken.
    sql::Rows rows = Database::ExecuteReader("SELECT name FROM accounts WHERE lower(name)=lower(@name)", {{"@name", name}});
    if (rows.empty()) return std::nullopt;
    return rows[0].at(0).AsText();
}

// The account and its bank, in the caller's transaction; verified 0 until the phone is.
void InsertAccount(const std::string& name, const std::string& passwordHash, const std::string& tokenHash) {
    // Each caller fills one hash and leaves the other empty: Register passes a password hash,
    // SocialRegister a token hash.
    Database::ExecuteNonQuery(
        "INSERT INTO accounts (name, password, socialToken, active) VALUES (@name, @password, @token, 0)",
        {{"@name", name}, {"@password", passwordHash}, {"@token", tokenHash}});
    Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@name, '0', 0)",
                              {{"@name", name}});
}

}  // namespace

// The length is tested first, which keeps long input away from the regular expression. The
// accepted characters include no quote, angle bracket or slash, which SignInPage relies on when it
// writes the address into its page and link.
bool PlainMail(const std::string& mail) {
    return mail.size() <= 100 && std::regex_match(mail, std::regex(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+)"));
}

// A plus sign and 8 to 15 digits are required: "+12345678" passes, "+1234567" and "12345678" do
// not.
bool PhoneNumber(const std::string& number) { return std::regex_match(number, std::regex(R"(\+[0-9]{8,15})")); }

// Returns false and leaves out untouched when the path is not one of these, so the caller can look
// elsewhere. The path must match exactly. The request method is not looked at here; SignInPage
// tests it for itself.
bool AccountDesk::Handle(const Call& c, Answer& out) {
    using Body = Answer (AccountDesk::*)(const Call&);
    static const std::map<std::string, Body> routes = {
        {"/registerFromGame.php", &AccountDesk::Register},
        {"/accountDeleteRequest.php", &AccountDesk::DeleteRequest},
        {"/verification/getPhoneNumber.php", &AccountDesk::PhoneNumber},
        {"/verification/sendSMS.php", &AccountDesk::SendSms},
        {"/verification/enterSMS.php", &AccountDesk::EnterSms},
        {"/verification/getActivated.php", &AccountDesk::Activated},
        {"/new-login/socialLoginFromGame.php", &AccountDesk::SocialLogin},
        {"/new-login/socialRegisterFromGame.php", &AccountDesk::SocialRegister},
        {"/local/signin", &AccountDesk::SignInPage},
    };
    auto it = routes.find(c.path);
    if (it == routes.end()) return false;
    out = (this->*(it->second))(c);
    return true;
}

// Common credential check of the account paths. When both a token and a password are sent, the
// token alone decides.
bool AccountDesk::Proves(const Call& c) {
    const std::string account = Field(c, "username"), password = Field(c, "password"), token = Field(c, "token");
    if (!NetworkManagerMMO::IsAllowedAccountName(account) || (password.empty() && token.empty())) return false;
    const double t = std::chrono::duration<double>(now_().time_since_epoch()).count();
    // The throttle comes before the database, so a blocked caller is refused even with the right
    // password and causes no lookup.
    if (!throttle_.Allowed(account, c.remoteAddress, t)) return false;
    // A social account has no password: whatever a client sends as one proves nothing.
    const bool ok = token.empty() ? Database::IsValidAccount(account, password)
                                  : Database::IsValidAccountSocialLogin(account, token);
    // Only a credential check that failed is reported to the throttle. Malformed names and calls
    // it has already refused do not add to the count.
    if (!ok) throttle_.Failed(account, c.remoteAddress, t);
    return ok;
}

Answer AccountDesk::Register(const Call& c) {
    const std::string name = Field(c, "username"), password = Field(c, "password"), mail = Field(c, "mail"),
                      phone = Field(c, "phone");
    // The map servers' rule, so that every account made here can play.
    if (!NetworkManagerMMO::IsAllowedAccountName(name)) return Reply::Text("dont_use_special_characters");
    // The first check that fails decides the reply, so their order is part of what the client
    // sees.
    if (password.empty()) return Reply::Text("register_password_empty");
    if (!PlainMail(mail)) return Reply::Text("register_incorrect_mail");
    // The qualifier is needed: inside the class the plain name finds the member PhoneNumber, which
    // takes a Call. An empty phone is accepted, since the number can be proved later through
    // SendSms and EnterSms.
    if (!phone.empty() && !WebStandIn::PhoneNumber(phone)) return Reply::Text("register_incorrect_phone");
    // Hashed before the transaction opens, so that this work does not prolong it.
    const std::string hash = Database::HashSecret(password);
    // The transaction lives inside the try block and has ended before the handler runs. TakenName
    // there therefore sees what others committed, not the row this call tried to insert.
    try {
        sql::Transaction t(Database::Connection());
        if (TakenName(name)) return Reply::Text("username_already_exists");
        InsertAccount(name, hash, "");
        Database::ExecuteNonQuery("INSERT INTO WEB_ACCOUNT_CONTACTS (account, mail, phone) VALUES (@a, @m, @p)",
                                  {{"@a", name}, {"@m", mail}, {"@p", phone}});
        t.Commit();
    } catch (const std::exception& e) {
        // Two registrations of one name at once: the other one took it.
        if (TakenName(name)) return Reply::Text("username_already_exists");
        // The name is still free, so the failure had another cause and goes on to the caller.
        throw;
    }
    Log::Info("account " + name + " registered from the game");
    return Reply::WithBom("ok");
}

Answer AccountDesk::DeleteRequest(const Call& c) {
    if (!Proves(c)) return Reply::Text("password_wrong");
    const std::string account = Field(c, "username");
    std::string reason = Field(c, "reason");
    // Longer reasons are cut to 500 bytes, not refused.
    if (reason.size() > 500) reason.resize(500);
    // A repeated request keeps the first reason and date and is still answered with "{ok}".
    Database::ExecuteNonQuery(
        "INSERT INTO WEB_ACCOUNT_DELETIONS (account, reason, requested) VALUES (@a, @r, @t) ON CONFLICT (account) DO NOTHING",
        {{"@a", account}, {"@r", reason}, {"@t", Today()}});
    Log::Info("deletion of account " + account + " requested: " + Log::Quote(reason, 200));
    return Reply::WithBom("{ok}");
}

Answer AccountDesk::PhoneNumber(const Call& c) {
    // Failed credentials get the same empty reply as an account without a number, so the reply
    // does not tell the two apart.
    if (!Proves(c)) return Reply::WithBom("");
    sql::Rows rows = Database::ExecuteReader("SELECT phone FROM WEB_ACCOUNT_CONTACTS WHERE account=@a",
                                             {{"@a", Field(c, "username")}});
    return Reply::WithBom(rows.empty() ? "" : rows[0].at(0).AsText());
}

Answer AccountDesk::SendSms(const Call& c) {
    const std::string account = Field(c, "username"), number = Field(c, "numara");
    if (!WebStandIn::PhoneNumber(number)) return Reply::Text("invalid_phone_number");
    if (!Proves(c)) return Reply::Text("password_wrong");
    const Clock::time_point t = now_();
    // The gap is counted per account, whatever number is given. With a gap of one minute and a
    // code sent at 12:00:00, a request at 12:00:59 is refused and one at 12:01:00 is accepted.
    auto it = sms_.find(account);
    if (it != sms_.end() && t < it->second.sent + kSmsGap) return Reply::Text("try_again_later");
    unsigned char b[4];
    if (RAND_bytes(b, sizeof b) != 1) return Reply::Text("try_again_later");
    // Each shifted byte is widened to 32 unsigned bits first, because a byte shifted by 24 as a
    // plain int could overflow it. The bytes 0, 0, 1, 2 give 258.
    const std::uint32_t n = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    // The result lies between 100000 and 999999, so a code has six digits and no leading zero. 258
    // becomes 100258.
    const std::string code = std::to_string(100000 + n % 900000);
    // Replaces an earlier entry of the account: the old code stops working and the count of tries
    // starts again at 0.
    sms_[account] = Sms{number, code, t, t + kCodeLifetime, 0};
    // No SMS service is reached: the operator reads the code here or on /local/codes.
    Log::Info("SMS code for " + account + " (" + number + "): " + code);
    return Reply::Text("Succesfull");
}

Answer AccountDesk::EnterSms(const Call& c) {
    const std::string account = Field(c, "username"), number = Field(c, "numara"), code = Field(c, "code");
    auto it = sms_.find(account);
    // The number must be the one the code was sent to, so one number cannot be verified with the
    // code of another. These refusals do not count as tries.
    if (it == sms_.end() || now_() >= it->second.expires || it->second.number != number) return Reply::Text("wrong_code");
    if (!Proves(c)) return Reply::Text("password_wrong");
    if (!SameSecret(code, it->second.code)) {
        // With five tries, the fifth wrong code removes the entry. After that even the right code
        // is answered with "wrong_code" until a new one is sent.
        if (++it->second.tries >= kCodeTries) sms_.erase(it);
        return Reply::Text("wrong_code");
    }
    // A code works once. It is removed before the database is written, so if the write fails a new
    // code has to be requested.
    sms_.erase(it);
    // The verified flag and the proved number are stored together or not at all.
    sql::Transaction t(Database::Connection());
    Database::ExecuteNonQuery("UPDATE accounts SET active=1 WHERE name=@a", {{"@a", account}});
    // The proved number replaces the one given at registration. An account without a contact row
    // gets one through the INSERT.
    if (Database::Connection().ExecuteNonQuery("UPDATE WEB_ACCOUNT_CONTACTS SET phone=@p WHERE account=@a",
                                               {{"@p", number}, {"@a", account}}) != 1)
        Database::ExecuteNonQuery("INSERT INTO WEB_ACCOUNT_CONTACTS (account, phone) VALUES (@a, @p)",
                                  {{"@a", account}, {"@p", number}});
    t.Commit();
    Log::Info("account " + account + " verified its phone");
    return Reply::Text("succesfull");
}

Answer AccountDesk::Activated(const Call& c) {
    // Answers on the name alone, without Proves.
    return Reply::Text(Database::IsPlayerActive(Field(c, "username")) ? "1" : "0");
}

// The secret counts only with the platform and mail it was issued for. It is not used up here: the
// callers erase it on success. That lets a client which got "{noAccount}" from SocialLogin go on
// to SocialRegister with the same secret.
bool AccountDesk::SignInValid(const Call& c) {
    auto it = signIns_.find(Field(c, "secret"));
    if (it == signIns_.end()) return false;
    if (now_() >= it->second.expires) {
        signIns_.erase(it);
        return false;
    }
    return it->second.platform == Field(c, "platform") && it->second.mail == Field(c, "mail");
}

// Each login through SocialLogin gets a fresh token of 32 hex digits. The plain token is returned
// for the reply.
std::string AccountDesk::IssueToken(const std::string& account) {
    const std::string token = RandomHex(16);
    Database::ChangePassToken(account, token);
    return token;
}

Answer AccountDesk::SocialLogin(const Call& c) {
    if (!SignInValid(c)) return Reply::Text("invalid_secret");
    sql::Rows rows = Database::ExecuteReader("SELECT account FROM WEB_SOCIAL_LOGINS WHERE platform=@p AND mail=@m",
                                             {{"@p", Field(c, "platform")}, {"@m", Field(c, "mail")}});
    if (rows.empty()) return Reply::WithBom("{noAccount}");
    const std::string account = rows[0].at(0).AsText();
    // The ban is tested before the secret is used up and before a token is issued, so a banned
    // account gets no new one.
    if (Database::ExecuteScalar("SELECT banned FROM accounts WHERE name=@a", {{"@a", account}})->AsInt32() == 1)
        return Reply::Text("account_banned");
    signIns_.erase(Field(c, "secret"));
    Log::Info("social login of " + account);
    return Reply::WithBom("{ok}," + account + "," + IssueToken(account));
}

// Makes an account for a platform identity and logs it in with the same reply. The identity is the
// pair of platform and mail, so the same mail on two platforms can belong to two accounts.
Answer AccountDesk::SocialRegister(const Call& c) {
    if (!SignInValid(c)) return Reply::Text("invalid_secret");
    const std::string name = Field(c, "username"), platform = Field(c, "platform"), mail = Field(c, "mail");
    if (!NetworkManagerMMO::IsAllowedAccountName(name)) return Reply::Text("dont_use_special_characters");
    sql::Rows known = Database::ExecuteReader("SELECT account FROM WEB_SOCIAL_LOGINS WHERE platform=@p AND mail=@m",
                                              {{"@p", platform}, {"@m", mail}});
    // This identity has its account already: that one is logged in.
    if (!known.empty()) return SocialLogin(c);
    // The client gets the plain token, and the insert below stores only its hash.
    const std::string token = RandomHex(16);
    const std::string hash = Database::HashSecret(token);
    // The account, its bank, the link to the identity and the contact row are written in one
    // transaction, so a failure cannot leave an account that its owner has no way to log in to.
    try {
        sql::Transaction t(Database::Connection());
        // A taken name is refused and not linked, so a sign-in cannot attach itself to an existing
        // account.
        if (TakenName(name)) return Reply::WithBom("{already_using}");
        InsertAccount(name, "", hash);
        Database::ExecuteNonQuery("INSERT INTO WEB_SOCIAL_LOGINS (platform, mail, account) VALUES (@p, @m, @a)",
                                  {{"@p", platform}, {"@m", mail}, {"@a", name}});
        Database::ExecuteNonQuery("INSERT INTO WEB_ACCOUNT_CONTACTS (account, mail) VALUES (@a, @m)",
                                  {{"@a", name}, {"@m", mail}});
        t.Commit();
    } catch (const std::exception&) {
        // As in Register, the name may have been taken between the check and the insert. Any other
        // failure is passed on.
        if (TakenName(name)) return Reply::WithBom("{already_using}");
        throw;
    }
    // Erased only after the commit, so after a taken name or a database error the player can try
    // again with the same sign-in.
    signIns_.erase(Field(c, "secret"));
    Log::Info("account " + name + " registered through a " + platform + " sign-in");
    return Reply::WithBom("{ok}," + name + "," + token);
}

Answer AccountDesk::SignInPage(const Call& c) {
    // Comes before everything else, so it covers both the form and the issuing of secrets.
    if (!Loopback(c.remoteAddress)) return Reply::Status(403, "forbidden");
    const std::string platform = Field(c, "platform"), mail = Field(c, "mail");
    if (c.method != "POST") {
        return Answer{200,
                      "<!doctype html><title>Sign in</title><h1>Development sign-in</h1>"
                      "<p>No social platform is reached: the link below opens the game as the platform would.</p>"
                      "<form method=post action=/local/signin><select name=platform><option>google<option>apple"
                      "<option>facebook</select> <input name=mail placeholder=mail> <button>Sign in</button></form>",
                      "text/html; charset=utf-8"};
    }
    // Both values are checked before they are written into the link and the page, which use them
    // without escaping.
    if (!PlatformName(platform) || !PlainMail(mail)) return Reply::Status(400, "bad_request");
    const Clock::time_point t = now_();
    // SignInValid removes an expired entry only when its secret is presented, so abandoned
    // sign-ins are cleared here, whenever a new one is made.
    std::erase_if(signIns_, [&](const auto& s) { return t >= s.second.expires; });
    // The secret is 24 hex digits without a "-", so the first "-" after it marks where the mail
    // begins, even when the mail contains one itself.
    const std::string secret = RandomHex(12);
    signIns_[secret] = SignIn{platform, mail, t + kSignInLifetime};
    const std::string link = "zun://login/" + platform + "/" + secret + "-" + mail;
    Log::Info("development sign-in of " + mail + " on " + platform + ": " + link);
    return Answer{200,
                  "<!doctype html><title>Signed in</title><p>Signed in as " + mail + ".</p><p><a id=link href=\"" +
                      link + "\">" + link + "</a></p>",
                  "text/html; charset=utf-8"};
}

// Lists the codes that can still be entered, one line for each account. Expired entries are
// skipped but stay in sms_, as the method is const. The result is empty when no code is waiting.
std::string AccountDesk::PendingCodes() const {
    std::string page;
    const Clock::time_point t = now_();
    for (const auto& [account, s] : sms_)
        if (t < s.expires) page += account + " (SMS to " + s.number + "): " + s.code + "\n";
    return page;
}

}  // namespace WebStandIn
