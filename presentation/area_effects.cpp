/*
 * Shows timed effects from a pool and floating numbers that rise and fade. ShowEffectAt takes an
 * object of the wanted id from the free list, or builds one, and enters it in the live list;
 * Update follows mounts and sends expired effects back through Return. Numbers are plain records
 * without scene objects, drawn by a provider that Awake registers and OnDestroy removes. The live
 * list stays in order of showing, which Take uses to find the oldest.
 */
#include "presentation/area_effects.h"

#include <algorithm>
#include <set>

#include "entities/entity.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/presentation/rendering.h"
#include "platform/render/draw_list.h"
#include "presentation/presentation_content.h"

namespace {

// Warns once per unknown id, then uses the "default" entry, or a plain EffectLook if there is
// none. The fallback is static because a reference to it is returned.
const EffectLook& LookOf(const std::string& id) {
    const auto& fx = PresentationContent::Get().effects;
    if (auto it = fx.find(id); it != fx.end()) return it->second;
    static std::set<std::string> logged;
    if (logged.insert(id).second) Log::Warning("no effect template for " + id + "; the default is shown");
    static const EffectLook fallback;
    auto d = fx.find("default");
    return d == fx.end() ? fallback : d->second;
}

}  // namespace

AreaEffects* AreaEffects::Find() {
    if (SceneObject* o = Scene::FindWithTag("AreaEffectManager"))
        if (auto* a = o->GetComponent<AreaEffects>()) return a;
    return Scene::FindComponent<AreaEffects>();
}

void AreaEffects::Awake() {
    // Captures a handle instead of this, so a draw that comes after the component is gone does
    // nothing.
    provider_ = WorldVisuals::AddProvider([h = Handle<AreaEffects>(this)](DrawList& l) {
        if (AreaEffects* a = h.Get()) a->AddNumbers(l);
    });
}

void AreaEffects::OnDestroy() { WorldVisuals::RemoveProvider(provider_); }

// Pooled objects are matched by id because mesh and colour are set only at creation.
SceneObject* AreaEffects::Take(const std::string& id) {
    for (auto it = free.begin(); it != free.end(); ++it) {
        if (it->first != id) continue;
        SceneObject* o = it->second.Get();
        free.erase(it);
        if (o) return o;
        // The pooled object was destroyed elsewhere, so a replacement is sought below. The loop
        // must end here, since erase has invalidated the iterator.
        break;
    }
    std::size_t sameId = static_cast<std::size_t>(std::count_if(live.begin(), live.end(), [&](const Live& l) { return l.id == id; }));
    if (sameId >= kPoolCap) {
        // The oldest of the id makes room.
        auto oldest = std::find_if(live.begin(), live.end(), [&](const Live& l) { return l.id == id; });
        Return(static_cast<std::size_t>(oldest - live.begin()));
        // Normally the retry picks up the object just returned. If that one no longer existed,
        // Return only dropped its entry, and the retry counts one fewer.
        return Take(id);
    }
    const EffectLook& look = LookOf(id);
    SceneObject& o = SceneObject::Create("fx_" + id, &transform());
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.loop = true;
    auto& r = o.AddComponent<Renderer>();
    r.mesh = look.ground ? "Plane" : "Sphere";
    r.material().SetColorMain(look.color);
    r.material().SetFloat("_Glow", 0.6f);
    ++created;
    return &o;
}

void AreaEffects::Return(std::size_t i) {
    // A copy, because the erase below would leave a reference pointing at another entry or past
    // the end.
    Live l = live[i];
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    SceneObject* o = l.object.Get();
    if (!o) return;
    o->SetActive(false);
    o->transform().SetParent(&transform(), false);
    free.emplace_back(l.id, o);
}

