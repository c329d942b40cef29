/*
 * Builds object trees from JSON or from existing objects and puts the public Scene calls on top of
 * the shared EngineWorld state. Creation has two steps: the tree is built while a counter marks
 * building in progress, then it is activated. Because activation and destruction can run code that
 * removes objects, ids rather than pointers are carried across those calls. A scene load clears
 * the non-persistent roots, builds and activates the new ones, then tells the listeners. Searches
 * pass over objects that are inactive or due for destruction.
 */
#include "platform/engine/scene.h"

#include <filesystem>
#include <stdexcept>

#include "platform/engine/application.h"
#include "platform/engine/engine_world.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"

using nlohmann::json;

namespace {
EngineWorld& W() { return EngineWorld::Get(); }

// Scene and template names come from the command line and from content: they name a
// file inside the content folder and nothing else.
void CheckName(std::string_view what, std::string_view name) {
    // The two dots are refused anywhere, so "a..b" fails as well. An embedded null character could
    // cut the path short when it reaches the file system.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw std::invalid_argument(std::string(what) + " name not allowed: \"" + std::string(name) + "\"");
}

// Does not check the name; both callers run CheckName first.
std::filesystem::path ScenePath(const std::string& name) {
    return std::filesystem::path(Application::contentPath()) / "scenes" / (name + ".json");
}

// All or nothing: [1, "x", 3] gives the whole fallback, not a mix of read and default parts.
Vector3 ReadVector(const json& j, Vector3 fallback) {
    if (!j.is_array() || j.size() != 3) return fallback;
    for (auto& v : j)
        if (!v.is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// Three numbers are read as Euler angles and four as a quaternion, which is normalized because
// written values need not have unit length. Other shapes give no rotation.
Quaternion ReadRotation(const json& j) {
    if (!j.is_array()) return Quaternion::identity;
    for (auto& v : j)
        if (!v.is_number()) return Quaternion::identity;
    if (j.size() == 3) return Quaternion::Euler(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
    if (j.size() == 4) return Quaternion::Normalize({j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()});
    return Quaternion::identity;
}

void CollectTree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (Transform* t : o.transform().children()) CollectTree(t->sceneObject(), out);
}

// The object list can hold empty slots, hence the null test.
bool Findable(const SceneObject* o) { return o && !o->IsDestroyRequested() && o->activeInHierarchy(); }
}  // namespace

// ---------------------------------------------------------------- building

SceneObject& EngineWorld::Build(const json& j, Transform* parent) {
    // Callers raise the building counter first and activate the tree afterwards, so the fields
    // below can be set one by one before the object wakes.
    if (!j.is_object()) throw std::runtime_error("scene object is not a JSON object");
    SceneObject& o = NewObject(Json::GetString(j, "name", "New Object"), parent);
    Retag(o, Tag(Json::GetString(j, "tag", "Untagged")));
    o.layer_ = Json::GetInt(j, "layer", 0);
    o.activeSelf_ = Json::GetBool(j, "active", true);
    if (const json* t = Json::Find(j, "transform"); t && t->is_object()) {
        // A missing key leaves the value that NewObject gave, while a present but malformed one is
        // set to the default named here.
        if (auto it = t->find("position"); it != t->end()) o.transform_.localPosition_ = ReadVector(*it, Vector3::zero);
        if (auto it = t->find("rotation"); it != t->end()) o.transform_.localRotation_ = ReadRotation(*it);
        if (auto it = t->find("scale"); it != t->end()) o.transform_.localScale_ = ReadVector(*it, Vector3::one);
    }
    for (const json* c : Json::GetObjects(j, "components")) {
        std::string type = Json::GetString(*c, "type");
        auto f = factories.find(type);
        // An unknown type costs just that component; the rest of the object and its children are
        // still built.
        if (f == factories.end()) {
            Log::Error("scene object \"" + o.name_ + "\": unknown component type \"" + type + "\"");
            continue;
        }
        std::unique_ptr<Component> comp = f->second.make(*c);
        // A factory may decline by returning null, which skips the component without a log entry.
        if (!comp) continue;
        comp->typeName_ = type;
        comp->cloner_ = f->second.clone;
        // Held through a shared pointer to constant JSON, so copies of the component can refer to
        // the same settings without duplicating them.
        comp->settings_ = std::make_shared<const json>(*c);
        comp->enabled_ = Json::GetBool(*c, "enabled", true);
        Attach(o, std::move(comp));
    }
    // Children come after the parent's components and follow the same steps, so recursion goes as
    // deep as the JSON nests.
    for (const json* ch : Json::GetObjects(j, "children")) Build(*ch, &o.transform_);
    return o;
}

SceneObject& EngineWorld::Copy(const SceneObject& src, Transform* parent, bool isRoot) {
    // Just the top of the copied tree gets the suffix; the recursive call passes false and keeps
    // the children's names.
    SceneObject& o = NewObject(isRoot ? src.name_ + "(Clone)" : src.name_, parent);
    Retag(o, src.tag_);
    o.layer_ = src.layer_;
    o.activeSelf_ = src.activeSelf_;
    o.transform_.localPosition_ = src.transform_.localPosition_;
    o.transform_.localRotation_ = src.transform_.localRotation_;
    o.transform_.localScale_ = src.transform_.localScale_;
    for (auto& c : src.components_) {
        if (c->dead_) continue;
        std::unique_ptr<Component> copy = c->Clone();
        // The type name, cloner, settings and enabled state are carried over before Attach, the
        // same order as in Build.
        copy->typeName_ = c->typeName_;
        copy->cloner_ = c->cloner_;
        copy->settings_ = c->settings_;
        copy->enabled_ = c->enabled_;
        Attach(o, std::move(copy));
    }
    for (Transform* t : src.transform_.children_) Copy(t->sceneObject(), &o.transform_, false);
    return o;
}

const json& EngineWorld::TemplateJson(std::string_view name) {
    // Registered templates win over cached and stored ones of the same name. They are also looked
    // up before CheckName, so their names are not bound by the file name rules.
    if (auto it = registeredTemplates.find(name); it != registeredTemplates.end()) return it->second;
    if (auto it = templateCache.find(name); it != templateCache.end()) return it->second;
    CheckName("template", name);
    auto path = std::filesystem::path(Application::contentPath()) / "templates" / (std::string(name) + ".json");
    if (!std::filesystem::exists(path)) throw std::runtime_error("unknown template \"" + std::string(name) + "\"");
    json j = Json::LoadFile(path);
    // A file is read once and then served from the cache. A failed lookup is not remembered, so a
    // template file added later is found on the next call.
    return templateCache.emplace(std::string(name), std::move(j)).first->second;
}

void EngineWorld::LoadSceneJson(const std::string& name, const json& scene) {
    // Tested before anything is destroyed, so a malformed scene leaves the current one in place.
    if (!scene.is_object()) throw std::runtime_error("scene \"" + name + "\" is not a JSON object");
    // Everything that does not survive goes first, with its callbacks.
    std::vector<std::uint64_t> doomed;
    // Ids are gathered first because destroying one object may remove others from the list; the
    // lookup below skips those that are gone.
    for (auto& o : objects)
        if (o && !o->transform_.parent_ && !o->persistent_) doomed.push_back(o->id_);
    for (std::uint64_t id : doomed)
        if (SceneObject* o = FindObjectById(id)) DestroyObjectNow(*o);
    // Changed after the old objects are destroyed, so their callbacks still see the previous
    // scene's name.
    sceneName = name;
    std::vector<std::uint64_t> roots;
    // Objects created from here on have this id or a higher one, which lets DiscardSince take back
    // a half-built scene.
    std::uint64_t first = nextId;
    ++building;
    try {
        for (const json* j : Json::GetObjects(scene, "objects")) roots.push_back(Build(*j, nullptr).id_);
    } catch (...) {
        --building;
        DiscardSince(first);
        throw;
    }
    --building;
    // All roots are built before the first is activated, so waking objects can find the others.
    // One of them may destroy a later root, hence the lookup by id.
    for (std::uint64_t id : roots)
        if (SceneObject* o = FindObjectById(id)) ActivateTree(*o);
    // Iterates over a copy, so a listener may add or remove listeners meanwhile; changes take
    // effect at the next load.
    auto ls = listeners;
    for (auto& [id, fn] : ls) EngineCall("scene-loaded listener", nullptr, [&] { fn(name); });
}

// ---------------------------------------------------------------- Scene

void Scene::RegisterComponent(std::string type, ComponentFactory factory) {
    // Registering a type again replaces its factory. No clone function is stored here, unlike in
    // RegisterTyped.
    W().factories[std::move(type)] = EngineWorld::Factory{std::move(factory), nullptr};
}

void Scene::RegisterTyped(std::string type, MakeFn make, CloneFn clone) {
    W().factories[std::move(type)] = EngineWorld::Factory{make, clone};
}

bool Scene::IsRegistered(std::string_view type) { return W().factories.find(type) != W().factories.end(); }

// Notes the name and loads nothing yet. A second request made while one is pending replaces it.
void Scene::LoadScene(std::string name) { W().pendingScene = std::move(name); }

// The name check, the existence test and the JSON reading come before LoadSceneJson, so a failure
// in any of them leaves the running scene untouched.
void Scene::LoadSceneNow(const std::string& name) {
    CheckName("scene", name);
    auto path = ScenePath(name);
    if (!std::filesystem::exists(path)) throw std::runtime_error("no scene \"" + name + "\" at " + path.string());
    json j = Json::LoadFile(path);
    W().LoadSceneJson(name, j);
}

void Scene::LoadSceneFromJson(const std::string& name, const json& scene) { W().LoadSceneJson(name, scene); }

// An empty JSON object lists no objects, so this clears the non-persistent ones and still notifies
// the listeners.
void Scene::LoadEmptyScene(const std::string& name) { W().LoadSceneJson(name, json::object()); }

// A name that CheckName refuses counts as a scene that does not exist, so the caller gets false
// instead of an exception.
bool Scene::SceneExists(const std::string& name) {
    try {
        CheckName("scene", name);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return std::filesystem::exists(ScenePath(name));
}

const std::string& Scene::activeSceneName() { return W().sceneName; }
bool Scene::IsSceneLoadPending() { return W().pendingScene.has_value(); }

Scene::ListenerId Scene::AddSceneLoadedListener(std::function<void(const std::string&)> fn) {
    ListenerId id = W().nextListener++;
    W().listeners.emplace_back(id, std::move(fn));
    return id;
}

// Removing an id that is not registered does nothing.
void Scene::RemoveSceneLoadedListener(ListenerId id) {
    auto& l = W().listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [&](auto& p) { return p.first == id; }), l.end());
}

// The mark goes on the root because scene loading looks at roots alone. The whole tree around the
// object therefore survives, siblings included.
void Scene::DontDestroyOnLoad(SceneObject& object) { object.transform().root().sceneObject().persistent_ = true; }

namespace {
// Builds a tree without waking it; a fault frees the part already built.
template <class F> SceneObject& BuildTree(F&& build) {
    auto& w = W();
    std::uint64_t first = w.nextId;
    // A counter rather than a flag, so a build started within another does not end the outer one.
    // Both ways out must lower it.
    ++w.building;
    try {
        SceneObject& o = build();
        --w.building;
        return o;
    } catch (...) {
        --w.building;
        w.DiscardSince(first);
        throw;
    }
}
}  // namespace

SceneObject& Scene::CreateFromJson(const json& object, Transform* parent) {
    auto& w = W();
    SceneObject* o = &BuildTree([&]() -> SceneObject& { return w.Build(object, parent); });
    // Read before activation, since the object may destroy itself while waking and o would then
    // dangle. The lookup afterwards turns that case into an exception instead of a dead reference.
    std::uint64_t id = o->GetInstanceID();
    w.ActivateTree(*o);
    if (!FindObjectById(id)) throw std::runtime_error("object destroyed while it was created");
    return *o;
}

SceneObject& Scene::Instantiate(std::string_view templateName, Transform* parent) {
    const json& j = W().TemplateJson(templateName);
    // The reference points into the shared template store, so the name is changed on a copy. A
    // template "orc" without a name of its own becomes "orc(Clone)".
    json copy = j;
    copy["name"] = Json::GetString(j, "name", std::string(templateName)) + "(Clone)";
    return CreateFromJson(copy, parent);
}

SceneObject& Scene::Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                                Transform* parent) {
    const json& j = W().TemplateJson(templateName);
    json copy = j;
    copy["name"] = Json::GetString(j, "name", std::string(templateName)) + "(Clone)";
    auto& w = W();
    SceneObject* o = &BuildTree([&]() -> SceneObject& { return w.Build(copy, parent); });
    // Placed between building and activation, so code that runs on waking already sees the final
    // position instead of the template's.
    o->transform().SetPositionAndRotation(position, rotation);
    std::uint64_t id = o->GetInstanceID();
    w.ActivateTree(*o);
    if (!FindObjectById(id)) throw std::runtime_error("object destroyed while it was created");
    return *o;
}

