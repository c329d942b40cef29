/*
 * Drives the client's account screens: social sign-in through deep links, registration, account
 * deletion, the suspended screen and phone verification. The form panels resolve their scene
 * objects from settings, send their fields to the web service on a click and switch panels by the
 * answer. They share the stored login: SocialLogin::Success writes it, Account::Proof adds it to
 * deletion and verification requests, and an accepted deletion wipes it. RegisterAccountComponents
 * makes the components known by name and connects the chat to the verification dialog.
 */
#include "client/entry/account_panels.h"

#include "chat/chat_hooks.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/widgets.h"

// ---------------------------------------------------------------- the stored account

namespace {
// The last link handled: the one the app was opened through counts once per process.
std::string& HandledLink() {
    static std::string link;
    return link;
}
}  // namespace

namespace Account {

bool IsSocial() { return Prefs::GetInt("loginWithSocial") == 1; }

// The fields that identify the stored account in a request. For a social login the password is
// only the placeholder written by Success, so the token goes along as a third field.
std::vector<ClientWeb::Field> Proof() {
    std::vector<ClientWeb::Field> f{{"username", EncryptedPrefs::GetString("username")},
                                    {"password", EncryptedPrefs::GetString("pw")}};
    if (IsSocial()) f.emplace_back("token", EncryptedPrefs::GetString("socialLogintoken"));
    return f;
}

bool ConfirmedBy(const std::string& typed) {
    const std::string expected = IsSocial() ? EncryptedPrefs::GetString("username") : EncryptedPrefs::GetString("pw");
    // An empty stored value confirms nothing; otherwise an empty input would match an account that
    // is not there.
    return !expected.empty() && typed == expected;
}

// Splits what follows the scheme into platform, secret and mail. Example: "p/s1-me-too" gives "p",
// "s1" and "me-too". The result is written only when all three parts are present, so on false the
// caller's value is unchanged.
bool ParseDeepLink(const std::string& url, DeepLink& out) {
    static const std::string scheme = "zun://login/";
    if (url.rfind(scheme, 0) != 0) return false;
    const std::string rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    // The secret holds no "-": the first one ends it, and the mail keeps any of its own.
    const std::string tail = rest.substr(slash + 1);
    const std::size_t dash = tail.find('-');
    if (dash == std::string::npos) return false;
    DeepLink l{rest.substr(0, slash), tail.substr(0, dash), tail.substr(dash + 1)};
    if (l.platform.empty() || l.secret.empty() || l.mail.empty()) return false;
    out = l;
    return true;
}

}  // namespace Account

// ---------------------------------------------------------------- social sign-in

SocialLogin::SocialLogin(const nlohmann::json& j)
    : placeholderPassword(j.value("placeholderPassword", std::string("social-login"))), settings_(j) {}

SocialLogin::~SocialLogin() {
    // The listener captures this, so it has to be removed before the object is gone.
    if (listener_) Services::DeviceService().RemoveDeepLinkListener(listener_);
}

void SocialLogin::Start() {
    username = EntryRef(*this, settings_, "username");
    login = EntryRef(*this, settings_, "login");
    regions = EntryRef(*this, settings_, "regions");
    registerWithSocial = EntryRef(*this, settings_, "registerWithSocial");
    loggingIn = EntryRef(*this, settings_, "loggingIn");
    logoutSocial = EntryRef(*this, settings_, "logoutSocial");
    hata = EntryRef(*this, settings_, "hata");
    hataTxt = EntryRef(*this, settings_, "hataTxt");
    OnClick(EntryRef(*this, settings_, "registerButton"), [this] { RegisterAsSocial(); });
    // A new link replaces a stored social login, so links are listened for in either case.
    listener_ = Services::DeviceService().AddDeepLinkListener([this](const std::string& url) { onDeepLinkActivated(url); });
    const std::string launch = Services::DeviceService().LaunchUrl();
    // A new launch link goes before the stored token. When this scene is loaded again and the same
    // link is still reported, HandledLink holds it back and the stored social login is used
    // instead.
    if (!launch.empty() && launch != HandledLink()) {
        pendingLink_ = launch;
    } else if (Account::IsSocial()) {
        tokenLoginPending_ = true;
    }
}

