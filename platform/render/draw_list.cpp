/*
 * Turns the scene's current state into flat arrays for one frame. BuildDrawList empties the list,
 * copies in the screen size and quality settings, then runs the world pass and last the HUD pass.
 * That order matters: the world pass sets the camera position that distance culling reads, and
 * providers run at its end may add world texts, which the HUD pass projects to the screen. HUD
 * quads are appended in painting order, so what is drawn later lies on top. The providers sit in
 * one table shared by the whole process and outlive each list.
 */
#include "platform/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "platform/presentation/presentation.h"
#include "platform/render/ui_atlas.h"
#include "platform/ui/widgets.h"

// The tests run from top to bottom and the first match wins, so a name holding both "Capsule" and
// "Plane" is a capsule. Matching is case sensitive, and an empty name falls through to the cube.
Primitive PrimitiveForMesh(const std::string& mesh) {
    if (mesh.find("Capsule") != std::string::npos || mesh.find("Cylinder") != std::string::npos) return Primitive::Capsule;
    if (mesh.find("Sphere") != std::string::npos) return Primitive::Sphere;
    if (mesh.find("Plane") != std::string::npos || mesh.find("Terrain") != std::string::npos) return Primitive::Plane;
    if (mesh.find("Quad") != std::string::npos) return Primitive::Quad;
    return Primitive::Cube;
}

// World texts are not counted by themselves, since BuildUi turns them into UI vertices that are
// counted with their batches.
int DrawList::DrawCalls() const {
    int n = 0;
    for (const auto& g : world) n += g.empty() ? 0 : 1;
    n += shadowBlobs.empty() ? 0 : 1;
    n += particles.empty() ? 0 : 1;
    n += groundTriangles.empty() ? 0 : 1;
    for (const auto& b : uiBatches) n += b.count ? 1 : 0;
    return n;
}

// Counts the instances in the primitive groups only; shadow blobs, particles and ground triangles
// are left out.
int DrawList::WorldObjectCount() const {
    int n = 0;
    for (const auto& g : world) n += static_cast<int>(g.size());
    return n;
}

// Clearing the vectors keeps their capacity, so a list reused every frame soon stops allocating.
// Fog and ambient go back to their defaults, so a value set while building one frame does not leak
// into the next. Size, matrices, light and clear colour are not touched here.
void DrawList::Clear() {
    for (auto& g : world) g.clear();
    shadowBlobs.clear();
    particles.clear();
    groundTriangles.clear();
    worldTexts.clear();
    ui.clear();
    uiBatches.clear();
    hasCamera = false;
    fogEnd = 0;
    ambient = 1;
}

// ---- providers ----

namespace {
struct ProviderTable {
    std::vector<std::pair<WorldVisuals::ProviderId, WorldVisuals::Provider>> list;
    WorldVisuals::ProviderId next = 1;
};
// The table is made on first use, so a provider can be added during static initialisation whatever
// the order of the source files.
ProviderTable& Providers() {
    static ProviderTable t;
    return t;
}

// Half the height of a primitive of unit size: where its foot is.
float HalfHeight(Primitive p) { return p == Primitive::Capsule ? 1.0f : p == Primitive::Plane || p == Primitive::Quad ? 0.0f : 0.5f; }
}  // namespace

// Ids count up from 1 and are not handed out again after a removal, so a stale id cannot remove
// someone else's provider.
WorldVisuals::ProviderId WorldVisuals::AddProvider(Provider fn) {
    Providers().list.emplace_back(Providers().next, std::move(fn));
    return Providers().next++;
}
void WorldVisuals::RemoveProvider(ProviderId id) {
    std::erase_if(Providers().list, [id](auto& p) { return p.first == id; });
}
// Runs over a copy, so a provider may add or remove providers without upsetting the loop. Such
// changes count from the next run: one removed halfway through is still called this time.
void WorldVisuals::RunProviders(DrawList& list) {
    auto copy = Providers().list;
    for (auto& [id, fn] : copy) fn(list);
}
// The id counter is kept, so ids from before the reset do not match providers added after it.
void WorldVisuals::ResetForTests() { Providers().list.clear(); }

