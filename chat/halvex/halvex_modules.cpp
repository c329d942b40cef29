/*
 * Holds the server and the client back until their modules are set up. ModuleManager::Awake saves
 * and clears both AutoStart flags, Start empties the registry, and the first Update collects the
 * modules, initialises them in dependency order and then starts whichever side had its flag set.
 * _modules and _order must hold the same keys, since Ordered looks each one up with at().
 * HalvexArgs and TickRate work apart from this, on the command line and the frame rate.
 */
#include "chat/halvex/halvex_modules.h"

#include <charconv>
#include <stdexcept>

#include "chat/halvex/halvex_network.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace Halvex {

namespace {
std::map<std::type_index, Handle<SceneObject>>& Instances() {
    static std::map<std::type_index, Handle<SceneObject>> m;
    return m;
}
}  // namespace

HalvexModule::~HalvexModule() = default;

// A module that doesn't override this overload only logs; the manager still counts it as
// initialised.
void HalvexModule::Initialize(HalvexServer&, ModuleManager&) {
    Log::Warning("[Module Manager] Initialize HalvexServer not found for module");
}

void HalvexModule::Initialize(HalvexClient&, ModuleManager&) {
    Log::Warning("[Module Manager] Initialize HalvexClient not found for module");
}

void HalvexModule::Initialize(HalvexCommon&, ModuleManager&) {
    throw std::logic_error("HalvexModule.Initialize(HalvexCommon) is not implemented");
}

// Keyed by the dynamic type, so a call from a base constructor would register the base class
// instead. When another live object holds the entry, this module's whole scene object is
// destroyed, not just the component.
bool HalvexModule::DestroyIfExists() {
    auto& inst = Instances();
    std::type_index key(typeid(*this));
    auto it = inst.find(key);
    if (it != inst.end()) {
        if (SceneObject* o = it->second.Get(); o && o != &sceneObject()) {
            Destroy(sceneObject());
            return true;
        }
        // emplace leaves an existing key alone, so the stale entry has to go first.
        inst.erase(it);
    }
    inst.emplace(key, Handle<SceneObject>(sceneObject()));
    return false;
}

void HalvexModule::ClearInstancesForTests() { Instances().clear(); }

ModuleManager::ModuleManager(const nlohmann::json& s) {
    SearchChildrenForModule = Json::GetBool(s, "SearchChildrenForModule", SearchChildrenForModule);
}

void ModuleManager::Awake() {
    client = GetComponent<HalvexClient>();
    server = GetComponent<HalvexServer>();
    if (client) {
        _cachedClientAutoStartValue = client->AutoStart;
        client->AutoStart = false;
    }
    if (server) {
        _cachedServerAutoStartValue = server->AutoStart;
        server->AutoStart = false;
    }
}

void ModuleManager::Start() {
    _modules.clear();
    _order.clear();
    _initializedModules.clear();
}

void ModuleManager::Update() {
    if (_initializeComplete) return;
    // Set before the work, so a failed attempt isn't repeated on the next frame. A duplicate
    // module class ends it with neither side started.
    _initializeComplete = true;
    std::vector<HalvexModule*> found;
    if (SearchChildrenForModule) {
        found = GetComponentsInChildren<HalvexModule>();
    } else {
        found = Scene::FindComponents<HalvexModule>();
    }
    try {
        for (HalvexModule* m : found) AddModule(*m);
    } catch (const std::logic_error& e) {
        Log::Error(e.what());
        return;
    }
    InitializeModules(client, server);
    if (server && _cachedServerAutoStartValue) {
        server->AutoStart = true;
        server->StartHalvex();
    }
    if (client && _cachedClientAutoStartValue) {
        client->AutoStart = true;
        client->StartHalvex();
    }
}

// Throws before touching either container, so a refused module leaves the registry as it was.
void ModuleManager::AddModule(HalvexModule& module) {
    std::type_index key(typeid(module));
    if (_modules.count(key)) throw std::logic_error("A module already exists in the server: " + module.FullName());
    _modules.emplace(key, &module);
    _order.push_back(key);
}

bool ModuleManager::RemoveModule(HalvexModule& module) {
    std::type_index key(typeid(module));
    // Matches by class, not by address. The key stays in _initializedModules, which is why
    // Satisfied looks it up in _modules again.
    if (!_modules.erase(key)) return false;
    std::erase(_order, key);
    return true;
}

std::vector<HalvexModule*> ModuleManager::Ordered() const {
    std::vector<HalvexModule*> out;
    for (auto& k : _order) out.push_back(_modules.at(k));
    return out;
}