bool SocialLogin::LoginShown() const { return login && login->activeInHierarchy(); }

// The launcher checks the build first: a login waits until its panel is open.
void SocialLogin::Update() {
    if (!LoginShown()) return;
    if (!pendingLink_.empty()) {
        std::string link;
        // Taken out before the call, because onDeepLinkActivated may put a link back if the panel
        // is hidden again; clearing afterwards would lose it.
        std::swap(link, pendingLink_);
        // The link replaces the stored login, so the two never run side by side from here.
        tokenLoginPending_ = false;
        onDeepLinkActivated(link);
    } else if (tokenLoginPending_) {
        // Cleared before the request: Update runs each frame and would otherwise send it again and
        // again.
        tokenLoginPending_ = false;
        TokenLogin();
    }
}

void SocialLogin::TokenLogin() {
    SetActive(loggingIn, true);
    ClientWeb::Call(*this, "/new-login/loginWithToken.php",
                    {{"username", EncryptedPrefs::GetString("username")},
                     {"token", EncryptedPrefs::GetString("socialLogintoken")},
                     {"platform", Prefs::GetString("loginWithSocialPlatform")}},
                    [this](const ClientWeb::Reply& r) {
                        // The overlay never stays over a login that cannot finish.
                        SetActive(loggingIn, false);
                        // The login panel stays open after a failed request, and since the pending
                        // flag is already cleared, the token is not tried again by itself.
                        if (r.failed) {
                            Log::Error(r.error);
                            return;
                        }
                        const std::string reply = ClientWeb::Clean(r.text);
                        // The token was accepted, so the next step is choosing a region. Any other
                        // reply is shown as an error, and the login panel stays open for another
                        // way in.
                        if (reply == "{ok}") {
                            SetActive(logoutSocial, true);
                            SetActive(regions, true);
                            SetActive(login, false);
                        } else {
                            SetActive(hata, true);
                            SetText(hataTxt, Dil::Get(reply, reply));
                        }
                    });
}

void SocialLogin::onDeepLinkActivated(const std::string& url) {
    // Links can arrive while the login panel is hidden. The latest one is kept, replacing an
    // earlier one, and Update passes it back here once the panel shows.
    if (!LoginShown()) {
        pendingLink_ = url;
        return;
    }
    // Noted before parsing, so a malformed launch link is not taken up again when the scene is
    // next loaded.
    HandledLink() = url;
    Account::DeepLink l;
    if (!Account::ParseDeepLink(url, l)) {
        Log::Warning("deep link ignored: " + Log::Quote(url, 200));
        return;
    }
    // Kept as members because the flow can go on after this request: on "{noAccount}" the player
    // picks a name, and RegisterAsSocial sends the same three values with it. Success later stores
    // the platform.
    platform = l.platform;
    id = l.secret;
    mail = l.mail;
    ClientWeb::Call(*this, "/new-login/socialLoginFromGame.php", {{"platform", platform}, {"mail", mail}, {"secret", id}},
                    [this](const ClientWeb::Reply& r) {
                        if (r.failed) return;
                        const std::string reply = ClientWeb::Clean(r.text);
                        // Only the start is compared, as the name and token follow the comma;
                        // Success splits them out.
                        if (reply.rfind("{ok},", 0) == 0) {
                            Success(reply);
                        } else if (reply == "{noAccount}") {
                            SetActive(login, false);
                            SetActive(registerWithSocial, true);
                        } else {
                            SetActive(hata, true);
                            SetText(hataTxt, Dil::GetParcali(reply));
                        }
                    });
}

