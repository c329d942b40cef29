#pragma once
// The first scenes: the splash, the launcher's version and bundle check, the account login and
// its one-time code.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/scene_object.h"

class Splash : public Component {
public:
    explicit Splash(const nlohmann::json& settings);
    std::string server, apiSecret, nextLevel = "oyunGiris";
    bool isIOS = false;
    float zaman = 0;
    bool gectiMi = false;
    void Start() override;
    void Update() override;
    void gec();
    // The language of a system locale ("tr_TR.UTF-8", "zh_CN", ...).
    static std::string LanguageOf(const std::string& locale);
};

class LauncherNew : public Component {
public:
    explicit LauncherNew(const nlohmann::json& settings);
    static constexpr const char* kVersion = "1-092-153";
    static constexpr const char* kPlatform = "android";
    std::map<std::string, int> BundleStatus;
    bool entranceOpen = false;
    void Start() override;
    void ControlBundles();
    void DownloadAndLoadBundle(const std::string& url, const std::string& bundlePath, const std::string& bundleName,
                               const std::string& bundleVersion);
    void CheckBundlesOk();
    void OpenEnterance();

private:
    void Registered(const std::string& name, const std::string& file);
    nlohmann::json settings_;
    SceneObject *TouchToContinue = nullptr, *TouchToContinueTEXT = nullptr, *UpdateGO = nullptr, *UpdateTXT = nullptr,
               *HataGO = nullptr, *hataTXT = nullptr, *UpdatingGO = nullptr, *launcherPanel = nullptr,
               *loginPanel = nullptr;
};

// MainTemp.Giris: the login panel.
class Giris : public Component {
public:
    explicit Giris(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    void GirisYap();

private:
    nlohmann::json settings_;
    SceneObject *uname = nullptr, *pass = nullptr, *girs = nullptr, *login = nullptr, *server = nullptr,
               *regions = nullptr, *Hata = nullptr, *hataTExt = nullptr;
};

// MainTemp.Otp: the one-time-code panel.
class Otp : public Component {
public:
    explicit Otp(const nlohmann::json& settings) : settings_(settings) {}
    bool firstTime = true;
    void Start() override;
    void SendVoid();
    void enterOtp();

private:
    nlohmann::json settings_;
    SceneObject *token = nullptr, *otp = nullptr, *loginNotice = nullptr, *hata = nullptr, *hataTExt = nullptr;
};

// A text that shows "Ver. " and the version without "," and ".".
class versionText : public Component {
public:
    explicit versionText(const nlohmann::json&) {}
    void Start() override;
    static std::string Label(const std::string& version);
};