namespace {
SceneObject& InstantiateCopy(const SceneObject& original, Transform* parent, const Vector3* pos,
                             const Quaternion* rot) {
    auto& w = W();
    Vector3 wp = original.transform().position();
    Quaternion wr = original.transform().rotation();
    SceneObject* o = &BuildTree([&]() -> SceneObject& { return w.Copy(original, parent, true); });
    // An explicit pose comes as a pair, so rot is set whenever pos is. With neither pose nor
    // parent the copy takes the original's world pose: local (1,0,0) under an unrotated, unscaled
    // parent at (10,0,0) becomes (11,0,0). With just a parent, the copied local values apply under
    // the new one.
    if (pos)
        o->transform().SetPositionAndRotation(*pos, *rot);
    else if (!parent)
        o->transform().SetPositionAndRotation(wp, wr);
    std::uint64_t id = o->GetInstanceID();
    w.ActivateTree(*o);
    if (!FindObjectById(id)) throw std::runtime_error("object destroyed while it was created");
    return *o;
}
}  // namespace

SceneObject& Scene::Instantiate(const SceneObject& original, Transform* parent) {
    return InstantiateCopy(original, parent, nullptr, nullptr);
}

SceneObject& Scene::Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation, Transform* parent) {
    return InstantiateCopy(original, parent, &position, &rotation);
}