void WorldVisuals::AddShape(DrawList& L, const SceneObject& o, Primitive p, Vector3 size, Color c, float glow, Vector3 offset) {
    const Transform& t = o.transform();
    // The offset turns with the object but is not scaled by it: an offset of one unit stays one
    // unit on an object scaled by three.
    Vector3 pos = t.position() + t.rotation() * offset;
    Vector3 s = Vector3::Scale(t.lossyScale(), size);
    // The distance is taken to the shape's centre, so the camera position must be set before this
    // is called. Planes are exempt because a large floor can have its centre far away while its
    // edge is under the camera.
    if (p != Primitive::Plane && (pos - L.cameraPosition).magnitude() > L.drawDistance) return;
    L.world[static_cast<std::size_t>(p)].push_back({Mat4::TRS(pos, t.rotation(), s), c, glow});
    if (L.shadows && p != Primitive::Plane && p != Primitive::Quad) {
        // The blob lies at the shape's own foot, whatever is below it, and the object's tilt is
        // ignored. A cube 2 high at y 1 gives 1 - 0.5 * 2 + 0.03 = 0.03; the small lift keeps the
        // blob from flickering against a floor at the same height.
        float foot = pos.y - HalfHeight(p) * s.y + 0.03f;
        float w = std::max(s.x, s.z) * 1.3f;
        L.shadowBlobs.push_back({Mat4::TRS({pos.x, foot, pos.z}, Quaternion::Euler(90, 0, 0), {w, w, 1}), {0, 0, 0, 0.45f}, 0});
    }
}

// ---- world ----