void SocialLogin::RegisterAsSocial() {
    ClientWeb::Call(*this, "/new-login/socialRegisterFromGame.php",
                    {{"platform", platform}, {"mail", mail}, {"secret", id}, {"username", TextOf(username)}},
                    [this](const ClientWeb::Reply& r) {
                        if (r.failed) return;
                        const std::string reply = ClientWeb::Clean(r.text);
                        // A registration ends like a login: the reply has the same form, so
                        // Success stores the account and no second sign-in is needed.
                        if (reply.rfind("{ok},", 0) == 0) {
                            Success(reply);
                        } else {
                            SetActive(hata, true);
                            SetText(hataTxt, reply == "{already_using}" ? Dil::Get("already_in_use")
                                                                        : Dil::GetParcali(reply));
                        }
                    });
}

void SocialLogin::Success(const std::string& reply) {
    // Example: "{ok},Ayla,t1" gives "{ok}", "Ayla" and "t1". With fewer than three parts, or with
    // an empty name or token, nothing is stored and the panels stay as they are.
    const std::vector<std::string> f = ClientWeb::Split(reply, ",");
    if (f.size() < 3 || f[1].empty() || f[2].empty()) return;
    EncryptedPrefs::SetString("username", f[1]);
    // Overwrites the password of any account used on this device before, so it is not sent along
    // with the social name.
    EncryptedPrefs::SetString("pw", placeholderPassword);
    EncryptedPrefs::SetString("socialLogintoken", f[2]);
    // This flag changes what Account::Proof sends and what ConfirmedBy expects, and makes the next
    // Start sign in with the token.
    Prefs::SetInt("loginWithSocial", 1);
    Prefs::SetString("loginWithSocialPlatform", platform);
    // The login is spread over two stores, the encrypted one and the plain one, and both have to
    // be saved for it to be complete after a restart.
    EncryptedPrefs::Save();
    Prefs::Save();
    SetActive(registerWithSocial, false);
    SetActive(login, false);
    SetActive(regions, true);
}

// ---------------------------------------------------------------- registration

void RegisterUI::Start() {
    uname = EntryRef(*this, settings_, "uname");
    pass = EntryRef(*this, settings_, "pass");
    pass2 = EntryRef(*this, settings_, "pass2");
    mail = EntryRef(*this, settings_, "mail");
    phone = EntryRef(*this, settings_, "phone");
    unameGiris = EntryRef(*this, settings_, "unameGiris");
    passGiris = EntryRef(*this, settings_, "passGiris");
    login = EntryRef(*this, settings_, "login");
    Hata = EntryRef(*this, settings_, "Hata");
    HataText = EntryRef(*this, settings_, "HataText");
    registerButton = EntryRef(*this, settings_, "registerButton");
    OnClick(registerButton, [this] { Register(); });
}

void RegisterUI::Fail(const std::string& text) {
    SetActive(Hata, true);
    SetText(HataText, text);
}

void RegisterUI::Register() {
    const std::string name = TextOf(uname), password = TextOf(pass);
    // The local checks come first and stop at the first problem, so nothing is sent and the button
    // stays usable while the form is incomplete.
    if (password != TextOf(pass2)) return Fail(Dil::Get("register_passwords_not_matching"));
    // The map servers' own rules: an account they would refuse is never made.
    if (!NetworkManagerMMO::IsAllowedAccountName(name)) return Fail(Dil::Get("dont_use_special_characters"));
    if (password.empty()) return Fail(Dil::Get("register_password_empty"));
    if (TextOf(mail).find('@') == std::string::npos) return Fail(Dil::Get("register_incorrect_mail"));
    // Off until the answer arrives, so a second click cannot send the same registration twice. The
    // callback switches it on before it looks at the result, which covers each outcome.
    SetInteractable(registerButton, false);
    ClientWeb::Call(*this, "/registerFromGame.php",
                    {{"username", name}, {"password", password}, {"mail", TextOf(mail)}, {"phone", TextOf(phone)}},
                    [this, name, password](const ClientWeb::Reply& r) {
                        SetInteractable(registerButton, true);
                        if (r.failed) return Fail(Dil::Get("web_service_unreachable"));
                        const std::string reply = ClientWeb::Clean(r.text);
                        // This endpoint answers with a bare "ok", unlike the "{ok}" of the social
                        // and deletion endpoints.
                        if (reply != "ok") return Fail(Dil::GetParcali(reply));
                        SetActive(login, true);
                        // Name and password were captured at the click, so edits made while
                        // waiting do not reach the login form. The player still has to log in; the
                        // fields are only filled.
                        if (auto* f = unameGiris ? unameGiris->GetComponent<InputField>() : nullptr) f->SetText(name);
                        if (auto* f = passGiris ? passGiris->GetComponent<InputField>() : nullptr) f->SetText(password);
                        sceneObject().SetActive(false);
                    });
}