bool ModuleManager::Satisfied(const ModuleDependency& d) const {
    for (auto& k : _initializedModules) {
        auto it = _modules.find(k);
        if (it != _modules.end() && d.isA(*it->second)) return true;
    }
    return false;
}

// Repeats passes until nothing more can start. Optional dependencies are waited for until a pass
// makes no progress, then ignored until one module gets in. Say A optionally wants B, B needs C,
// and they were added as A, B, C: the passes start C, then B, then A. Without B, C starts first
// and A follows in the relaxed pass. Modules in a cycle of required dependencies never start, and
// the result is false.
bool ModuleManager::InitializeModules(HalvexClient* c, HalvexServer* s) {
    bool checkOptional = true;
    const std::string owner = sceneObject().name();
    while (true) {
        bool changed = false;
        // Ordered returns a copy, so an Initialize that adds a module doesn't disturb this loop;
        // the next pass picks the new one up.
        for (HalvexModule* m : Ordered()) {
            std::type_index key(typeid(*m));
            if (_initializedModules.count(key)) continue;
            bool ready = true;
            for (auto& d : m->Dependencies()) ready = ready && Satisfied(d);
            if (ready && checkOptional)
                for (auto& d : m->OptionalDependencies()) ready = ready && Satisfied(d);
            if (!ready) continue;
            if (s) {
                m->Initialize(*s, *this);
                Log::Warning("[" + owner + "] Loaded HalvexServer Module: " + m->FullName());
            }
            if (c) {
                m->Initialize(*c, *this);
                Log::Warning("[" + owner + "] Loaded HalvexClient Module: " + m->FullName());
            }
            _initializedModules.insert(key);
            // Later modules in this same pass wait for their optional dependencies again, as this
            // one may have unblocked them.
            checkOptional = true;
            changed = true;
        }
        if (changed) continue;
        if (checkOptional) {
            checkOptional = false;
            continue;
        }
        break;
    }
    return GetUninitializedModules().empty();
}

std::vector<HalvexModule*> ModuleManager::GetInitializedModules() const {
    std::vector<HalvexModule*> out;
    for (auto* m : Ordered())
        if (_initializedModules.count(std::type_index(typeid(*m)))) out.push_back(m);
    return out;
}

std::vector<HalvexModule*> ModuleManager::GetUninitializedModules() const {
    std::vector<HalvexModule*> out;
    for (auto* m : Ordered())
        if (!_initializedModules.count(std::type_index(typeid(*m)))) out.push_back(m);
    return out;
}

HalvexArgs::HalvexArgs() : HalvexArgs(Application::GetCommandLineArgs()) {}

HalvexArgs::HalvexArgs(std::vector<std::string> args) : args_(std::move(args)) { Read(); }

// Runs inside the constructor, so it sees the default Names; changing Names afterwards affects
// only later Extract calls.
void HalvexArgs::Read() {
    NetworkAddress = ExtractValue(Names.NetworkAddress, "localhost");
    NetworkPort = ExtractValueInt(Names.NetworkPort, 7777);
    UniqueID = ExtractValue(Names.UniqueID, "");
    SceneName = ExtractValue(Names.SceneName, "");
}

// The first exact match wins. A name in last place has no value and gives the default; otherwise
// the next argument is taken as it stands, even if it is another name.
std::string HalvexArgs::ExtractValue(std::string_view argName, std::string defaultValue) const {
    for (std::size_t i = 0; i < args_.size(); ++i)
        if (args_[i] == argName) return i + 1 < args_.size() ? args_[i + 1] : defaultValue;
    return defaultValue;
}

std::int32_t HalvexArgs::ExtractValueInt(std::string_view argName, std::int32_t defaultValue) const {
    std::string v = ExtractValue(argName, "");
    std::int32_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be a number in range: "7777x" stops short of the end and 3000000000
    // overflows int32, so both give the default.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return defaultValue;
    return n;
}

// True even for a name in last place, where ExtractValue falls back to the default.
bool HalvexArgs::IsProvided(std::string_view argName) const {
    for (auto& a : args_)
        if (a == argName) return true;
    return false;
}

TickRate::TickRate(const nlohmann::json& s) { tickRate = Json::GetInt(s, "tickRate", tickRate); }

void TickRate::Start() { Application::SetTargetFrameRate(tickRate); }

void RegisterHalvexModuleComponents() {
    Scene::RegisterComponent<TickRate>("TickRate");
    Scene::RegisterComponent<ModuleManager>("ModuleManager");
}

}  // namespace Halvex
