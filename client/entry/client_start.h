#pragma once
// The client's start-up: its own data folder (preferences, downloads, settings), the display
// backend, the client components and the first scene.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DisplayBackend;

struct ClientOptions {
    bool nographics = false;
    std::optional<std::string> dataFolder;  // default: $GAME_CLIENT_DIR, else ~/.local/share/game-client
    std::optional<std::string> webHost, webCaFile;
    std::optional<int> basePort;
    std::string firstScene = "splash";
    // The "zun://" link the client was opened through (the system passes it as an argument).
    std::optional<std::string> deepLink;
};

namespace ClientStart {
// The data folder the options name (made 0700 when missing); throws when it cannot be made.
std::string DataFolder(const ClientOptions& o);
// Everything before the frame loop; the backend is open. Throws with the reason.
std::unique_ptr<DisplayBackend> Prepare(const ClientOptions& o);
// The "zun://" link among the arguments, taken out of them (the last one when several).
std::optional<std::string> TakeDeepLink(std::vector<std::string>& args);
// Prepare, the frame loop until quit, then an orderly end; the exit status.
int Run(const ClientOptions& o);
}  // namespace ClientStart