// ---------------------------------------------------------------- deletion request

void AccountDeleteUI::Start() {
    reason = EntryRef(*this, settings_, "reason");
    password = EntryRef(*this, settings_, "password");
    check = EntryRef(*this, settings_, "check");
    Hata = EntryRef(*this, settings_, "Hata");
    hataTExt = EntryRef(*this, settings_, "hataTExt");
    deleteButton = EntryRef(*this, settings_, "deleteButton");
    OnClick(deleteButton, [this] { DELETE_ACCOUNT(); });
}

void AccountDeleteUI::Fail(const std::string& text) {
    SetActive(Hata, true);
    SetText(hataTExt, text);
}

void AccountDeleteUI::DELETE_ACCOUNT() {
    auto* toggle = check ? check->GetComponent<Toggle>() : nullptr;
    // A missing check box counts as not ticked, so a broken scene reference stops the deletion
    // instead of skipping the consent.
    if (!toggle || !toggle->isOn()) return Fail(Dil::GetParcali("accept_term"));
    // A social account has no password of its own: its name confirms.
    if (!Account::ConfirmedBy(TextOf(password))) return Fail(Dil::GetParcali("password_wrong"));
    // The typed text only confirms the wish; the request itself carries the stored credentials.
    std::vector<ClientWeb::Field> fields = Account::Proof();
    fields.emplace_back("reason", TextOf(reason));
    SetInteractable(deleteButton, false);
    ClientWeb::Call(*this, "/accountDeleteRequest.php", std::move(fields), [this](const ClientWeb::Reply& r) {
        SetInteractable(deleteButton, true);
        if (r.failed) return Fail(Dil::Get("web_service_unreachable"));
        const std::string reply = ClientWeb::Clean(r.text);
        // Nothing local is touched before the service has accepted, so after a refusal or a failed
        // call the stored login still works.
        if (reply != "{ok}") return Fail(Dil::GetParcali(reply));
        Log::Info("account deletion requested; every local key is deleted");
        // Both stores are emptied and saved before the scene changes, so "splash" finds no stored
        // login. This also drops settings that have nothing to do with the account, such as
        // "VoiceChatDisabled".
        EncryptedPrefs::DeleteAll();
        Prefs::DeleteAll();
        EncryptedPrefs::Save();
        Prefs::Save();
        Scene::LoadScene("splash");
    });
}

// ---------------------------------------------------------------- suspended screen

int& AccountSuspendedScreenUI::Retries() {
    // Static because each retry reloads the scene and with it this component; a member would start
    // at zero each time and the limit would never be reached.
    static int retries = 0;
    return retries;
}

// Arms one retry three seconds from now while the count is below kRetries. After that the "gaveUp"
// object shows and the scene is no longer reloaded by itself.
void AccountSuspendedScreenUI::OnEnable() {
    timeNex = Time::time() + 3.0f;
    armed_ = Retries() < kRetries;
    SetActive(EntryRef(*this, settings_, "retrying"), armed_);
    SetActive(EntryRef(*this, settings_, "gaveUp"), !armed_);
    OnClick(EntryRef(*this, settings_, "back"), [] {
        // Going back restores the full number of retries for the next time this screen comes up.
        Retries() = 0;
        Scene::LoadScene("oyunGiris");
    });
}

