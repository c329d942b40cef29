#pragma once
// The account panels beside the login: social sign-in through a deep link, registration,
// the deletion request, the suspended-account screen and the phone verification.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/entry/client_web.h"
#include "platform/engine/scene_object.h"

class Player;

namespace Account {
// Whether the stored account came from a social sign-in.
bool IsSocial();
// The fields that prove the stored account to the web API: "username", "password" and, for a
// social account, its "token" (its stored password is only the placeholder).
std::vector<ClientWeb::Field> Proof();
// The player's local confirmation: the password, or for a social account its name.
bool ConfirmedBy(const std::string& typed);
// "zun://login/platform/secret-mail" split; false when a part is missing or empty.
struct DeepLink {
    std::string platform, secret, mail;
};
bool ParseDeepLink(const std::string& url, DeepLink& out);
}  // namespace Account

class SocialLogin : public Component {
public:
    explicit SocialLogin(const nlohmann::json& settings);
    ~SocialLogin() override;
    std::string platform, id, mail;
    // The password stored for a social account; a setting agreed with the web API.
    std::string placeholderPassword = "social-login";
    void Start() override;
    void Update() override;
    void onDeepLinkActivated(const std::string& url);
    void RegisterAsSocial();

private:
    void TokenLogin();
    void Success(const std::string& reply);
    bool LoginShown() const;
    nlohmann::json settings_;
    SceneObject *username = nullptr, *login = nullptr, *regions = nullptr, *registerWithSocial = nullptr,
               *loggingIn = nullptr, *logoutSocial = nullptr, *hata = nullptr, *hataTxt = nullptr;
    std::uint64_t listener_ = 0;
    bool tokenLoginPending_ = false;
    std::string pendingLink_;
};

class RegisterUI : public Component {
public:
    explicit RegisterUI(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    void Register();

private:
    void Fail(const std::string& text);
    nlohmann::json settings_;
    SceneObject *uname = nullptr, *pass = nullptr, *pass2 = nullptr, *mail = nullptr, *phone = nullptr,
               *unameGiris = nullptr, *passGiris = nullptr, *login = nullptr, *Hata = nullptr, *HataText = nullptr,
               *registerButton = nullptr;
};

class AccountDeleteUI : public Component {
public:
    explicit AccountDeleteUI(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    void DELETE_ACCOUNT();

private:
    void Fail(const std::string& text);
    nlohmann::json settings_;
    SceneObject *reason = nullptr, *password = nullptr, *check = nullptr, *Hata = nullptr, *hataTExt = nullptr,
               *deleteButton = nullptr;
};

// Shown when a map server refuses a login because the account is still in play: the scene is
// loaded again 3 s later, a few times, then the player is offered the way back.
class AccountSuspendedScreenUI : public Component {
public:
    explicit AccountSuspendedScreenUI(const nlohmann::json& settings) : settings_(settings) {}
    static constexpr int kRetries = 3;
    float timeNex = 0;
    void OnEnable() override;
    void Update() override;
    // Reloads of this scene so far (they survive the reload).
    static int& Retries();

private:
    nlohmann::json settings_;
    bool armed_ = false;
};

class VerificationUI : public Component {
public:
    explicit VerificationUI(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    void ActionNeeded();
    void getNumara();
    void sendSMS();
    void sendOTP();
    // Player.IsActivatedTakeAction.
    static bool IsActivatedTakeAction(Player& p);

private:
    void Bind();
    bool bound_ = false;
    nlohmann::json settings_;
    SceneObject *activatePanel = nullptr, *numaraPanel = nullptr, *numara = nullptr, *loadingNumara = nullptr,
               *loadingNumaraText = nullptr, *loadingNumaraButton = nullptr, *OTPPanel = nullptr, *code = nullptr,
               *OTPPanelLoading = nullptr, *OTPPanelLoadingText = nullptr, *OTPPanelLoadingButton = nullptr,
               *activated = nullptr, *sendButton = nullptr;
};

// A button that shows its target panel and hides another ("hide", optional).
class ShowPanelButton : public Component {
public:
    explicit ShowPanelButton(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;

private:
    nlohmann::json settings_;
};

void RegisterAccountComponents();