namespace {

void BuildWorld(DrawList& L) {
    Camera* cam = Camera::main();
    // With no main camera the world stays empty and the providers are not run, but the canvases
    // are still built afterwards.
    if (!cam) return;
    L.hasCamera = true;
    const Transform& ct = cam->transform();
    L.cameraPosition = ct.position();
    L.view = Mat4::View(ct.position(), ct.rotation());
    // A height of zero is taken as 1, which avoids a division by zero.
    float aspect = static_cast<float>(L.width) / static_cast<float>(std::max(1, L.height));
    // The far plane reaches half as far again as the draw distance, because shapes are culled by
    // their centre and may extend beyond it. With a draw distance of 150 and a camera far plane of
    // 1000 it is 225. It stays at least one unit past the near plane, so the depth range cannot
    // collapse.
    float farPlane = std::max(cam->nearClipPlane + 1.0f, std::min(cam->farClipPlane, L.drawDistance * 1.5f));
    L.projection = cam->orthographic
                       ? Mat4::Orthographic(cam->orthographicSize * aspect, cam->orthographicSize, cam->nearClipPlane, farPlane)
                       : Mat4::Perspective(cam->fieldOfView, aspect, cam->nearClipPlane, farPlane);

    for (Light* l : Scene::FindComponents<Light>()) {
        // The first active directional light found is the only one used; point and spot lights do
        // not reach the list.
        if (!l->isActiveAndEnabled() || l->type != Light::Type::Directional) continue;
        L.lightDirection = l->transform().forward();
        // Intensity is folded into the colour, so the channels may exceed 1.
        L.lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
        break;
    }

    for (Renderer* r : Scene::FindComponents<Renderer>()) {
        if (!r->isActiveAndEnabled()) continue;
        // Only the first material counts. The vector is read directly because material() would
        // create a missing one, and gathering a frame should not change the scene.
        Color c = r->materials.empty() ? Color::white() : r->materials.front().color();
        float glow = r->materials.empty() ? 0.0f : r->materials.front().GetFloat("_Glow");
        WorldVisuals::AddShape(L, r->sceneObject(), PrimitiveForMesh(r->mesh), Vector3::one, c, glow);
    }

    const Color ground{0.36f, 0.52f, 0.30f, 1};
    for (NavMeshGround* g : Scene::FindComponents<NavMeshGround>()) {
        const SceneObject& o = g->sceneObject();
        if (o.GetComponent<Renderer>()) continue;  // drawn as its renderer says
        switch (g->shape) {
            case NavMeshGround::Shape::Plane:
                // The size is in world units and is divided by ten for the plane primitive: 50
                // gives a scale of 5, before the object's own scale.
                WorldVisuals::AddShape(L, o, Primitive::Plane, {g->size.x / 10.0f, 1, g->size.z / 10.0f}, ground);
                break;
            case NavMeshGround::Shape::Box:
                // Added directly rather than through AddShape, so a ground box is neither culled
                // by distance nor given a shadow blob.
                L.world[static_cast<std::size_t>(Primitive::Cube)].push_back(
                    {Mat4::TRS(o.transform().position(), o.transform().rotation(), Vector3::Scale(o.transform().lossyScale(), g->size)), ground, 0});
                break;
            case NavMeshGround::Shape::Mesh:
                // Indices are taken three at a time and a leftover one or two are ignored: seven
                // indices give two triangles.
                for (std::size_t i = 0; i + 2 < g->triangles.size(); i += 3)
                    for (std::size_t k = 0; k < 3; ++k) {
                        int idx = g->triangles[i + k];
                        if (idx < 0 || static_cast<std::size_t>(idx) >= g->vertices.size()) continue;
                        // Vertices are stored in world space, so the ground of all objects can
                        // share one draw without a matrix for each.
                        L.groundTriangles.push_back(o.transform().TransformPoint(g->vertices[static_cast<std::size_t>(idx)]));
                    }
                break;
        }
    }

    // Particles: a small fountain of quads that face the camera while the system lives.
    float now = Time::time();
    for (ParticleSystem* ps : Scene::FindComponents<ParticleSystem>()) {
        if (!ps->isActiveAndEnabled() || !ps->IsAlive()) continue;
        Vector3 at = ps->transform().position();
        if ((at - L.cameraPosition).magnitude() > L.drawDistance) continue;
        Color c{1.0f, 0.65f, 0.2f, 0.85f};
        if (auto* r = ps->GetComponent<Renderer>(); r && !r->materials.empty()) c = r->materials.front().color();
        for (int i = 0; i < 8; ++i) {
            // Positions come from the time alone, with no state kept per particle. The eight quads
            // are an eighth of a cycle apart, and each takes 1 / 0.8 = 1.25 seconds to rise before
            // it starts again.
            float phase = std::fmod(now * 0.8f + static_cast<float>(i) / 8.0f, 1.0f);
            float ang = static_cast<float>(i) * 0.785f + now;
            Vector3 p = at + Vector3(std::cos(ang) * 0.4f, phase * 1.6f, std::sin(ang) * 0.4f);
            // A quad shrinks from 0.6 to 0.3 and fades to nothing as it rises, which hides its
            // jump back to the start. Halfway up it is 0.45 wide at half its alpha.
            L.particles.push_back({Mat4::TRS(p, ct.rotation(), Vector3::one * (0.6f * (1.0f - phase * 0.5f))), c.WithAlpha(c.a * (1 - phase)), 1});
        }
    }
    // Providers come last, when the camera position and draw distance that AddShape needs are set.
    WorldVisuals::RunProviders(L);
}

// ---- HUD ----

struct Run {
    // Style is resolved for each code point, so a line can be broken anywhere without tracking
    // which tags are open.
    char32_t cp;
    Color color;
    bool bold;
};

Color ParseTagColor(std::string v) {
    // Surrounding quotes are dropped, so a quoted "red" is read as red. A value that cannot be
    // parsed gives white.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
    return Color::ParseHtml(v).value_or(Color::white());
}

std::vector<Run> ParseRich(const std::string& text, Color base, bool bold, bool rich) {
    std::vector<Run> out;
    // The base colour stays at the bottom of the stack, so a surplus closing tag cannot empty it.
    std::vector<Color> colors{base};
    int boldDepth = bold ? 1 : 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (rich && text[pos] == '<') {
            auto close = text.find('>', pos + 1);
            if (close != std::string::npos) {
                std::string tag = text.substr(pos, close - pos + 1);
                // StripRichText decides what is a tag: if nothing of the piece is left, it is one.
                // Otherwise the '<' is drawn as ordinary text. A recognised tag that sets neither
                // colour nor weight is swallowed without effect.
                if (UIText::StripRichText(tag).empty()) {
                    std::string body = tag.substr(1, tag.size() - 2);
                    if (body.rfind("color=", 0) == 0) {
                        Color c = ParseTagColor(body.substr(6));
                        // The tag's alpha is multiplied by the base alpha, so coloured words fade
                        // together with the rest of the text.
                        c.a *= base.a;
                        colors.push_back(c);
                    } else if (body == "/color" && colors.size() > 1) {
                        colors.pop_back();
                    } else if (body == "b") {
                        ++boldDepth;
                    } else if (body == "/b" && boldDepth > 0) {
                        --boldDepth;
                    }
                    pos = close + 1;
                    continue;
                }
            }
        }
        // Decoding moves pos past the code point, which is what carries the loop forward.
        char32_t cp = Text::detail::DecodeUtf8(text, pos);
        out.push_back({cp, colors.back(), boldDepth > 0});
    }
    return out;
}