void AccountSuspendedScreenUI::Update() {
    if (!armed_ || Time::time() <= timeNex) return;
    // Disarmed before the load, so that further frames before the scene changes do not count or
    // load again.
    armed_ = false;
    ++Retries();
    Scene::LoadScene(Scene::activeSceneName());
}

// ---------------------------------------------------------------- phone verification

void VerificationUI::Start() { Bind(); }

void VerificationUI::Bind() {
    // Start and ActionNeeded both come here, in either order. The flag keeps the click handlers
    // from being attached twice, which could turn one press into two requests.
    if (bound_) return;
    bound_ = true;
    activatePanel = EntryRef(*this, settings_, "activatePanel");
    numaraPanel = EntryRef(*this, settings_, "numaraPanel");
    numara = EntryRef(*this, settings_, "numara");
    loadingNumara = EntryRef(*this, settings_, "loadingNumara");
    loadingNumaraText = EntryRef(*this, settings_, "loadingNumaraText");
    loadingNumaraButton = EntryRef(*this, settings_, "loadingNumaraButton");
    OTPPanel = EntryRef(*this, settings_, "OTPPanel");
    code = EntryRef(*this, settings_, "code");
    OTPPanelLoading = EntryRef(*this, settings_, "OTPPanelLoading");
    OTPPanelLoadingText = EntryRef(*this, settings_, "OTPPanelLoadingText");
    OTPPanelLoadingButton = EntryRef(*this, settings_, "OTPPanelLoadingButton");
    activated = EntryRef(*this, settings_, "activated");
    sendButton = EntryRef(*this, settings_, "sendButton");
    OnClick(EntryRef(*this, settings_, "activateButton"), [this] { getNumara(); });
    OnClick(sendButton, [this] { sendSMS(); });
    OnClick(EntryRef(*this, settings_, "confirmButton"), [this] { sendOTP(); });
    OnClick(EntryRef(*this, settings_, "openButton"), [this] { ActionNeeded(); });
}

void VerificationUI::ActionNeeded() {
    // The dialog waits switched off in the scene until an action needs it.
    sceneObject().SetActive(true);
    // Start may not have run yet for an object that was switched off until now, and the panels
    // below would still be unset.
    Bind();
    // Reopening the dialog begins at the first step, whichever panel was left open before.
    SetActive(activatePanel, true);
    SetActive(numaraPanel, false);
    SetActive(OTPPanel, false);
}

// Moves from the opening panel to the number panel and covers it with the waiting overlay while
// the account's number is fetched.
void VerificationUI::getNumara() {
    SetActive(loadingNumara, true);
    SetActive(numaraPanel, true);
    SetActive(loadingNumaraButton, false);
    SetText(loadingNumaraText, "Please wait...");
    SetActive(activatePanel, false);
    ClientWeb::CallFixedHost(*this, "/verification/getPhoneNumber.php", Account::Proof(), [this](const ClientWeb::Reply& r) {
        if (r.failed) return;
        // The number on record is only filled in; sendSMS reads the field again, so the player may
        // change it first.
        if (auto* f = numara ? numara->GetComponent<InputField>() : nullptr) f->SetText(ClientWeb::Clean(r.text));
        SetActive(loadingNumara, false);
    });
}