// Loads the template in order to answer, so a later Instantiate finds it cached. A file that
// cannot be read as JSON counts as missing.
bool Scene::TemplateExists(std::string_view templateName) {
    try {
        W().TemplateJson(templateName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns a pointer into the template store, not a copy; registering the same name again changes
// or frees what it points to.
const json* Scene::TemplateSettings(std::string_view templateName) {
    try {
        return &W().TemplateJson(templateName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void Scene::RegisterTemplate(std::string name, const json& object) {
    // Must come before the next line, which moves name away.
    W().templateCache.erase(name);
    W().registeredTemplates[std::move(name)] = object;
}

void Scene::Destroy(SceneObject& object, float delaySeconds) {
    auto& w = W();
    // An immediate request is marked at once, so searches skip the object although its removal
    // still waits in the queue. A delayed one stays findable until it is due.
    if (delaySeconds <= 0.0f) w.MarkDestroyRequested(object);
    const double now = engine_detail::frameClocks.gameTime;
    // The entry holds an id, so it can outlive the object. At game time 10 a delay of 2.5 is due
    // at 12.5, and a negative delay counts as 0.
    w.destroys.push_back({object.GetInstanceID(), true, now + (delaySeconds > 0.0f ? delaySeconds : 0.0f)});
}

void Scene::Destroy(Component& component, float delaySeconds) {
    auto& w = W();
    if (delaySeconds <= 0.0f) component.destroyRequested_ = true;
    const double now = engine_detail::frameClocks.gameTime;
    w.destroys.push_back({component.GetInstanceID(), false, now + (delaySeconds > 0.0f ? delaySeconds : 0.0f)});
}

// These two skip the queue and act before returning, so references to the target must not be used
// afterwards.
void Scene::DestroyImmediate(SceneObject& object) { W().DestroyObjectNow(object); }
void Scene::DestroyImmediate(Component& component) { W().DestroyComponentNow(component); }

// Walks the objects in stored order and returns the first match, so the cost grows with the scene.
SceneObject* Scene::Find(std::string_view name) {
    for (auto& o : W().objects)
        if (Findable(o.get()) && o->name() == name) return o.get();
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) { return FindWithTag(Tag::Find(tag)); }

std::vector<SceneObject*> Scene::FindAllWithTag(std::string_view tag) { return FindAllWithTag(Tag::Find(tag)); }

SceneObject* Scene::FindWithTag(Tag tag) {
    auto& w = W();
    // The default tag is searched through all objects; other tags use the list kept for them,
    // which is null when there is none.
    if (tag == Tag()) {
        for (auto& o : w.objects)
            if (Findable(o.get()) && o->CompareTag(tag)) return o.get();
        return nullptr;
    }
    if (const auto* list = w.TaggedWith(tag))
        for (SceneObject* o : *list)
            if (Findable(o)) return o;
    return nullptr;
}

std::vector<SceneObject*> Scene::FindAllWithTag(Tag tag) {
    auto& w = W();
    std::vector<SceneObject*> out;
    if (tag == Tag()) {
        for (auto& o : w.objects)
            if (Findable(o.get()) && o->CompareTag(tag)) out.push_back(o.get());
    } else if (const auto* list = w.TaggedWith(tag)) {
        for (SceneObject* o : *list)
            if (Findable(o)) out.push_back(o);
    }
    return out;
}

// The result is a snapshot of plain pointers, valid only while those components live.
std::vector<Component*> Scene::AllComponents(bool includeInactive) {
    std::vector<Component*> out;
    for (const auto& slot : W().components) {
        Component* c = slot.c;
        if (!c || c->IsDestroyRequested()) continue;
        if (!includeInactive && !c->sceneObject().activeInHierarchy()) continue;
        out.push_back(c);
    }
    return out;
}

// The first request for a type scans all components with the given test; later ones return the
// stored list and ignore the function passed. The list is not filtered by state, which is what
// Searchable is for.
const std::vector<Component*>& Scene::ComponentsOfType(const std::type_info& type, bool (*is)(const Component*)) {
    auto& w = W();
    auto [it, fresh] = w.byType.try_emplace(&type);
    EngineWorld::TypeList& t = it->second;
    if (fresh) {
        t.is = is;
        for (const auto& slot : w.components)
            if (slot.c && is(slot.c)) t.list.push_back(slot.c);
        // Each concrete type learns again which lists it belongs to.
        w.listsOf.clear();
    }
    return t.list;
}

bool Scene::Searchable(const Component& c, bool includeInactive) {
    return !c.IsDestroyRequested() && (includeInactive || c.sceneObject().activeInHierarchy());
}

// Unlike the searches above, this includes inactive roots and those already due for destruction.
std::vector<SceneObject*> Scene::RootObjects() {
    std::vector<SceneObject*> out;
    for (auto& o : W().objects)
        if (o && !o->transform().parent()) out.push_back(o.get());
    return out;
}

// Counted from the id index, because the object list can contain empty slots.
std::size_t Scene::objectCount() { return W().objectsById.size(); }
