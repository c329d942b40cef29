#pragma once
// The world a client road runs against: the web service stand-in, map servers of rizador on
// free ports. Header-only, for the end-to-end tests.
#include <filesystem>
#include <regex>
#include <string>

#include "e2e_programs.h"
#include "net/tcp_transport.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/halvex_process.h"

namespace e2e {

struct WebStandIn {
    HalvexChild process;
    uint16_t port = 0;
    std::string certificate;
    // Starts game-web on the folder at a free port; false when it did not come up.
    bool Start(const std::filesystem::path& folder, const std::string& log = "web.log") {
        process.Start(GAME_WEB_BINARY, {"-dataPath", folder.string(), "-port", "0"}, folder / log);
        const std::regex line(R"(listening on https://127\.0\.0\.1:(\d+) \(certificate ([^)]+)\))");
        std::smatch m;
        std::string out;
        bool up = PumpUntil([&] {
            out = process.Output();
            return std::regex_search(out, m, line) || process.WaitExit(std::chrono::milliseconds(0)) >= 0;
        }, std::chrono::seconds(30));
        if (up && m.empty()) return false;
        if (!up) return false;
        port = static_cast<uint16_t>(std::stoi(m[1].str()));
        certificate = m[2].str();
        return true;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
};

// A base port whose channels 0 to 2 are free now.
inline uint16_t FreeBasePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        TcpServerTransport probe;
        uint16_t base = probe.Listen(0, "127.0.0.1");
        probe.Stop();
        if (base == 0 || base > 65000) continue;
        bool free = true;
        for (int ch = 1; ch <= 2 && free; ++ch) {
            TcpServerTransport t;
            try {
                free = t.Listen(static_cast<uint16_t>(base + ch), "127.0.0.1") != 0;
            } catch (const std::exception&) {
                free = false;  // taken: the transport throws rather than answering 0
            }
            t.Stop();
        }
        if (free) return base;
    }
    return 0;
}

// A map server of rizador on the channel at the base port, entrance open, reporting to the web
// service as server.ini says.
inline bool StartMap(GameProcess& p, const WorkFolder& folder, uint16_t base, int ch) {
    p.Start({"-doruvida", "-zone", "rizador", "-ch", std::to_string(ch), "-port", std::to_string(base), "-dataPath",
             folder.path().string(), "-openEnterance"},
            {"GAME_PREFS_PATH=" + folder.prefsFile()});
    return p.WaitFor("channel " + std::to_string(ch) + " is open", std::chrono::seconds(60));
}

}  // namespace e2e
