#pragma once
// What one frame draws, gathered from the scene without any graphics API: the world as
// instances of a few generated primitives, grouped by primitive so that each group is one
// instanced draw, and the HUD as one vertex list in the UI atlas, cut into batches only where
// the clip rectangle changes. The window backend uploads and draws it; tests and benchmarks
// read it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/math/vector.h"
#include "platform/render/mat4.h"
#include "platform/ui/color.h"

class UiAtlas;
class SceneObject;

enum class Primitive { Cube, Capsule, Sphere, Plane, Quad, Count };
constexpr std::size_t kPrimitiveCount = static_cast<std::size_t>(Primitive::Count);

// The primitive a mesh name stands for ("Capsule", "Cube", "Sphere", "Plane", "Quad", or
// names that contain them; anything else is a box).
Primitive PrimitiveForMesh(const std::string& mesh);

struct WorldInstance {
    Mat4 model;
    Color color;
    float glow = 0;  // added light, 0..
};

struct WorldText {
    Vector3 position;  // world point the text is centred over
    std::string text;  // may hold colour tags
    Color color;
    int fontSize = 18;
};

struct UiVertex {
    float x, y;  // screen pixels, origin lower left
    float u, v;
    std::uint8_t r, g, b, a;
};

struct UiBatch {
    ScreenRect clip;  // pixels, lower left origin
    bool clipped = false;
    std::uint32_t first = 0, count = 0;  // vertices
};

struct DrawList {
    int width = 0, height = 0;  // render size in pixels
    bool hasCamera = false;
    Mat4 view, projection;
    Vector3 cameraPosition;
    Color clearColor{0.45f, 0.62f, 0.80f, 1.0f};
    Vector3 lightDirection{0.3f, -1.0f, 0.5f};  // towards which light travels
    Color lightColor = Color::white();
    float drawDistance = 150;
    bool shadows = true;
    float fogEnd = 0;    // distance at which the fog is whole; 0 = the draw distance
    float ambient = 1;   // scale of the light that reaches faces turned away from the sun

    std::array<std::vector<WorldInstance>, kPrimitiveCount> world;
    std::vector<WorldInstance> shadowBlobs;  // flat discs under objects (a quad each)
    std::vector<WorldInstance> particles;    // camera-facing quads
    std::vector<Vector3> groundTriangles;    // walkable meshes given as triangles
    std::vector<WorldText> worldTexts;

    std::vector<UiVertex> ui;
    std::vector<UiBatch> uiBatches;

    // Draw calls the backend makes for this list: one per non-empty group and UI batch.
    int DrawCalls() const;
    int WorldObjectCount() const;
    void Clear();
};

// Hands more world shapes to the frame: features above the platform (entities in their
// nation's colours, name plates) add what they show. Providers run in the order added.
class WorldVisuals {
public:
    using Provider = std::function<void(DrawList&)>;
    using ProviderId = std::uint64_t;
    static ProviderId AddProvider(Provider fn);
    static void RemoveProvider(ProviderId id);
    static void RunProviders(DrawList& list);
    static void ResetForTests();
    // Adds one primitive at the object's world pose, its size scaled by `size` (a capsule of
    // size one is 2 high and 1 wide), and its blob shadow when shadows are on.
    static void AddShape(DrawList& list, const SceneObject& object, Primitive p, Vector3 size, Color c, float glow = 0,
                         Vector3 offset = Vector3::zero);
};

// Gathers the frame: the main camera, lights, renderers, walkable ground, particles, the
// providers, the HUD of every active root canvas. Render size is the screen's.
void BuildDrawList(DrawList& list, UiAtlas& atlas);
// The HUD part alone (the world part is left as it is).
void BuildUi(DrawList& list, UiAtlas& atlas);
