// Linked into every test program: the process keeps its preferences in a file of its own, in a
// temporary folder removed at exit. Test programs run side by side, and a value one of them stores
// in the per-user file (the zone a client travels to, a bus key) would otherwise reach the others.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/prefs/prefs.h"

namespace {

struct OwnStore {
    std::filesystem::path folder;
    OwnStore() {
        if (const char* chosen = std::getenv("GAME_PREFS_PATH"); chosen && *chosen) return;  // a parent chose one
        std::string name = (std::filesystem::temp_directory_path() / "game-prefs-XXXXXX").string();
        if (!mkdtemp(name.data())) return;  // the per-user file then, as before
        folder = name;
        Prefs::UseFile(folder / "prefs.db");
    }
    ~OwnStore() {
        if (folder.empty()) return;
        Prefs::Close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const OwnStore store;

}  // namespace
