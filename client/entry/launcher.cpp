#include "client/entry/launcher.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/entry/client_web.h"
#include "foundation/dil.h"
#include "platform/assets/assets.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/services/device.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

// ---------------------------------------------------------------- splash

Splash::Splash(const nlohmann::json& j)
    : server(j.value("server", "")), apiSecret(j.value("apiSecret", "")), nextLevel(j.value("nextLevel", "oyunGiris")),
      isIOS(j.value("isIOS", false)) {}

std::string Splash::LanguageOf(const std::string& locale) {
    const std::string l = locale.substr(0, 2);
    if (l == "tr") return "turkish";
    if (l == "zh") return "chinese";
    if (l == "de") return "german";
    return "english";
}

void Splash::Start() {
    // The build's settings: the client's own settings name the web service of this machine.
    const ClientSettings& s = ClientSettings::Current();
    if (!s.webHost.empty()) server = s.webHost;
    if (!s.apiSecret.empty()) apiSecret = s.apiSecret;
    EncryptedPrefs::SetString("server", server);
    Prefs::SetString("server", server);
    EncryptedPrefs::SetString("apiSecret", apiSecret);
    EncryptedPrefs::Save();
    Prefs::Save();
    if (EncryptedPrefs::HasKey("dil")) return;
    std::string locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) {
            locale = v;
            break;
        }
    EncryptedPrefs::SetString("dil", LanguageOf(locale));
    EncryptedPrefs::Save();
}

void Splash::Update() {
    if (isIOS || gectiMi) return;
    zaman += Time::deltaTime();
    if (zaman > 4.0f) {
        gectiMi = true;
        gec();
    }
}

void Splash::gec() { Scene::LoadScene(nextLevel); }

// ---------------------------------------------------------------- launcher

LauncherNew::LauncherNew(const nlohmann::json& j) : settings_(j) {}

void LauncherNew::Start() {
    TouchToContinue = EntryRef(*this, settings_, "TouchToContinue");
    TouchToContinueTEXT = EntryRef(*this, settings_, "TouchToContinueTEXT");
    UpdateGO = EntryRef(*this, settings_, "UpdateGO");
    UpdateTXT = EntryRef(*this, settings_, "UpdateTXT");
    HataGO = EntryRef(*this, settings_, "HataGO");
    hataTXT = EntryRef(*this, settings_, "hataTXT");
    UpdatingGO = EntryRef(*this, settings_, "UpdatingGO");
    launcherPanel = EntryRef(*this, settings_, "launcherPanel");
    loginPanel = EntryRef(*this, settings_, "loginPanel");
    SetText(TouchToContinueTEXT, Dil::Get("looking_for_updates"));
    SetInteractable(TouchToContinue, false);
    // The entrance leads on to the login panel.
    OnClick(TouchToContinue, [this] {
        if (!entranceOpen) return;
        SetActive(launcherPanel, false);
        SetActive(loginPanel, true);
    });
    ClientWeb::Call(*this, std::string("/version2.php?version=") + kVersion + "&os=" + kPlatform, {},
                    [this](const ClientWeb::Reply& r) {
                        if (r.failed) {
                            // The service cannot be reached: say so instead of waiting for ever.
                            SetActive(HataGO, true);
                            SetText(hataTXT, Dil::Get("web_service_unreachable"));
                            return;
                        }
                        if (ClientWeb::Has(ClientWeb::Clean(r.text), "{ok}")) {
                            ControlBundles();
                        } else if (ClientWeb::Has(r.text, "Güncelleyin")) {
                            SetActive(UpdateGO, true);
                            SetText(UpdateTXT, Dil::GetParcali(r.text));
                        } else {
                            SetActive(HataGO, true);
                            SetText(hataTXT, Dil::GetParcali(r.text));
                        }
                    });
}