// Lives for one BuildUi call and holds references only, so the list and the atlas must outlive it.
// Coordinates are screen pixels with y pointing up.
class UiBuilder {
public:
    UiBuilder(DrawList& l, UiAtlas& a) : L(l), A(a) {}

    void Quad(float x0, float y0, float x1, float y1, const AtlasRect& uv, Color c) { Quad(x0, y0, x1, y1, uv.u0, uv.v0, uv.u1, uv.v1, c); }
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c) {
        // Invisible or empty quads are dropped before a batch is opened, so no batch is left
        // without vertices.
        if (c.a <= 0.0f || x1 <= x0 || y1 <= y0) return;
        // Only quads wholly outside the clip are dropped. One that crosses the edge is kept whole,
        // and the batch's clip rectangle is left to cut it.
        if (clipped_ && (x1 <= clip_.x || y1 <= clip_.y || x0 >= clip_.x + clip_.width || y0 >= clip_.y + clip_.height)) return;
        // A batch continues while the clip state is the same. The rectangles are compared only
        // when clipping is on, as the stored one means nothing otherwise.
        if (L.uiBatches.empty() || L.uiBatches.back().clipped != clipped_ || (clipped_ && !(L.uiBatches.back().clip == clip_)))
            L.uiBatches.push_back({clip_, clipped_, static_cast<std::uint32_t>(L.ui.size()), 0});
        // Clamping keeps the cast within a byte, and the added half rounds to nearest: 0.5 becomes
        // 128.
        auto b = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        std::uint8_t r = b(c.r), g = b(c.g), bl = b(c.b), al = b(c.a);
        UiVertex v[6] = {{x0, y0, u0, v0, r, g, bl, al}, {x1, y0, u1, v0, r, g, bl, al}, {x1, y1, u1, v1, r, g, bl, al},
                         {x0, y0, u0, v0, r, g, bl, al}, {x1, y1, u1, v1, r, g, bl, al}, {x0, y1, u0, v1, r, g, bl, al}};
        L.ui.insert(L.ui.end(), v, v + 6);
        L.uiBatches.back().count += 6;
    }
    // Solid fills use the atlas's white area tinted by the colour, so they can share a batch with
    // text and sprites.
    void Fill(ScreenRect r, Color c) { Quad(r.x, r.y, r.x + r.width, r.y + r.height, A.white(), c); }
    void Frame(ScreenRect r, float w, Color c) {
        Fill({r.x, r.y, r.width, w}, c);
        Fill({r.x, r.y + r.height - w, r.width, w}, c);
        Fill({r.x, r.y, w, r.height}, c);
        Fill({r.x + r.width - w, r.y, w, r.height}, c);
    }

    // Lines of runs, wrapped at maxWidth when it is positive.
    std::vector<std::vector<Run>> Lines(const std::vector<Run>& runs, int px, float maxWidth) {
        // There is at least one line even for empty text, and a newline at the end adds an empty
        // one.
        std::vector<std::vector<Run>> lines(1);
        float width = 0;
        std::size_t lastSpace = 0;
        bool haveSpace = false;
        for (const Run& r : runs) {
            if (r.cp == U'\n') {
                lines.emplace_back();
                width = 0;
                haveSpace = false;
                continue;
            }
            float adv = A.GlyphFor(r.cp, px, r.bold).advance;
            // A glyph wider than the whole width still goes on an empty line, so no blank line is
            // put before it.
            if (maxWidth > 0 && width + adv > maxWidth && !lines.back().empty()) {
                auto& cur = lines.back();
                std::vector<Run> carry;
                // The word begun after the last space moves down and that space is dropped. With
                // advances of 10 and a width of 40, "ab cd" overflows at d: "ab" stays, c is
                // carried over and d joins it. Without a space the break falls inside the word.
                if (haveSpace) {
                    carry.assign(cur.begin() + static_cast<std::ptrdiff_t>(lastSpace) + 1, cur.end());
                    cur.resize(lastSpace);
                }
                lines.push_back(carry);
                width = 0;
                for (const Run& c : carry) width += A.GlyphFor(c.cp, px, c.bold).advance;
                haveSpace = false;
                if (r.cp == U' ') continue;
            }
            if (r.cp == U' ') {
                lastSpace = lines.back().size();
                haveSpace = true;
            }
            lines.back().push_back(r);
            width += adv;
        }
        return lines;
    }

    float Width(const std::vector<Run>& line, int px) {
        float w = 0;
        for (const Run& r : line) w += A.GlyphFor(r.cp, px, r.bold).advance;
        return w;
    }

    // Text inside a rectangle; returns the pen position after the last glyph.
    Vector2 Text(ScreenRect rect, const std::vector<Run>& runs, int px, UIText::Anchor anchor, bool wrap) {
        auto lines = Lines(runs, px, wrap ? rect.width : 0.0f);
        float lh = A.LineHeight(px);
        float total = lh * static_cast<float>(lines.size());
        int a = static_cast<int>(anchor);
        // The anchor's number is read as row * 3 + column, rows from the top: 4 gives row 1 and
        // column 1, the middle both ways.
        int col = a % 3, row = a / 3;
        float top = row == 0 ? rect.y + rect.height : row == 1 ? rect.y + (rect.height + total) * 0.5f : rect.y + total;
        Vector2 pen{rect.x, top - A.Ascender(px)};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            float w = Width(lines[i], px);
            float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.width - w) * 0.5f : rect.x + rect.width - w;
            // Half the spare line height goes above the glyphs. With top 100, line height 24, size
            // 20 and ascender 16, the first baseline is 100 - 2 - 16 = 82 and the next is 58.
            // Whole pixels keep glyph edges sharp.
            float baseline = std::round(top - lh * static_cast<float>(i) - (lh - static_cast<float>(px)) * 0.5f - A.Ascender(px));
            x = std::round(x);
            for (const Run& r : lines[i]) {
                const Glyph& g = A.GlyphFor(r.cp, px, r.bold);
                // Glyphs without a picture, such as a space, only move the pen.
                if (g.rect.w > 0) {
                    float gx = x + static_cast<float>(g.left), gy = baseline + static_cast<float>(g.top);
                    Quad(gx, gy - static_cast<float>(g.rect.h), gx + static_cast<float>(g.rect.w), gy, g.rect, r.color);
                }
                x += g.advance;
            }
            pen = {x, baseline};
        }
        return pen;
    }

    // A nested clip is cut to the one around it: 80 to 150 inside 0 to 100 becomes 80 to 100.
    // Rectangles that do not meet give size zero, never a negative one. Each push needs its
    // PopClip, which expects a non-empty stack.
    void PushClip(ScreenRect r) {
        stack_.push_back({clip_, clipped_});
        if (clipped_) {
            float x0 = std::max(r.x, clip_.x), y0 = std::max(r.y, clip_.y);
            float x1 = std::min(r.x + r.width, clip_.x + clip_.width), y1 = std::min(r.y + r.height, clip_.y + clip_.height);
            r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        }
        clip_ = r;
        clipped_ = true;
    }
    void PopClip() {
        clip_ = stack_.back().first;
        clipped_ = stack_.back().second;
        stack_.pop_back();
    }

    // The scale is set first because font sizes and paddings depend on it. Popups run once the
    // walk is over and its clips are popped, so an open list covers its canvas and is not cut by a
    // scroll area. Canvases drawn later still cover it.
    void Canvas(const ::Canvas& canvas) {
        scale_ = canvas.scaleFactor();
        popups_.clear();
        Walk(canvas.sceneObject());
        for (auto& fn : popups_) fn();
    }

    void WorldTexts() {
        Camera* cam = Camera::main();
        if (!cam) return;
        for (const WorldText& t : L.worldTexts) {
            Vector3 s = cam->WorldToScreenPoint(t.position);
            // Names are read near by: far plates would only pile up on the horizon.
            if (s.z <= 0 || s.z > std::min(L.drawDistance, 45.0f)) continue;
            auto runs = ParseRich(t.text, t.color, false, true);
            int px = t.fontSize;
            float w = Width(runs, px);
            // The projected point is the bottom centre of the rectangle, so the text stands above
            // it. The font size is in pixels and no canvas scale applies.
            ScreenRect r{s.x - w * 0.5f - 1, s.y, w + 2, A.LineHeight(px)};
            // A dark outline one pixel around keeps plates readable on any ground.
            auto shadow = ParseRich(UIText::StripRichText(t.text), {0, 0, 0, t.color.a * 0.8f}, false, false);
            // The dark copy goes in first, one pixel right and down, so the coloured text covers
            // it. Its tags were stripped to keep it a single colour.
            Text({r.x + 1, r.y - 1, r.width, r.height}, shadow, px, UIText::Anchor::MiddleCenter, false);
            Text(r, runs, px, UIText::Anchor::MiddleCenter, false);
        }
    }

