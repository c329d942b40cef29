#include "client/entry/client_web.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/ui_utils.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/numbers.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "server/db/ini_file.h"

ClientSettings& ClientSettings::Current() {
    static ClientSettings s;
    return s;
}

void ClientSettings::ReadIni(const std::string& folder) {
    const std::filesystem::path file = std::filesystem::path(folder) / "client.ini";
    if (!std::filesystem::exists(file)) return;
    MyProg::IniFile ini(file.string());
    auto text = [&](const char* key, std::string& into) {
        if (ini.KeyExists(key, "client")) into = ini.Read(key, "client");
    };
    auto number = [&](const char* key, double low, double high, auto& into) {
        if (!ini.KeyExists(key, "client")) return;
        std::optional<double> v = Numbers::TryParseDouble(ini.Read(key, "client"));
        if (!v || *v < low || *v > high)
            throw std::invalid_argument(file.string() + ": " + key + " must be a number from " +
                                        std::to_string(low) + " to " + std::to_string(high));
        into = static_cast<std::remove_reference_t<decltype(into)>>(*v);
    };
    text("web_host", webHost);
    text("web_fixed_host", fixedWebHost);
    text("api_secret", apiSecret);
    text("web_ca_file", webCaFile);
    number("server_port", 1, 65535, basePort);
    number("web_timeout", 1, 600, webTimeoutSeconds);
    number("connect_timeout", 1, 600, connectTimeoutSeconds);
}

namespace ClientWeb {

std::string Url(const std::string& host, const std::string& path) { return "https://" + host + path; }

namespace {

void Send(Component& caller, const std::string& url, std::vector<Field> fields, Handler done) {
    std::shared_ptr<WebRequest> r;
    if (fields.empty()) {
        r = WebRequest::Get(url);
    } else {
        WebForm form;
        for (auto& [k, v] : fields) form.AddField(k, v);
        r = WebRequest::Post(url, std::move(form));
    }
    const ClientSettings& s = ClientSettings::Current();
    r->SetTimeout(s.webTimeoutSeconds);
    if (!s.webCaFile.empty()) r->SetCaFile(s.webCaFile);
    // The reply goes to the caller only while it lives (a scene load removes it).
    Handle<Component> alive(caller);
    r->Send([alive, done = std::move(done)](WebRequest& req) {
        if (!alive.Get() || alive.Get()->IsDestroyRequested()) return;
        Reply reply;
        reply.failed = !req.succeeded();
        reply.text = req.text();
        reply.error = req.error();
        if (reply.failed) Log::Warning("web call " + req.url() + " failed: " + reply.error);
        done(reply);
    });
}

}  // namespace

void Call(Component& caller, const std::string& path, std::vector<Field> fields, Handler done) {
    Send(caller, Url(EncryptedPrefs::GetString("server"), path), std::move(fields), std::move(done));
}

void CallFixedHost(Component& caller, const std::string& path, std::vector<Field> fields, Handler done) {
    const ClientSettings& s = ClientSettings::Current();
    const std::string host = s.fixedWebHost.empty() ? EncryptedPrefs::GetString("server") : s.fixedWebHost;
    Send(caller, Url(host, path), std::move(fields), std::move(done));
}

std::string Clean(const std::string& reply) {
    static const std::string bom = "\xEF\xBB\xBF";
    std::string out = reply;
    for (std::size_t at; (at = out.find(bom)) != std::string::npos;) out.erase(at, bom.size());
    return out;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

}  // namespace ClientWeb

SceneObject* EntryRef(const Component& owner, const nlohmann::json& settings, const char* key) {
    std::string path = settings.is_object() ? settings.value(key, std::string()) : std::string();
    if (path.empty()) path = key;
    return FindSceneReference(owner, path);
}

void SetActive(SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

void SetText(SceneObject* o, const std::string& text) {
    if (!o) return;
    if (auto* t = o->GetComponent<UIText>()) t->SetText(text);
    else if (auto* t2 = o->GetComponentInChildren<UIText>(true)) t2->SetText(text);
}

std::string TextOf(SceneObject* o) {
    if (!o) return {};
    if (auto* f = o->GetComponent<InputField>()) return f->text();
    if (auto* t = o->GetComponent<UIText>()) return t->text();
    if (auto* t = o->GetComponentInChildren<UIText>(true)) return t->text();
    return {};
}

void SetInteractable(SceneObject* o, bool on) {
    if (!o) return;
    if (auto* s = o->GetComponent<Selectable>()) s->SetInteractable(on);
}

void OnClick(SceneObject* o, std::function<void()> fn) {
    if (!o) return;
    if (auto* b = o->GetComponent<Button>()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener(std::move(fn));
    }
}

SceneObject* MakeFrom(SceneObject* original, SceneObject* parent) {
    if (!original || !parent) return nullptr;
    SceneObject& copy = Scene::Instantiate(*original, &parent->transform());
    copy.SetActive(true);
    return &copy;
}