namespace {
std::filesystem::path CacheFile(const std::string& name, const std::string& version) {
    return std::filesystem::path(Application::dataPath()) / "bundles" / (name + "_" + version);
}
}  // namespace

void LauncherNew::ControlBundles() {
    ClientWeb::Call(*this, "/assetBundles/version.php", {}, [this](const ClientWeb::Reply& r) {
        if (r.failed) {
            Log::Error(r.error);
            SetActive(HataGO, true);
            SetText(hataTXT, Dil::Get("web_service_unreachable"));
            return;
        }
        struct Record {
            std::string name, version;
        };
        std::vector<Record> needed;
        for (const std::string& rec : ClientWeb::Split(r.text, "/")) {
            if (rec.size() <= 1) continue;
            std::vector<std::string> f = ClientWeb::Split(rec, ",");
            if (f.size() < 3) break;
            SetText(UpdateTXT, Dil::Get("updating_game"));
            if (f[2] == "1") {
                BundleStatus[f[0]] = 0;
                needed.push_back({f[0], f[1]});
            }
        }
        for (const Record& b : needed) {
            const std::filesystem::path file = CacheFile(b.name, b.version);
            if (Prefs::GetString("bundleVersion_" + b.name) == b.version && std::filesystem::exists(file)) {
                Registered(b.name, file.string());
                continue;
            }
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
            DownloadAndLoadBundle("/assetBundles/bundles/AssetBundlesAndroid/" + b.name, file.string(), b.name,
                                  b.version);
        }
        CheckBundlesOk();
    });
}

void LauncherNew::Registered(const std::string& name, const std::string& file) {
    // A bundle is a folder of assets: the downloaded file is its one asset.
    BundleManager::Load(name, file);
    BundleStatus[name] = 1;
    if (name == "language") Dil::SwitchLanguageToBundle();
    CheckBundlesOk();
}