private:
    // Converts canvas units to whole pixels: 14 at a scale of 1.5 gives 21. Tiny results are
    // raised to 4.
    int Px(float canvasUnits) const { return std::max(4, static_cast<int>(std::lround(canvasUnits * scale_))); }

    // Parents are drawn before their children, so children lie on top. An inactive object hides
    // its whole subtree, which is why its own flag is enough; a disabled component hides only its
    // own drawing.
    void Walk(const SceneObject& o) {
        if (!o.activeSelf()) return;
        const RectTransform* rt = o.GetComponent<RectTransform>();
        // An object without a RectTransform is given the whole screen as its rectangle.
        ScreenRect r = rt ? rt->screenRect() : ScreenRect{0, 0, static_cast<float>(L.width), static_cast<float>(L.height)};
        if (auto* img = o.GetComponent<Image>(); img && img->enabled()) DrawImage(*img, r);
        if (auto* txt = o.GetComponent<UIText>(); txt && txt->enabled())
            Text(r, ParseRich(txt->text(), txt->color(), txt->bold(), txt->supportRichText()), Px(static_cast<float>(txt->fontSize())),
                 txt->alignment, txt->horizontalOverflow() == UIText::Overflow::Wrap);
        if (auto* f = o.GetComponent<InputField>(); f && f->enabled()) DrawInput(*f, r);
        if (auto* t = o.GetComponent<Toggle>(); t && t->enabled()) DrawToggle(*t, r);
        if (auto* s = o.GetComponent<Slider>(); s && s->enabled()) DrawSlider(*s, r);
        if (auto* d = o.GetComponent<Dropdown>(); d && d->enabled()) DrawDropdown(*d, r);
        // The clip holds for the children only; the scroll area's own image was drawn before it.
        bool clip = o.GetComponent<ScrollRect>() != nullptr;
        if (clip) PushClip(r);
        for (const Transform* c : o.transform().children()) Walk(c->sceneObject());
        if (clip) PopClip();
    }

    void DrawImage(const Image& img, ScreenRect r) {
        const AtlasRect& uv = img.sprite().empty() ? A.white() : A.Sprite(img.sprite());
        if (img.type() == Image::Type::Filled) {
            // Filled from the left by the fill amount, the picture cut rather than squeezed.
            float f = img.fillAmount();
            // Width and texture range shrink together: an amount of 0.25 on a picture 200 wide
            // draws 50 pixels with the left quarter of the sprite. An amount of zero is dropped by
            // Quad.
            Quad(r.x, r.y, r.x + r.width * f, r.y + r.height, uv.u0, uv.v0, uv.u0 + (uv.u1 - uv.u0) * f, uv.v1, img.color());
            return;
        }
        Quad(r.x, r.y, r.x + r.width, r.y + r.height, uv, img.color());
    }

    void DrawInput(const InputField& f, ScreenRect r) {
        // The height is in pixels, so it is divided by the scale before Px multiplies it back;
        // this makes the minimum of 10 a canvas size. A field 60 pixels high at scale 2 gives 15
        // units, or 30 pixels.
        int px = Px(std::max(10.0f, r.height / scale_ * 0.5f));
        float pad = 8.0f * scale_;
        ScreenRect inner{r.x + pad, r.y, std::max(0.0f, r.width - 2 * pad), r.height};
        bool empty = f.text().empty();
        bool showPlaceholder = empty && !f.isFocused();
        // Tags are not interpreted, so typed markup appears as typed.
        auto runs = showPlaceholder ? ParseRich(f.placeholder, {0.45f, 0.45f, 0.5f, 1}, false, false)
                                    : ParseRich(f.displayedText(), {0.08f, 0.08f, 0.1f, 1}, false, false);
        // A text longer than the field shows its end, where the caret is, cut at the field's edges.
        float w = Width(runs, px) + 3 * scale_;
        bool overflow = w > inner.width;
        if (overflow) {
            // The clip is pushed only on overflow, since each change of clip starts a new batch.
            PushClip(r);
            // The start moves left by the excess: text needing 130 in a width of 100 begins 30
            // further left, so its end stays in view. A placeholder keeps its beginning visible
            // instead.
            if (!showPlaceholder) inner.x -= w - inner.width;
            inner.width = std::max(inner.width, w);
        }
        Vector2 pen{inner.x, 0};
        if (!runs.empty()) pen = Text(inner, runs, px, UIText::Anchor::MiddleLeft, false);
        if (f.isFocused()) {
            float h = static_cast<float>(px) * 1.1f;
            float x = empty ? inner.x : pen.x + 1;
            Fill({x, r.y + (r.height - h) * 0.5f, std::max(2.0f, scale_ * 2), h}, {0.1f, 0.1f, 0.1f, 1});
        }
        if (overflow) PopClip();
    }

    void DrawToggle(const Toggle& t, ScreenRect r) {
        float s = std::min(r.height, r.width) * 0.7f;
        // The box is centred in a square as high as the row at its left end. For 200 by 40 the
        // side is 28 and the margin is 6.
        ScreenRect box{r.x + (r.height - s) * 0.5f, r.y + (r.height - s) * 0.5f, s, s};
        Fill(box, {0.95f, 0.95f, 0.95f, 1});
        Frame(box, std::max(1.0f, s * 0.08f), {0.2f, 0.2f, 0.25f, 1});
        if (t.isOn()) Fill({box.x + s * 0.22f, box.y + s * 0.22f, s * 0.56f, s * 0.56f}, {0.15f, 0.65f, 0.25f, 1});
    }

    void DrawSlider(const Slider& s, ScreenRect r) {
        float h = r.height * 0.3f;
        ScreenRect track{r.x, r.y + (r.height - h) * 0.5f, r.width, h};
        Fill(track, {0.15f, 0.15f, 0.18f, 0.9f});
        float n = s.normalizedValue();
        Fill({track.x, track.y, track.width * n, h}, {0.3f, 0.6f, 0.95f, 1});
        float k = r.height * 0.8f;
        // The knob is centred on the end of the filled part, so at either end of the range half of
        // it reaches past the track.
        Fill({r.x + r.width * n - k * 0.5f, r.y + (r.height - k) * 0.5f, k, k}, {0.92f, 0.92f, 0.95f, 1});
    }

    void DrawDropdown(const Dropdown& d, ScreenRect r) {
        int px = Px(std::max(10.0f, r.height / scale_ * 0.45f));
        float pad = 8.0f * scale_;
        Text({r.x + pad, r.y, r.width - 2 * pad, r.height}, ParseRich(d.captionText(), {0.08f, 0.08f, 0.1f, 1}, false, false), px,
             UIText::Anchor::MiddleLeft, false);
        float a = r.height * 0.25f;
        Fill({r.x + r.width - pad - a, r.y + (r.height - a) * 0.5f, a, a}, {0.3f, 0.3f, 0.35f, 1});
        if (!d.expanded()) return;
        // The open list lies over everything else of the canvas.
        std::vector<std::string> texts;
        for (const auto& o : d.options()) texts.push_back(o.text);
        int selected = d.value();
        // The rows are drawn after the walk, so the texts, rectangle and sizes are captured by
        // value. Capturing this is sound because Canvas runs the popups before it returns.
        popups_.push_back([this, r, texts, selected, px, pad] {
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // Rows go downwards from the control, as y points up: with the control at 300 and
                // 30 high they start at 270, 240 and so on.
                ScreenRect row{r.x, r.y - r.height * static_cast<float>(i + 1), r.width, r.height};
                Fill(row, static_cast<int>(i) == selected ? Color{0.8f, 0.88f, 1.0f, 1} : Color{0.97f, 0.97f, 0.97f, 1});
                Text({row.x + pad, row.y, row.width - 2 * pad, row.height}, ParseRich(texts[i], {0.08f, 0.08f, 0.1f, 1}, false, false), px,
                     UIText::Anchor::MiddleLeft, false);
            }
        });
    }

    DrawList& L;
    UiAtlas& A;
    float scale_ = 1;
    ScreenRect clip_;
    bool clipped_ = false;
    // The clip states to return to, the innermost last.
    std::vector<std::pair<ScreenRect, bool>> stack_;
    std::vector<std::function<void()>> popups_;
};

}  // namespace

// Replaces only the HUD output, so it can be repeated alone. It reads the list's size, draw
// distance and world texts, which must already be filled in.
void BuildUi(DrawList& L, UiAtlas& atlas) {
    L.ui.clear();
    L.uiBatches.clear();
    UiBuilder b(L, atlas);
    b.WorldTexts();
    std::vector<Canvas*> roots;
    // Only root canvases are taken, because Walk reaches nested ones through their parents and
    // they would otherwise be drawn twice.
    for (Canvas* c : Scene::FindComponents<Canvas>())
        if (c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
    // The highest sorting order is painted last and ends on top; a stable sort keeps equal ones in
    // the order they were found.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* c) { return a->sortingOrder() < c->sortingOrder(); });
    for (Canvas* c : roots) b.Canvas(*c);
}

void BuildDrawList(DrawList& L, UiAtlas& atlas) {
    L.Clear();
    L.width = Screen::width();
    L.height = Screen::height();
    L.shadows = QualitySettings::shadows() != ShadowQuality::Disable;
    L.drawDistance = QualitySettings::drawDistance();
    BuildWorld(L);
    BuildUi(L, atlas);
}
