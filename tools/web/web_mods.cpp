/*
 * Answers calls for mod details and mod pictures out of one data folder. A details call loads
 * mods.json anew, drops the entries that fail the checks and looks up the asked id in the rest. A
 * picture call skips that list and opens the file named after the id. No mod data is kept between
 * calls, so an edit to the folder shows in the next answer.
 */
#include "tools/web/web_mods.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"

namespace WebStandIn {

namespace {

struct Mod {
    std::string id, name, owner;
    int dependencyVersion = 3;  // the oldest client mod system that can apply it
};

// Takes 3 to 64 lowercase letters, digits or hyphens. With no dot or slash allowed, an id can
// become a file name without leaving its folder.
bool ModId(const std::string& id) {
    return id.size() >= 3 && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// What the client splits at ",": names and owners that hold none.
bool Plain(const std::string& s) { return !s.empty() && s.find_first_of(",\r\n") == std::string::npos; }

std::vector<Mod> Load(const std::filesystem::path& folder) {
    const auto file = folder / "mods.json";
    if (!std::filesystem::exists(file)) {
        nlohmann::json d = {{"mods",
                             {{{"id", "ko-maps"}, {"name", "Classic maps"}, {"owner", "zun"}, {"dependencyVersion", 3}},
                              {{"id", "ko-musics"}, {"name", "Classic music"}, {"owner", "zun"}, {"dependencyVersion", 3}},
                              {{"id", "ko-weapons"}, {"name", "Classic weapons"}, {"owner", "zun"}, {"dependencyVersion", 3}},
                              {{"id", "di-rezuvariro"}, {"name", "Classic characters"}, {"owner", "zun"}, {"dependencyVersion", 3}}}}};
        // A failure here or in the write isn't reported at once: the read below then finds no
        // file, and the parse turns that into the warning and an empty list.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::ofstream(file) << d.dump(1) << "\n";
    }
    std::ifstream in(file);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    std::vector<Mod> out;
    if (!j.is_object() || !j.contains("mods") || !j["mods"].is_array()) {
        Log::Warning("web: " + file.string() + " is not a mods list");
        return out;
    }
    for (const auto& m : j["mods"]) {
        if (!m.is_object()) continue;
        // A missing text becomes empty and is refused below; a missing dependencyVersion counts as
        // 3.
        Mod mod{m.value("id", ""), m.value("name", ""), m.value("owner", ""), m.value("dependencyVersion", 3)};
        if (!ModId(mod.id) || !Plain(mod.name) || !Plain(mod.owner)) {
            Log::Warning("web: a mod of " + file.string() + " with a bad id, name or owner is skipped");
            continue;
        }
        out.push_back(std::move(mod));
    }
    return out;
}

}  // namespace

std::optional<Answer> ModsAnswer(const Call& c, const std::filesystem::path& dataFolder) {
    static const std::string info = "/zunmods/getModInfos.php", image = "/zunmods/image/";
    if (c.path == info) {
        const std::string id = c.Field("mod").value_or("");
        const std::vector<Mod> mods = Load(dataFolder);
        auto it = std::find_if(mods.begin(), mods.end(), [&](const Mod& m) { return m.id == id; });
        // The presence of this field, spelled this way in the call, turns the lookup into the
        // install check.
        if (auto version = c.Field("depencyVersion")) {
            if (it == mods.end()) return Answer{200, "mod_not_found"};
            int v = 0;
            // Text with no leading number gives 0, so a mod that needs 3 answers mod_needs_update;
            // "3" against 3 is installable.
            std::istringstream(*version) >> v;
            if (v < it->dependencyVersion) return Answer{200, "mod_needs_update"};
            return Answer{200, "{installable}"};
        }
        if (it == mods.end()) return Answer{200, "mod_not_found"};
        return Answer{200, it->id + "," + it->name + "," + it->owner};
    }
    if (c.path.rfind(image, 0) == 0) {
        std::string name = c.path.substr(image.size());
        // The size test comes first so that the subtraction can't wrap below zero; five characters
        // leave at least one for the id.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".png") return Answer{404, "not_found"};
        const std::string id = name.substr(0, name.size() - 4);
        // Only ids reach the file system: no path of the caller's.
        if (!ModId(id)) return Answer{404, "not_found"};
        std::ifstream in(dataFolder / "mods" / (id + ".png"), std::ios::binary);
        if (!in) return Answer{404, "not_found"};
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return Answer{200, bytes.str(), "image/png"};
    }
    return std::nullopt;
}

}  // namespace WebStandIn