SceneObject* AreaEffects::ShowEffectAt(const std::string& id, Vector3 at, float lifeTime) {
    SceneObject* o = Take(id);
    const EffectLook& look = LookOf(id);
    // The life given for this showing only; the template's holds for the next one.
    float life = lifeTime > 0 ? lifeTime : look.life;
    o->transform().SetParent(&transform(), false);
    o->transform().SetPosition(at + Vector3(0, look.ground ? 0.05f : 1.0f, 0));
    float size = look.ground ? look.radius / 5.0f : 0.7f;
    o->transform().SetLocalScale(look.ground ? Vector3(size, 1, size) : Vector3::one * size);
    // Switched on only after placing and scaling, so a reused object doesn't appear at its
    // previous spot.
    o->SetActive(true);
    if (auto* ps = o->GetComponent<ParticleSystem>()) ps->Play();
    // Stores the end as an absolute time: shown at 12 with a life of 3, it ends in the first
    // Update at 15 or later.
    live.push_back({id, o, {}, false, Time::time() + life});
    return o;
}

SceneObject* AreaEffects::GiveEffectOnMount(Entity& mount, const std::string& id, float lifeTime) {
    SceneObject* o = ShowEffectAt(id, mount.transform().position(), lifeTime);
    // Relies on ShowEffectAt having appended its entry last.
    live.back().mount = &mount.sceneObject();
    // A mount that is gone and one never given both read as null; this flag tells them apart in
    // Update.
    live.back().attached = true;
    return o;
}

// Returns null for a number outside the list, so callers must check the result. The life of 0
// selects the template's own.
SceneObject* AreaEffects::ShowAreaEffect(int32_t number, Vector3 at) {
    const auto& list = PresentationContent::Get().areaEffects;
    if (number < 0 || static_cast<std::size_t>(number) >= list.size()) {
        Log::Warning("no area effect " + std::to_string(number));
        return nullptr;
    }
    return ShowEffectAt(list[static_cast<std::size_t>(number)], at, 0);
}

void AreaEffects::GiveNumberOnPosition(const std::string& style, Vector3 at, const std::string& text) {
    const auto& looks = PresentationContent::Get().numbers;
    NumberLook look;
    if (auto it = looks.find(style); it != looks.end()) look = it->second;
    // New numbers are appended, so the first is the oldest and makes room at the cap.
    if (numbers.size() >= kNumberCap) numbers.erase(numbers.begin());
    // Numbers over one place in the same moment stack instead of covering each other.
    float lift = 0;
    for (const Number& n : numbers)
        if ((n.at - at).sqrMagnitude() < 0.25f && Time::time() - n.born < 0.3f) lift += 0.45f;
    numbers.push_back({at + Vector3(0, 2.4f + lift, 0), text, look.color, look.size, Time::time(), 1.2f});
}

void AreaEffects::Update() {
    float now = Time::time();
    // Runs backwards, so removing entry i doesn't shift those still to be visited. After Return, l
    // is no longer valid, hence the continue.
    for (std::size_t i = live.size(); i-- > 0;) {
        Live& l = live[i];
        SceneObject* o = l.object.Get();
        if (!o) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        SceneObject* m = l.mount.Get();
        // An effect whose mount went away goes back to the pool first.
        if (now >= l.until || (l.attached && (!m || m->IsDestroyRequested() || !m->activeInHierarchy()))) {
            Return(i);
            continue;
        }
        // The mount's position is copied instead of parenting the effect to it, so the pooled
        // object stays under this manager when the mount is destroyed.
        if (m) o->transform().SetPosition(m->transform().position() + Vector3(0, 1.0f, 0));
    }
    std::erase_if(numbers, [now](const Number& n) { return now - n.born >= n.life; });
}

void AreaEffects::AddNumbers(DrawList& list) const {
    float now = Time::time();
    for (const Number& n : numbers) {
        // Place and opacity follow from the age alone, so the records stay unchanged. Halfway
        // through its life a number has risen 0.6 and has alpha 0.75.
        float t = std::clamp((now - n.born) / n.life, 0.0f, 1.0f);
        list.worldTexts.push_back({n.at + Vector3(0, t * 1.2f, 0), n.text, n.color.WithAlpha(1.0f - t * t), n.size});
    }
}

void RegisterAreaEffectComponents() {
    // Makes repeated calls harmless.
    if (Scene::IsRegistered("AreaEffects")) return;
    Scene::RegisterComponent<AreaEffects>("AreaEffects");
}