void VerificationUI::sendSMS() {
    SetActive(loadingNumara, true);
    const std::string number = TextOf(numara);
    // Emptiness is tested first, because number[0] needs a character to look at. Only the leading
    // plus is checked here: "+90" passes and "0090" does not.
    if (number.empty() || number[0] != '+') {
        SetText(loadingNumaraText, "Please enter a valid phone number with + prefix... \n Example: +908880006060");
        SetActive(loadingNumaraButton, true);
        return;
    }
    SetText(loadingNumaraText, "Please wait...");
    // The overlay's button shows with a message and is hidden while a request runs.
    SetActive(loadingNumaraButton, false);
    // One code at a time: the button waits for the answer.
    SetInteractable(sendButton, false);
    std::vector<ClientWeb::Field> fields = Account::Proof();
    fields.emplace_back("numara", number);
    ClientWeb::CallFixedHost(*this, "/verification/sendSMS.php", std::move(fields), [this](const ClientWeb::Reply& r) {
        SetInteractable(sendButton, true);
        if (r.failed) return;
        // The raw text is compared, upper and lower case included: "Succesfull" here, "succesfull"
        // in sendOTP. Both strings must stay as the service sends them, or a success would be
        // shown as an error.
        if (r.text == "Succesfull") {
            SetActive(numaraPanel, false);
            SetActive(OTPPanel, true);
        } else {
            SetText(loadingNumaraText, r.text);
            SetActive(loadingNumara, true);
            SetActive(loadingNumaraButton, true);
        }
    });
}

void VerificationUI::sendOTP() {
    SetText(OTPPanelLoadingText, "Please wait...");
    SetActive(OTPPanelLoading, true);
    SetActive(OTPPanelLoadingButton, false);
    std::vector<ClientWeb::Field> fields = Account::Proof();
    // The number is sent again with the code. It comes from the same field as in sendSMS, although
    // its panel is hidden by now.
    fields.emplace_back("numara", TextOf(numara));
    fields.emplace_back("code", TextOf(code));
    ClientWeb::CallFixedHost(*this, "/verification/enterSMS.php", std::move(fields), [this](const ClientWeb::Reply& r) {
        if (r.failed) return;
        if (r.text == "succesfull") {
            SetActive(OTPPanelLoading, false);
            SetActive(OTPPanel, false);
            SetActive(activated, true);
            // The answer can come when there is no local player; then only the panels change.
            if (Player* p = Utils::ClientLocalPlayer()) p->GetActivated();
        } else {
            SetText(OTPPanelLoadingText, r.text);
            SetActive(OTPPanelLoading, true);
            SetActive(OTPPanelLoadingButton, true);
        }
    });
}

// Gate for actions that need an activated account. On false the caller has to drop the action: the
// dialog opens, but nothing here resumes the action afterwards.
bool VerificationUI::IsActivatedTakeAction(Player& p) {
    if (p.IsActivated) return true;
    // The search has to reach switched-off objects too, because the dialog waits inactive in the
    // scene.
    if (auto* v = Scene::FindComponent<VerificationUI>(true)) v->ActionNeeded();
    return false;
}

void ShowPanelButton::Start() {
    SceneObject* target = EntryRef(*this, settings_, "target");
    // "hide" is optional: when the setting is absent or empty, no reference is looked up and the
    // click only shows the target.
    SceneObject* other = settings_.value("hide", std::string()).empty() ? nullptr : EntryRef(*this, settings_, "hide");
    OnClick(&sceneObject(), [target = Handle<SceneObject>(target), other = Handle<SceneObject>(other)] {
        // Hiding comes first, so an object named in both settings ends up visible.
        SetActive(other.Get(), false);
        SetActive(target.Get(), true);
    });
}

// ---------------------------------------------------------------- registration of the components

namespace {
template <class T> void Register(const char* name) {
    // Makes repeated registration harmless: a name that is already known is skipped.
    if (!Scene::IsRegistered(name)) Scene::RegisterComponent<T>(name);
}
}  // namespace

void RegisterAccountComponents() {
    Register<SocialLogin>("SocialLogin");
    Register<RegisterUI>("RegisterUI");
    Register<AccountDeleteUI>("AccountDeleteUI");
    Register<AccountSuspendedScreenUI>("AccountSuspendedScreenUI");
    Register<VerificationUI>("VerificationUI");
    Register<ShowPanelButton>("ShowPanelButton");
    // Through this hook the chat can ask for activation without knowing the panel.
    ChatHooks::Current().IsActivatedTakeAction = &VerificationUI::IsActivatedTakeAction;
}
