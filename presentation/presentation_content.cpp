#include "presentation/presentation_content.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/assets/assets.h"
#include "platform/engine/log.h"

namespace {

// Three numbers give an opaque color: [1, 0.5, 0] becomes 1, 0.5, 0 with alpha 1. Anything
// shorter, or no array at all, gives the fallback.
Color ReadColor(const nlohmann::json& j, Color fallback = Color::white()) {
    if (!j.is_array() || j.size() < 3) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() > 3 ? j[3].get<float>() : 1.0f};
}

Vector3 ReadVector(const nlohmann::json& j) {
    if (!j.is_array() || j.size() < 3) return Vector3::zero;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// A section of the file, or an empty value when it is missing (kept alive with the file).
const nlohmann::json& Section(const nlohmann::json& j, const char* key, bool array) {
    // Static, because the function returns a reference. A section of the wrong kind counts as
    // missing, so the loops in Load simply run zero times.
    static const nlohmann::json emptyArray = nlohmann::json::array(), emptyObject = nlohmann::json::object();
    auto it = j.find(key);
    if (it == j.end() || (array ? !it->is_array() : !it->is_object())) return array ? emptyArray : emptyObject;
    return *it;
}

PresentationContent Load() {
    PresentationContent c;
    std::string path = GameDataDir() + "/presentation/presentation.json";
    std::ifstream in(path);
    if (!in) {
        Log::Warning("presentation content missing: " + path);
        return c;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        Log::Error("presentation content unreadable: " + std::string(e.what()));
        return c;
    }
    for (const auto& s : Section(j, "clips", true))
        c.clips.push_back({s.value("name", ""), s.value("lenght", 0.0f)});
    for (const auto& [k, v] : Section(j, "families", false).items()) c.families[k] = ReadColor(v);
    // A piece without entries of its own becomes a "Cube" of size 1, 1, 1 with no offset.
    for (const auto& [k, v] : Section(j, "pieces", false).items())
        c.pieces[k] = {v.value("mesh", "Cube"), ReadVector(v.value("offset", nlohmann::json())),
                       ReadVector(v.value("size", nlohmann::json::array({1, 1, 1})))};
    for (const auto& [k, v] : Section(j, "mounts", false).items()) c.mounts[k] = ReadVector(v);
    for (const auto& p : Section(j, "parlamalar", true))
        c.parlamalar.push_back({p.value("taban", 0.0f), p.value("tavan", 0.0f), p.value("sonukSure", 1.0f),
                                p.value("gecisSure", 1.0f), p.value("yanikSure", 1.0f), p.value("yaniyor", false)});
    for (const auto& g : Section(j, "glowColors", true)) c.glowColors.push_back(ReadColor(g));
    for (const auto& [k, v] : Section(j, "effects", false).items())
        c.effects[k] = {ReadColor(v.value("color", nlohmann::json())), v.value("life", 1.0f), v.value("ground", false),
                        v.value("radius", 1.0f)};
    for (const auto& a : Section(j, "areaEffects", true)) c.areaEffects.push_back(a.get<std::string>());
    for (const auto& [k, v] : Section(j, "numbers", false).items())
        c.numbers[k] = {ReadColor(v.value("color", nlohmann::json())), v.value("size", 22)};
    for (const auto& [k, v] : Section(j, "sounds", false).items())
        c.sounds[k] = v.get<std::vector<std::string>>();
    for (const auto& w : Section(j, "weather", true))
        c.weather.push_back({w.value("name", ""), ReadColor(w.value("sky", nlohmann::json())),
                             ReadColor(w.value("fog", nlohmann::json())), w.value("fogDensity", 0.0f),
                             w.value("ambient", 1.0f), w.value("particles", "")});
    return c;
}

std::optional<PresentationContent>& Slot() {
    static std::optional<PresentationContent> c;
    return c;
}

}  // namespace

// The reference stays good until ResetForTests empties the slot; the next call then reads the file
// again.
const PresentationContent& PresentationContent::Get() {
    if (!Slot()) Slot() = Load();
    return *Slot();
}

void PresentationContent::ResetForTests() { Slot().reset(); }

// An exact key wins over a prefix. After that the first family whose name begins the key is taken,
// so "orc" would serve "orc_red". The empty name is passed over because it begins every key; with
// no match the color is a mid grey.
Color PresentationContent::Family(const std::string& key) const {
    if (auto it = families.find(key); it != families.end()) return it->second;
    for (const auto& [k, v] : families)
        if (!k.empty() && key.rfind(k, 0) == 0) return v;
    return {0.6f, 0.6f, 0.6f, 1};
}

// The pointer leads into the loaded table and is null when no name matches, so callers must test
// it.
const PieceShape* PresentationContent::PieceFor(const std::string& key) const {
    if (auto it = pieces.find(key); it != pieces.end()) return &it->second;
    for (const auto& [k, v] : pieces)
        if (key.rfind(k, 0) == 0) return &v;
    return nullptr;
}

// Exact kinds only, without the prefix search. The empty list is static so that the returned
// reference stays valid.
const std::vector<std::string>& PresentationContent::Sounds(const std::string& kind) const {
    static const std::vector<std::string> none;
    auto it = sounds.find(kind);
    return it == sounds.end() ? none : it->second;
}