void LauncherNew::DownloadAndLoadBundle(const std::string& url, const std::string& bundlePath,
                                        const std::string& bundleName, const std::string& bundleVersion) {
    SetActive(UpdatingGO, true);
    ClientWeb::Call(*this, url, {}, [this, bundlePath, bundleName, bundleVersion](const ClientWeb::Reply& r) {
        if (r.failed) {
            Log::Error("İndirme başarısız: " + r.error);
            SetActive(HataGO, true);
            SetText(hataTXT, Dil::Get("web_service_unreachable"));
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(bundlePath, ec);
        std::ofstream out(std::filesystem::path(bundlePath) / bundleName, std::ios::binary | std::ios::trunc);
        out << r.text;
        if (!out) {
            Log::Error("İndirme başarısız: " + bundlePath + " cannot be written");
            return;
        }
        out.close();
        Prefs::SetString("bundleVersion_" + bundleName, bundleVersion);
        Prefs::Save();
        Registered(bundleName, bundlePath);
    });
}

void LauncherNew::CheckBundlesOk() {
    if (!std::all_of(BundleStatus.begin(), BundleStatus.end(), [](const auto& b) { return b.second != 0; })) return;
    SetActive(UpdatingGO, false);
    OpenEnterance();
}

void LauncherNew::OpenEnterance() {
    entranceOpen = true;
    SetInteractable(TouchToContinue, true);
    SetText(TouchToContinueTEXT, Dil::Get("touch_to_enter_vuruzo"));
}

// ---------------------------------------------------------------- login

void Giris::Start() {
    uname = EntryRef(*this, settings_, "uname");
    pass = EntryRef(*this, settings_, "pass");
    girs = EntryRef(*this, settings_, "girs");
    login = EntryRef(*this, settings_, "login");
    server = EntryRef(*this, settings_, "server");
    regions = EntryRef(*this, settings_, "regions");
    Hata = EntryRef(*this, settings_, "Hata");
    hataTExt = EntryRef(*this, settings_, "hataTExt");
    SetInteractable(girs, true);
    const std::string stored = EncryptedPrefs::GetString("username");
    if (stored.size() > 1) {
        if (auto* f = uname ? uname->GetComponent<InputField>() : nullptr) f->SetText(stored);
        if (auto* f = pass ? pass->GetComponent<InputField>() : nullptr) f->SetText(EncryptedPrefs::GetString("pw"));
    }
    EncryptedPrefs::Save();
    OnClick(girs, [this] { GirisYap(); });
}

void Giris::GirisYap() {
    const std::string user = TextOf(uname), password = TextOf(pass);
    // One request at a time: the button waits for the answer.
    SetInteractable(girs, false);
    ClientWeb::Call(*this, "/girisV2.php",
                    {{"username", user}, {"password", password}, {"imei", Services::DeviceService().DeviceUniqueId()}},
                    [this, user, password](const ClientWeb::Reply& r) {
                        SetInteractable(girs, true);
                        const std::string reply = ClientWeb::Clean(r.text);
                        if (r.failed) {
                            SetActive(Hata, true);
                            SetText(hataTExt, Dil::Get("web_service_unreachable"));
                            return;
                        }
                        if (ClientWeb::Has(reply, "yes")) {
                            Prefs::SetInt("loginWithSocial", 0);
                            Prefs::Save();
                            EncryptedPrefs::SetString("username", user);
                            EncryptedPrefs::SetString("pw", password);
                            EncryptedPrefs::Save();
                            SetActive(login, false);
                            SetActive(ClientWeb::Has(reply, "OTP:1") ? server : regions, true);
                        } else {
                            SetActive(Hata, true);
                            SetText(hataTExt, Dil::GetParcali(reply));
                        }
                    });
}

void Otp::Start() {
    token = EntryRef(*this, settings_, "token");
    otp = EntryRef(*this, settings_, "otp");
    loginNotice = EntryRef(*this, settings_, "loginNotice");
    hata = EntryRef(*this, settings_, "hata");
    hataTExt = EntryRef(*this, settings_, "hataTExt");
    OnClick(EntryRef(*this, settings_, "sendButton"), [this] { SendVoid(); });
    OnClick(EntryRef(*this, settings_, "enterButton"), [this] { enterOtp(); });
    // The code is asked for as the panel opens; its first answer is not shown.
    SendVoid();
}

void Otp::SendVoid() {
    ClientWeb::Call(*this, "/otpCodeSend.php", {{"user", EncryptedPrefs::GetString("username")}},
                    [this](const ClientWeb::Reply& r) {
                        if (r.failed) {
                            Log::Error(r.error);
                            SetActive(hata, true);
                            SetText(hataTExt, Dil::Get("web_service_unreachable"));
                            return;
                        }
                        if (firstTime) {
                            firstTime = false;
                            return;
                        }
                        SetActive(hata, true);
                        SetText(hataTExt, r.text);
                    });
}

void Otp::enterOtp() {
    std::string code = TextOf(token);
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    ClientWeb::CallFixedHost(*this, "/auth2/authControl.php",
                             {{"username", EncryptedPrefs::GetString("username")}, {"token", code}},
                             [this](const ClientWeb::Reply& r) {
                                 if (r.failed) {
                                     Log::Error(r.error);
                                     SetActive(hata, true);
                                     SetText(hataTExt, Dil::Get("web_service_unreachable"));
                                     return;
                                 }
                                 if (ClientWeb::Has(r.text, "yes")) {
                                     SetActive(loginNotice, true);
                                     SetActive(otp, false);
                                 } else {
                                     SetActive(hata, true);
                                     SetText(hataTExt, r.text);
                                 }
                             });
}

std::string versionText::Label(const std::string& version) {
    std::string v = version;
    v.erase(std::remove_if(v.begin(), v.end(), [](char c) { return c == ',' || c == '.'; }), v.end());
    return "Ver. " + v;
}

void versionText::Start() { SetText(&sceneObject(), Label(LauncherNew::kVersion)); }
