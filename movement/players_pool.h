#pragma once
// Client pools of inactive player objects handed to the networking layer when
// it spawns a player and taken back when it removes one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class NetworkClient;
struct ObjectSpawnMessage;

// A stack of inactive objects and the function that makes a new one; it makes
// its first object when it is created.
class ObjectPool {
public:
    ObjectPool() = default;
    explicit ObjectPool(std::function<SceneObject&()> create);
    SceneObject& Pop();
    void Push(SceneObject& o) { stack_.push_back(Handle<SceneObject>(o)); }
    size_t size() const { return stack_.size(); }

private:
    std::function<SceneObject&()> create_;
    std::vector<Handle<SceneObject>> stack_;
};

class PlayersPool : public Component {
public:
    static PlayersPool* singleton;
    std::string playerTemplate;
    uint32_t assetId = 0;           // the template's asset id in spawn messages
    NetworkClient* client = nullptr;  // where the handlers are registered
    int32_t currentCount = 0;
    ObjectPool pool;

    void Start() override;
    void OnDestroy() override;
    SceneObject* SpawnHandler(const ObjectSpawnMessage& msg);
    void UnspawnHandler(SceneObject& o) { Return(o); }
    SceneObject& Get(Vector3 position, Quaternion rotation);
    void Return(SceneObject& o);
    SceneObject& CreateNew();
};

class PlayersPoolNew : public Component {
public:
    static PlayersPoolNew* singleton;
    std::string playerTemplate;
    uint32_t assetId = 0;
    NetworkClient* client = nullptr;
    int32_t currentCount = 0;
    ObjectPool poolElf, poolOrk;  // nation 1; every other nation
    bool isModActive = false;
    std::string ModCharacterElf, ModCharacterOrk;  // templates of the mod characters

    void Start() override;
    void OnDestroy() override;
    SceneObject* SpawnHandler(const ObjectSpawnMessage& msg);
    void UnspawnHandler(SceneObject& o) { Return(o); }
    SceneObject& Get(Vector3 position, Quaternion rotation, uint8_t nation);
    void Return(SceneObject& o);
    SceneObject& CreateNewElf() { return Create(true); }
    SceneObject& CreateNewOrk() { return Create(false); }

private:
    SceneObject& Create(bool elf);
};
