// The game program: a headless map server with "-doruvida", else the client.
#include <charconv>
#include <string>

#include "platform/engine/engine.h"

namespace {
// "-ch" must be followed by an integer; the network start-up reads it again itself.
bool ChannelArgumentValid() {
    const auto& args = Application::GetCommandLineArgs();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-ch") continue;
        if (i + 1 >= args.size()) return false;
        const std::string& v = args[i + 1];
        int n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || end != v.data() + v.size()) return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    Application::SetCommandLine(argc, argv);
    Application::InstallSignalHandlers();
    if (auto dir = Application::ArgValue("-dataPath")) Application::SetDataPath(*dir);

    const bool server = Application::HasArg("-doruvida");
    const std::string zone = Application::ArgValue("-zone").value_or("rizador");
    if (!ChannelArgumentValid()) Log::Error("\"-ch\" must be followed by a channel number");

    try {
        if (Scene::SceneExists(zone))
            Scene::LoadSceneNow(zone);
        else
            Scene::LoadEmptyScene(zone);
    } catch (const std::exception& e) {
        Log::Error(std::string("scene \"") + zone + "\" could not be loaded: " + e.what());
        return 1;
    }
    Log::Info(std::string(server ? "map server" : "client") + " running scene \"" + zone + "\", data folder " +
              Application::dataPath());
    int code = FrameLoop::Run();
    Log::Info("game stopped");
    return code;
}
