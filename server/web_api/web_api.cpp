/*
 * Sends the server's web calls: Get and Post build the address through Url, then Start applies the
 * settings and hands the request over with its completion. The settings are loaded once, on first
 * use of Current, and then shared by every call, while the fallback host is looked up anew each
 * time. Configuration errors are logged and leave defaults rather than reaching the caller.
 */
#include "server/web_api/web_api.h"

#include <memory>
#include <optional>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/prefs/encrypted_prefs.h"
#include "server/db/ini_file.h"

namespace ServerWebApi {

namespace {

// An empty optional means "not loaded yet"; ResetForTests returns to that state, which also ends
// the life of any reference Current gave out.
std::optional<Settings>& Stored() {
    static std::optional<Settings> s;
    return s;
}

Settings Load() {
    Settings s;
    try {
        MyProg::IniFile ini(Application::dataPath() + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        s.host = ini.Read("web_api_host");
        s.secret = ini.Read("web_api_secret");
        s.caFile = ini.Read("web_api_ca_file");
        std::string timeout = ini.Read("web_api_timeout");
        if (!timeout.empty()) {
            try {
                double t = std::stod(timeout);
                // 600 is accepted, while 0 or 601 keeps the default of 10. The inner catch limits
                // a malformed number to this one setting.
                if (t > 0 && t <= 600) s.timeoutSeconds = t;
                else Log::Warning("server.ini \"web_api_timeout\" out of range; using 10 s");
            } catch (const std::exception&) {
                Log::Warning("server.ini \"web_api_timeout\" is not a number; using 10 s");
            }
        }
    } catch (const std::exception& e) {
        Log::Warning(std::string("web API settings: ") + e.what());
    }
    return s;
}

void Start(std::shared_ptr<WebRequest> request, Done done) {
    const Settings& s = Current();
    if (!s.secret.empty()) request->SetRequestHeader("Authorization", "Bearer " + s.secret);
    if (!s.caFile.empty()) request->SetCaFile(s.caFile);
    request->SetTimeout(s.timeoutSeconds);
    request->Send([done = std::move(done)](WebRequest& r) {
        bool ok = r.succeeded() && r.responseCode() >= 200 && r.responseCode() < 300;
        // The URL holds no credential; the secret travels in a header only.
        if (!ok) Log::Warning("web API " + r.url() + ": " + (r.error().empty() ? "failed" : r.error()));
        // The body of a failed reply is dropped, so a caller cannot mistake an error page for an
        // answer.
        if (done) done(ok, ok ? StripBom(r.text()) : std::string());
    });
}

std::string Url(const std::string& path) {
    std::string host = Host();
    if (host.empty()) return {};
    return (Current().plainHttp ? "http://" : "https://") + host + path;
}

}  // namespace

Settings& Current() {
    if (!Stored()) Stored() = Load();
    return *Stored();
}

void ResetForTests() { Stored().reset(); }

std::string Host() {
    const Settings& s = Current();
    if (!s.host.empty()) return s.host;
    try {
        return EncryptedPrefs::GetString("server");
    } catch (const std::exception& e) {
        Log::Warning(std::string("web API host: ") + e.what());
        return {};
    }
}

std::string StripBom(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

void Get(const std::string& pathAndQuery, Done done) {
    std::string url = Url(pathAndQuery);
    if (url.empty()) {
        // Runs before Get returns, so whatever done uses must be ready before the call.
        if (done) done(false, {});
        return;
    }
    Start(WebRequest::Get(url), std::move(done));
}

void Post(const std::string& path, WebForm form, Done done) {
    std::string url = Url(path);
    if (url.empty()) {
        if (done) done(false, {});
        return;
    }
    Start(WebRequest::Post(url, std::move(form)), std::move(done));
}

}  // namespace ServerWebApi
