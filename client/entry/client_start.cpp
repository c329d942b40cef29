#include "client/entry/client_start.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "client/entry/client_web.h"
#include "client/entry/zone_entry.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/application.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/presentation/display_backend.h"
#include "platform/prefs/prefs.h"
#include "platform/services/instance_link.h"
#include "platform/services/services.h"
#include "social/web_identity.h"

namespace ClientStart {

std::string DataFolder(const ClientOptions& o) {
    std::filesystem::path folder;
    if (o.dataFolder && !o.dataFolder->empty()) folder = *o.dataFolder;
    else if (const char* v = std::getenv("GAME_CLIENT_DIR"); v && *v) folder = v;
    else if (const char* home = std::getenv("HOME"); home && *home) folder = std::filesystem::path(home) / ".local/share/game-client";
    else throw std::runtime_error("no client data folder: set HOME, GAME_CLIENT_DIR or -clientData");
    std::error_code ec;
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) throw std::runtime_error("the client data folder " + folder.string() + " cannot be made: " + ec.message());
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    }
    return std::filesystem::absolute(folder).string();
}

std::unique_ptr<DisplayBackend> Prepare(const ClientOptions& o) {
    const std::string folder = DataFolder(o);
    Application::SetDataPath(folder);
    ClientSettings& s = ClientSettings::Current();
    s.ReadIni(folder);
    if (o.webHost) s.webHost = *o.webHost;
    if (o.webCaFile) s.webCaFile = *o.webCaFile;
    if (o.basePort) s.basePort = *o.basePort;
    // Both preference stores live in the client's own folder, never in a map server's.
    Prefs::UseFile(std::filesystem::path(folder) / "prefs.db");
    WebRequests::Instance().SetDefaultTimeout(s.webTimeoutSeconds);
    if (!s.webCaFile.empty()) WebRequests::Instance().SetCaFile(s.webCaFile);
    // The few calls of the fixed web API host (the account's verification) go where the rest go
    // unless the settings name it.
    WebApi::FixedHost() = s.fixedWebHost.empty() ? s.webHost : s.fixedWebHost;
    RegisterNetworkManagerComponents();
    RegisterClientEntryComponents();
    std::unique_ptr<DisplayBackend> backend = DisplayBackends::Make(o.nographics);
    if (!backend->Open(1280, 720, "game")) throw std::runtime_error("the window cannot be opened");
    Log::SetContext("client");
    Log::Info("client: data folder " + folder + ", display " + backend->name() + ", web service " +
              (s.webHost.empty() ? std::string("(the splash's)") : s.webHost));
    // The link the app was opened through, read by the login scene.
    if (o.deepLink)
        if (LocalDevice* d = Services::LocalDeviceService()) d->SetLaunchUrl(*o.deepLink);
    Scene::LoadSceneNow(o.firstScene);
    return backend;
}

std::optional<std::string> TakeDeepLink(std::vector<std::string>& args) {
    std::optional<std::string> link;
    for (auto it = args.begin() + (args.empty() ? 0 : 1); it != args.end();) {
        if (it->rfind("zun://", 0) == 0) {
            link = *it;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return link;
}

int Run(const ClientOptions& o) {
    std::unique_ptr<DisplayBackend> backend;
    InstanceLink links;
    try {
        const std::string folder = DataFolder(o);
        // A client runs on this folder already: it takes the link, and this start ends.
        if (o.deepLink && InstanceLink::HandOver(folder, *o.deepLink)) {
            Log::Info("client: the link went to the client that runs on " + folder);
            return 0;
        }
        if (!links.Listen(folder)) Log::Warning("client: another client runs on " + folder);
        backend = Prepare(o);
    } catch (const std::exception& e) {
        Log::Error(std::string("the client did not start: ") + e.what());
        return 1;
    }
    DisplayBackend* b = backend.get();
    // Before Input starts the frame (order -1000) and the pointer system reads it, so that a frame
    // sees the events that came before it.
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [b] { b->PollInput(); }, -2000);
    FrameLoop::AddHook(FramePhase::FrameEnd, [b] { b->Present(); }, 100);
    // Links from later starts arrive as the system's deep-link event.
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [&links] {
        links.Poll([](const std::string& link) {
            if (LocalDevice* d = Services::LocalDeviceService()) d->ActivateDeepLink(link);
        });
    }, -1900);
    Application::SetTargetFrameRate(60);
    int code = FrameLoop::Run();
    Scene::LoadEmptyScene("");
    backend->Close();
    Log::Info("client stopped");
    Log::FlushRepeats(true);
    return code;
}

}  // namespace ClientStart
