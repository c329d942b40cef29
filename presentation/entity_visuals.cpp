/*
 * Adds one coloured shape and one name label per entity to the frame's draw list.
 * RegisterEntityVisuals hands AddEntities to WorldVisuals as a provider; AddEntities picks colours
 * by entity type and asks BodyOf for shape, size and the height at which the label goes. Inactive
 * entities, and those with a Renderer on their own object, are skipped together with their label.
 */
#include "presentation/entity_visuals.h"

#include <algorithm>

#include "entities/monster.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/presentation/animator.h"
#include "platform/presentation/rendering.h"
#include "platform/render/draw_list.h"
#include "platform/render/ui_atlas.h"

Color NationColor(int nation) {
    switch (nation) {
        case 1: return {0.20f, 0.42f, 0.95f, 1};  // human
        case 2: return {0.85f, 0.30f, 0.15f, 1};  // ork
        default: return {0.6f, 0.6f, 0.6f, 1};
    }
}

namespace {

struct Body {
    Primitive shape = Primitive::Capsule;
    Vector3 size{1, 1, 1};
    Vector3 center{0, 1, 0};
    float top = 2;
};

// The body collider's shape, in the object's own units; a standing capsule when it has none.
Body BodyOf(const SceneObject& o, float fallbackHeight) {
    Body b;
    // Fallback for an object without a solid collider: a height of 1.8 gives size 0.9 on each
    // axis, a centre at 0.9 and a top at 1.8.
    b.size = {fallbackHeight * 0.5f, fallbackHeight * 0.5f, fallbackHeight * 0.5f};
    b.center = {0, fallbackHeight * 0.5f, 0};
    b.top = fallbackHeight;
    for (Collider* c : o.GetComponents<Collider>()) {
        if (c->isTrigger()) continue;
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            b.shape = Primitive::Cube;
            b.size = box->size();
            b.center = box->center();
            b.top = box->center().y + box->size().y * 0.5f;
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            b.shape = Primitive::Capsule;
            float w = cap->radius() * 2;
            // The y entry is half the height: height 1.8 and radius 0.3 give {0.6, 0.9, 0.6}. A
            // height below the diameter is raised to it, since a capsule cannot be flatter than
            // its round ends.
            b.size = {w, std::max(cap->height(), w) * 0.5f, w};
            b.center = cap->center();
            b.top = cap->center().y + std::max(cap->height(), w) * 0.5f;
        } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
            b.shape = Primitive::Sphere;
            b.size = Vector3::one * (sph->radius() * 2);
            b.center = sph->center();
            b.top = sph->center().y + sph->radius();
        }
        // The first collider that is not a trigger decides; later ones are not looked at.
        break;
    }
    return b;
}

void AddEntities(DrawList& list) {
    Player* local = Utils::ClientLocalPlayer();
    for (Entity* e : Scene::FindComponents<Entity>()) {
        const SceneObject& o = e->sceneObject();
        // A body renderer of its own draws it; renderers below it (equipment) are drawn on the shape.
        if (!o.activeInHierarchy() || o.GetComponent<Renderer>()) continue;
        Color c{0.55f, 0.25f, 0.6f, 1};
        Body b;
        Color plate = Color::white();
        if (auto* p = dynamic_cast<Player*>(e)) {
            c = NationColor(p->nation.Get());
            b = BodyOf(o, 1.8f);
            // Other players get a yellowish label; the local player's stays white.
            if (p != local) plate = {1.0f, 0.95f, 0.7f, 1};
        } else if (dynamic_cast<Monster*>(e)) {
            // A colour of the monster's kind, kept apart from the nations' by a red tint.
            Color k = UiAtlas::TileColor(e->entityName());
            // Red is lifted to at least 0.4 while green and blue shrink: a grey of 0.5 becomes
            // {0.7, 0.3, 0.25}.
            c = {std::min(1.0f, k.r * 0.6f + 0.4f), k.g * 0.6f, k.b * 0.5f, 1};
            b = BodyOf(o, 1.6f);
            plate = {1.0f, 0.55f, 0.45f, 1};
        } else if (dynamic_cast<Npc*>(e)) {
            c = {0.95f, 0.8f, 0.2f, 1};
            b = BodyOf(o, 1.8f);
            plate = {0.6f, 1.0f, 0.6f, 1};
        } else {
            c = {0.9f, 0.9f, 0.85f, 1};
            b = BodyOf(o, 0.8f);
            // Set after BodyOf, so the collider still gives the size but no longer the shape.
            b.shape = Primitive::Sphere;
        }
        // The dead keep their hue at 35 percent brightness.
        if (e->health() <= 0) c = {c.r * 0.35f, c.g * 0.35f, c.b * 0.35f, 1};
        WorldVisuals::AddShape(list, o, b.shape, b.shape == Primitive::Capsule ? Vector3(b.size.x, b.size.y, b.size.z) : b.size, c, 0, b.center);
        // Worked out in the object's own space, so the label rises with a scaled-up character.
        Vector3 head = o.transform().TransformPoint({0, b.top + 0.45f, 0});
        // Until animation clips exist, a state other than the resting one is written under the name.
        std::string text = e->entityName();
        if (const Animator* a = o.GetComponentInChildren<Animator>();
            a && !a->currentState().empty() && !a->states().empty() && a->currentState() != a->states().front().name)
            text += "\n<color=#c8c8c8>" + a->currentState() + "</color>";
        list.worldTexts.push_back({head, text, plate, 18});
    }
}

}  // namespace

void RegisterEntityVisuals() {
    // A second registration would draw every shape and label twice.
    static bool done = false;
    if (done) return;
    done = true;
    WorldVisuals::AddProvider(AddEntities);
}
