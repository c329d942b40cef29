#pragma once
// Halvex modules, the manager that initialises them in dependency order before the server
// listens and the client connects, the command-line reader of spawned servers, the tick rate.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/scene_object.h"

namespace Halvex {

class HalvexServer;
class HalvexClient;
class HalvexCommon;
class ModuleManager;
class HalvexModule;

// A module class named as a dependency: satisfied by a module of that class or of one derived from it.
struct ModuleDependency {
    std::type_index type;
    std::function<bool(const HalvexModule&)> isA;
};

class HalvexModule : public Component {
public:
    ~HalvexModule() override;
    virtual const std::vector<ModuleDependency>& Dependencies() const { return _dependencies; }
    virtual const std::vector<ModuleDependency>& OptionalDependencies() const { return _optionalDependencies; }
    virtual void Initialize(HalvexServer& server, ModuleManager& manager);
    virtual void Initialize(HalvexClient& client, ModuleManager& manager);
    // Never called by the manager.
    virtual void Initialize(HalvexCommon& common, ModuleManager& manager);
    // "Halvex.ChatServer" and the like.
    virtual std::string FullName() const = 0;

    template <class T> void AddDependency() { _dependencies.push_back(Dep<T>()); }
    template <class T> void AddOptionalDependency() { _optionalDependencies.push_back(Dep<T>()); }
    // Keeps one module object per class in the process; true when this one was destroyed.
    bool DestroyIfExists();
    static void ClearInstancesForTests();

private:
    template <class T> static ModuleDependency Dep() {
        return {std::type_index(typeid(T)), [](const HalvexModule& m) { return dynamic_cast<const T*>(&m) != nullptr; }};
    }
    std::vector<ModuleDependency> _dependencies, _optionalDependencies;
};

class ModuleManager : public Component {
public:
    ModuleManager() = default;
    explicit ModuleManager(const nlohmann::json& settings);

    HalvexClient* client = nullptr;
    HalvexServer* server = nullptr;
    bool SearchChildrenForModule = true;

    void Awake() override;
    void Start() override;
    void Update() override;

    // Throws std::logic_error for a second module of one class.
    void AddModule(HalvexModule& module);
    bool RemoveModule(HalvexModule& module);
    bool InitializeModules(HalvexClient* client, HalvexServer* server);
    template <class T> T* GetModule() const {
        auto it = _modules.find(std::type_index(typeid(T)));
        if (it != _modules.end()) return dynamic_cast<T*>(it->second);
        for (auto* m : Ordered())
            if (auto* t = dynamic_cast<T*>(m)) return t;
        return nullptr;
    }
    std::vector<HalvexModule*> GetInitializedModules() const;
    std::vector<HalvexModule*> GetUninitializedModules() const;
    bool initializeComplete() const { return _initializeComplete; }

private:
    std::vector<HalvexModule*> Ordered() const;
    bool Satisfied(const ModuleDependency& d) const;
    std::map<std::type_index, HalvexModule*> _modules;
    std::vector<std::type_index> _order;  // insertion order of _modules
    std::set<std::type_index> _initializedModules;
    bool _initializeComplete = false;
    bool _cachedClientAutoStartValue = false, _cachedServerAutoStartValue = false;
};

// The four arguments a spawned game server gets.
class HalvexArgs {
public:
    struct ArgNames {
        const char* NetworkAddress = "-NetworkAddress";
        const char* NetworkPort = "-NetworkPort";
        const char* UniqueID = "-UniqueID";
        const char* SceneName = "-SceneName";
    };
    // From the process's command line.
    HalvexArgs();
    explicit HalvexArgs(std::vector<std::string> args);

    ArgNames Names;
    std::string NetworkAddress;
    std::int32_t NetworkPort = 7777;
    std::string UniqueID, SceneName;

    std::string ExtractValue(std::string_view argName, std::string defaultValue = {}) const;
    std::int32_t ExtractValueInt(std::string_view argName, std::int32_t defaultValue = -1) const;
    bool IsProvided(std::string_view argName) const;

private:
    void Read();
    std::vector<std::string> args_;
};

class TickRate : public Component {
public:
    TickRate() = default;
    explicit TickRate(const nlohmann::json& settings);
    int tickRate = 30;
    void Start() override;
};

void RegisterHalvexModuleComponents();

}  // namespace Halvex
