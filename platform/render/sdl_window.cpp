// The windowed backend: the only file that speaks to SDL's video and events and to OpenGL.
#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <chrono>
#include <cmath>
#include <map>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/presentation/quality.h"
#include "platform/render/meshes.h"
#include "platform/render/ui_atlas.h"
#include "platform/render/window.h"
#include "platform/ui/event_system.h"

namespace {

// The GL entry points the backend calls, as pairs of pointer type and name without the gl prefix.
// The list is expanded twice, into the members of Gl and into the loads that fill them, so a new
// entry point is added here once and the two cannot get out of step.
#define GAME_GL_FUNCTIONS(X)                                                                                                   \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)   \
    X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLSCISSORPROC, Scissor) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader)    \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)        \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM3FPROC, Uniform3f)                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)          \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor) X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)              \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)               \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)       \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                        \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                              \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                   \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLFINISHPROC, Finish)                         \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)

// Holds the entry points as function pointers, null until Load has filled them, so no GL call can
// be made through it before that.
struct Gl {
#define GAME_GL_MEMBER(type, name) type name = nullptr;
    GAME_GL_FUNCTIONS(GAME_GL_MEMBER)
#undef GAME_GL_MEMBER
    bool Load(std::string& missing) {
// For Clear this looks up glClear. The return inside the macro leaves Load itself at the first
// entry point not found, with its name in missing and the pointers after it still null.
#define GAME_GL_LOAD(type, name)                                                              \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                         \
    if (!name) {                                                                              \
        missing = "gl" #name;                                                                 \
        return false;                                                                         \
    }
        GAME_GL_FUNCTIONS(GAME_GL_LOAD)
#undef GAME_GL_LOAD
        return true;
    }
};

// Locations 0 to 2 step per vertex, 3 to 8 per instance, and the numbers have to match
// MeshAttributes and BindInstanceAttributes. iM0 to iM3 are the columns of the model matrix, in
// the order Mat4 stores them. Scaling changes the length of the normal, which is why the fragment
// shader normalises it.
const char* kWorldVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in float iGlow;
uniform mat4 uViewProj;
uniform vec3 uCamera;
out vec3 vNormal; out vec4 vColor; out float vGlow; out vec2 vUv; out float vDist;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    gl_Position = uViewProj * w;
    vNormal = mat3(m) * aNormal;
    vColor = iColor; vGlow = iGlow; vUv = aUv;
    vDist = distance(w.xyz, uCamera);
})";

// Modes 1 and 2 draw a round spot on a quad and return before light and fog. Twice the uv distance
// from the centre is 1 at the middle of an edge and about 1.41 in a corner, so the corners are
// discarded. Lit surfaces fade over the last quarter of the fog distance: with uFogEnd 100 there
// is no fog up to 75, half at 87.5 and nothing but fog from 100 on.
const char* kWorldFs = R"(#version 330 core
in vec3 vNormal; in vec4 vColor; in float vGlow; in vec2 vUv; in float vDist;
uniform int uMode;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uFogColor;
uniform float uFogEnd;
uniform float uAmbient;
out vec4 o;
void main() {
    if (uMode == 1) {  // blob shadow
        float d = length(vUv - 0.5) * 2.0;
        if (d > 1.0) discard;
        o = vec4(vColor.rgb, vColor.a * (1.0 - d * d));
        return;
    }
    if (uMode == 2) {  // particle
        float d = length(vUv - 0.5) * 2.0;
        if (d > 1.0) discard;
        o = vec4(vColor.rgb * (1.0 + vGlow * 0.5), vColor.a * (1.0 - d));
        return;
    }
    vec3 n = normalize(vNormal);
    float l = max(dot(n, -normalize(uLightDir)), 0.0);
    vec3 c = vColor.rgb * (vec3(0.42 * uAmbient) + 0.62 * l * uLightColor) + vColor.rgb * vGlow;
    float fog = clamp((vDist - uFogEnd * 0.75) / (uFogEnd * 0.25), 0.0, 1.0);
    o = vec4(mix(c, uFogColor, fog), vColor.a);
})";

// Positions come in target pixels with y up from the bottom left. On a target 800 wide, x = 0
// becomes -1, 400 becomes 0 and 800 becomes 1.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uSize;
out vec2 vUv; out vec4 vColor;
void main() {
    gl_Position = vec4(aPos / uSize * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv; vColor = aColor;
})";

// A white texel leaves the vertex colour as it is, so plain shapes, tinted images and text can
// share one program and one texture.
const char* kUiFs = R"(#version 330 core
in vec2 vUv; in vec4 vColor;
uniform sampler2D uTex;
out vec4 o;
void main() { o = vColor * texture(uTex, vUv); })";

// Gives the name under which Input knows a key, or an empty string for a key without one, which
// PumpEvents then skips. The ranges rest on SDL numbering letters, digits and F1 to F12 in
// sequence: SDLK_a + 2 gives C and SDLK_5 gives Alpha5.
std::string KeyName(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('A' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return "Alpha" + std::to_string(k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return "F" + std::to_string(k - SDLK_F1 + 1);
    switch (k) {
        case SDLK_RETURN: return "Return";
        case SDLK_KP_ENTER: return "KeypadEnter";
        case SDLK_ESCAPE: return "Escape";
        case SDLK_SPACE: return "Space";
        case SDLK_BACKSPACE: return "Backspace";
        case SDLK_TAB: return "Tab";
        case SDLK_DELETE: return "Delete";
        case SDLK_LSHIFT: return "LeftShift";
        case SDLK_RSHIFT: return "RightShift";
        case SDLK_LCTRL: return "LeftControl";
        case SDLK_RCTRL: return "RightControl";
        case SDLK_LALT: return "LeftAlt";
        case SDLK_RALT: return "RightAlt";
        case SDLK_UP: return "UpArrow";
        case SDLK_DOWN: return "DownArrow";
        case SDLK_LEFT: return "LeftArrow";
        case SDLK_RIGHT: return "RightArrow";
        default: return {};
    }
}

// Owns the window, its GL context and the GL objects made in it. Init has to succeed before the
// other calls. Present draws a DrawList into an off-screen target and stretches that over the
// window, ReadFrame reads the same target back, and PumpEvents carries SDL's events the other way,
// into Input and Screen.
class SdlGlBackend : public RenderBackend {
public:
    ~SdlGlBackend() override {
        if (context_) {
            // GL deletes act on the current context, so this one has to be current before the
            // first of them, and it can be deleted only after the last.
            SDL_GL_MakeCurrent(window_, context_);
            for (auto& m : meshes_) {
                gl.DeleteBuffers(1, &m.vbo);
                gl.DeleteBuffers(1, &m.ibo);
                gl.DeleteVertexArrays(1, &m.vao);
            }
            gl.DeleteBuffers(1, &instanceVbo_);
            gl.DeleteBuffers(1, &groundVbo_);
            gl.DeleteVertexArrays(1, &groundVao_);
            gl.DeleteBuffers(1, &uiVbo_);
            gl.DeleteVertexArrays(1, &uiVao_);
            gl.DeleteTextures(1, &atlasTex_);
            DropTarget();
            gl.DeleteProgram(worldProgram_);
            gl.DeleteProgram(uiProgram_);
            SDL_GL_DeleteContext(context_);
        }
        if (window_) SDL_DestroyWindow(window_);
        // SDL's video stays initialised for the rest of the process: a window opens again at
        // once, and the GL driver is not unloaded while the leak checker still needs its symbols.
    }

    bool Init(const WindowOptions& o, std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        // One extra hold on the GL library, never released: SDL would unload it (and Mesa its
        // driver) with the last window, leaving the driver's process-long allocations unnamed.
        static const bool held = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)held;
        // With these hints off, SDL makes neither touches out of the mouse nor mouse events out of
        // touches. Otherwise one finger could arrive twice, as itself and as the mouse's finger 0.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        // These take effect when the window and context are created, so they come first. Version
        // 3.3 core is what the #version 330 shaders need.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // With high DPI allowed the drawable can have more pixels than the window has units.
        // SyncScreen therefore asks for the drawable size, while mouse positions are converted
        // from the window size.
        window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = std::string("SDL window: ") + SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        std::string missing;
        // Comes after the context is made, because entry points are looked up for the current
        // context. Every gl call below depends on it.
        if (!gl.Load(missing)) {
            error = "OpenGL lacks " + missing;
            return false;
        }
        SDL_GL_SetSwapInterval(0);  // the frame loop paces to the target frame rate
        worldProgram_ = Program(kWorldVs, kWorldFs, error);
        // The second program is skipped when the first failed, so error keeps the first message
        // and one check covers both.
        uiProgram_ = worldProgram_ ? Program(kUiVs, kUiFs, error) : 0;
        if (!uiProgram_) return false;
        // The index is the Primitive's value, which is how DrawWorld pairs meshes_[i] with
        // L.world[i].
        for (std::size_t i = 0; i < kPrimitiveCount; ++i) UploadMesh(meshes_[i], MakePrimitive(static_cast<Primitive>(i)));
        gl.GenBuffers(1, &instanceVbo_);
        // Has to follow the creation of instanceVbo_: each vertex array records the buffer that is
        // bound while its attributes are set. That the buffer is still without data does not
        // matter, as it is filled before each draw.
        for (auto& m : meshes_) BindInstanceAttributes(m.vao);
        gl.GenVertexArrays(1, &groundVao_);
        gl.GenBuffers(1, &groundVbo_);
        gl.BindVertexArray(groundVao_);
        gl.BindBuffer(GL_ARRAY_BUFFER, groundVbo_);
        // The ground has the same vertex layout as the primitives, but its triangles come with the
        // draw list, so the buffer is filled in DrawWorld.
        MeshAttributes();
        BindInstanceAttributes(groundVao_);
        gl.GenVertexArrays(1, &uiVao_);
        gl.GenBuffers(1, &uiVbo_);
        gl.BindVertexArray(uiVao_);
        gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
        // These offsets mirror UiVertex: position at byte 0, uv at 8 and four colour bytes at 16,
        // normalised so that 255 reaches the shader as 1.0. A change to the struct has to be
        // repeated here.
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(8));
        gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(16));
        for (GLuint a = 0; a < 3; ++a) gl.EnableVertexAttribArray(a);
        gl.GenTextures(1, &atlasTex_);
        gl.BindTexture(GL_TEXTURE_2D, atlasTex_);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Reserves the storage only; DrawUi copies the atlas in, row range by row range, as rows
        // become dirty.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, UiAtlas::kSize, UiAtlas::kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        Log::Info(std::string("window open: ") + reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)) + ", OpenGL " +
                  reinterpret_cast<const char*>(gl.GetString(GL_VERSION)) + ", video driver " + SDL_GetCurrentVideoDriver());
        // Gives Screen its size from the real drawable, which can differ from the size asked for
        // in the options.
        SyncScreen();
        return true;
    }

    // Empties SDL's queue into Input. Touch events only change touches_ on the way, and the list
    // is handed over once at the end, so Input gets at most one list per call however many events
    // came in.
    void PumpEvents() override {
        SyncScreen();
        SDL_Event e;
        bool touchesChanged = false;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: Application::Quit(0); break;
                case SDL_WINDOWEVENT:
                    // Passing true says that the window itself changed, so its size wins over the
                    // one Screen holds.
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) SyncScreen(true);
                    break;
                case SDL_MOUSEMOTION: {
                    Vector2 p = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                    Input::SetMousePosition(p);
                    if (mouseDown_) touchesChanged |= MoveMouseTouch(p);
                    break;
                }
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    Vector2 p = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                    Input::SetMousePosition(p);
                    bool down = e.type == SDL_MOUSEBUTTONDOWN;
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        // The left button is turned into fingers, with the modifier keys held at
                        // the press deciding how many. The other buttons go to Input as mouse
                        // buttons.
                        touchesChanged |= down ? PressMouseTouch(p, SDL_GetModState()) : ReleaseMouseTouch(p);
                    } else {
                        // Right is 1; the middle button and any further ones are 2.
                        int b = e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                        down ? Input::PressMouseButton(b) : Input::ReleaseMouseButton(b);
                    }
                    break;
                }
                case SDL_MOUSEWHEEL: QueuePinch(static_cast<float>(e.wheel.y)); break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    // Real fingers get ids from 10 up, clear of the 0 to 2 the mouse uses.
                    // ReleaseMouseTouch relies on that gap when it ends the ids below 10.
                    int id = 10 + static_cast<int>(e.tfinger.fingerId % 1000);
                    // SDL gives finger positions as fractions from the top left, so y is turned
                    // over: 0.25 on a screen 720 high becomes 540.
                    Vector2 p{e.tfinger.x * static_cast<float>(Screen::width()), (1.0f - e.tfinger.y) * static_cast<float>(Screen::height())};
                    TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began : e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
                    SetTouch(id, p, ph);
                    touchesChanged = true;
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    std::string name = KeyName(e.key.keysym.sym);
                    if (name.empty()) break;
                    if (e.type == SDL_KEYDOWN) {
                        // A held key counts as one press, so repeats are dropped here. The
                        // backspace below is typed on repeats too, so that holding the key goes on
                        // deleting; it is sent by hand because SDL_TEXTINPUT does not carry it.
                        if (!e.key.repeat) Input::PressKey(name);
                        if (name == "Backspace") Input::TypeText("\b");
                    } else {
                        Input::ReleaseKey(name);
                    }
                    break;
                }
                case SDL_TEXTINPUT: Input::TypeText(e.text.text); break;
                default: break;
            }
        }
        // A wheel gesture is played back one step per call, so that the game sees its begin, move
        // and end in separate frames. That step takes the place of the fingers' own list, and a
        // pressed left button holds the gesture back.
        if (!synthetic_.empty() && !mouseDown_) {
            Input::SetTouches(synthetic_.front());
            synthetic_.erase(synthetic_.begin());
        } else if (touchesChanged || republish_) {
            // republish_ covers the call after a short tap, when the end of the touch is still to
            // be sent though no new event has come.
            PublishTouches();
        }
        // Text input (and the on-screen keyboard where there is one) only while a field has the focus.
        bool want = EventSystem::AnyInputFieldFocused();
        // SDL is told only when the wish changes, not on each call.
        if (want != textInput_) {
            want ? SDL_StartTextInput() : SDL_StopTextInput();
            textInput_ = want;
        }
    }

    // Draws world, then UI, into the off-screen target and copies the result to the window. The UI
    // comes second without a depth test, so it lies over everything in the world.
    void Present(const DrawList& L, UiAtlas& atlas, FrameStats& stats) override {
        auto t0 = std::chrono::steady_clock::now();
        SDL_GL_MakeCurrent(window_, context_);
        EnsureTarget(L.width, L.height);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl.Viewport(0, 0, L.width, L.height);
        // A scissor rectangle would cut the clear as well.
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(L.clearColor.r, L.clearColor.g, L.clearColor.b, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Without a camera there are no matrices to draw with, and the UI appears on the plain
        // clear colour.
        if (L.hasCamera) DrawWorld(L);
        DrawUi(L, atlas);
        auto t1 = std::chrono::steady_clock::now();
        // Waits until the GPU is done. The time up to here is therefore the cost of issuing the
        // calls and the wait is what the drawing still took; the copy and the swap below are in
        // neither figure.
        gl.Finish();
        auto t2 = std::chrono::steady_clock::now();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The target has the draw list's size, which differs from the drawable when the resolution
        // scale is not 1, so the copy stretches it with linear filtering.
        gl.BlitFramebuffer(0, 0, L.width, L.height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        stats.submitMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        stats.rasterMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }

    // Reads the off-screen target, so the image has the size of the last frame drawn, not of the
    // window. Before the first Present there is no target and the image comes back empty, 0 x 0.
    RgbaImage ReadFrame() override {
        RgbaImage img;
        if (!fbo_) return img;
        SDL_GL_MakeCurrent(window_, context_);
        img.width = targetW_;
        img.height = targetH_;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(targetW_) * targetH_ * 4);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, targetW_, targetH_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        img.pixels.resize(rows.size());
        std::size_t stride = static_cast<std::size_t>(targetW_) * 4;
        // GL hands over the bottom row first and RgbaImage wants the top row first. In an image
        // 720 high, row 0 is copied from row 719.
        for (int y = 0; y < targetH_; ++y)
            std::copy_n(rows.data() + static_cast<std::size_t>(targetH_ - 1 - y) * stride, stride, img.pixels.data() + static_cast<std::size_t>(y) * stride);
        return img;
    }

private:
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };

    // Returns 0 on failure, with the compiler's log in error. The buffer starts zeroed, so even an
    // empty log is a proper string.
    GLuint Compile(GLenum type, const char* src, std::string& error) {
        GLuint s = gl.CreateShader(type);
        gl.ShaderSource(s, 1, &src, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[1024] = {};
            gl.GetShaderInfoLog(s, sizeof buf, nullptr, buf);
            error = std::string("shader: ") + buf;
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    }
    // Returns 0 on failure with the reason in error, and leaves no shader behind on any path.
    GLuint Program(const char* vs, const char* fs, std::string& error) {
        GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
        GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, error) : 0;
        if (!f) {
            if (v) gl.DeleteShader(v);
            return 0;
        }
        GLuint p = gl.CreateProgram();
        gl.AttachShader(p, v);
        gl.AttachShader(p, f);
        gl.LinkProgram(p);
        // The program keeps attached shaders alive after this, so they go when the program is
        // deleted and need no handles of their own.
        gl.DeleteShader(v);
        gl.DeleteShader(f);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[1024] = {};
            gl.GetProgramInfoLog(p, sizeof buf, nullptr, buf);
            error = std::string("shader link: ") + buf;
            gl.DeleteProgram(p);
            return 0;
        }
        return p;
    }

    // Describes the eight floats a vertex has in MeshData: position at byte 0, normal at 12, uv at
    // 24, 32 bytes in all. It works on whatever vertex array and array buffer are bound, so the
    // caller binds both first.
    void MeshAttributes() {
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
        for (GLuint a = 0; a < 3; ++a) gl.EnableVertexAttribArray(a);
    }

    void UploadMesh(Mesh& m, const MeshData& d) {
        gl.GenVertexArrays(1, &m.vao);
        gl.GenBuffers(1, &m.vbo);
        gl.GenBuffers(1, &m.ibo);
        gl.BindVertexArray(m.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(float)), d.vertices.data(), GL_STATIC_DRAW);
        // The index buffer binding is stored in the bound vertex array, which is why DrawInstances
        // needs to bind only m.vao.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)), d.indices.data(), GL_STATIC_DRAW);
        MeshAttributes();
        m.indexCount = static_cast<GLsizei>(d.indices.size());
    }

    // The per-instance attributes read from the shared instance buffer, which each draw refills.
    void BindInstanceAttributes(GLuint vao) {
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        auto stride = static_cast<GLsizei>(sizeof(WorldInstance));
        for (GLuint c = 0; c < 4; ++c) {
            // One attribute holds at most four floats, so the matrix takes locations 3 to 6, one
            // column of 16 bytes each.
            gl.VertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldInstance, model) + c * 16));
            gl.EnableVertexAttribArray(3 + c);
            // A divisor of 1 moves on once per instance; without it the attribute would step with
            // every vertex.
            gl.VertexAttribDivisor(3 + c, 1);
        }
        gl.VertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldInstance, color)));
        gl.VertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldInstance, glow)));
        for (GLuint a : {7u, 8u}) {
            gl.EnableVertexAttribArray(a);
            gl.VertexAttribDivisor(a, 1);
        }
    }

    // Draws all instances of one mesh with a single call. An empty group costs no call at all.
    void DrawInstances(const Mesh& m, const std::vector<WorldInstance>& inst) {
        if (inst.empty()) return;
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // Replaces the whole storage each time, so an earlier draw can finish with its old data.
        // The vertex arrays refer to the buffer by name and need no new setup.
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(inst.size() * sizeof(WorldInstance)), inst.data(), GL_STREAM_DRAW);
        gl.BindVertexArray(m.vao);
        gl.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(inst.size()));
    }

    // Draws what hides other things first and writes its depth, then the see-through shadows and
    // particles, which are tested against that depth but leave it alone. Present has bound and
    // cleared the target before.
    void DrawWorld(const DrawList& L) {
        gl.UseProgram(worldProgram_);
        Mat4 vp = L.projection * L.view;
        // No transpose is asked for, as Mat4 already stores its columns one after the other.
        gl.UniformMatrix4fv(gl.GetUniformLocation(worldProgram_, "uViewProj"), 1, GL_FALSE, vp.m.data());
        gl.Uniform3f(gl.GetUniformLocation(worldProgram_, "uCamera"), L.cameraPosition.x, L.cameraPosition.y, L.cameraPosition.z);
        gl.Uniform3f(gl.GetUniformLocation(worldProgram_, "uLightDir"), L.lightDirection.x, L.lightDirection.y, L.lightDirection.z);
        gl.Uniform3f(gl.GetUniformLocation(worldProgram_, "uLightColor"), L.lightColor.r, L.lightColor.g, L.lightColor.b);
        // The fog has the clear colour, so distant things melt into the background.
        gl.Uniform3f(gl.GetUniformLocation(worldProgram_, "uFogColor"), L.clearColor.r, L.clearColor.g, L.clearColor.b);
        // Without a fog distance of its own the fog ends at the draw distance, so objects have
        // faded out where they would otherwise vanish suddenly.
        gl.Uniform1f(gl.GetUniformLocation(worldProgram_, "uFogEnd"), L.fogEnd > 0 ? L.fogEnd : L.drawDistance);
        gl.Uniform1f(gl.GetUniformLocation(worldProgram_, "uAmbient"), L.ambient);
        GLint mode = gl.GetUniformLocation(worldProgram_, "uMode");
        gl.Uniform1i(mode, 0);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthMask(GL_TRUE);
        // Both sides of each triangle are drawn, so the winding of the ground's triangles and the
        // way a quad faces do not matter.
        gl.Disable(GL_CULL_FACE);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (!L.groundTriangles.empty()) {
            std::vector<float> v;
            v.reserve(L.groundTriangles.size() * 8);
            for (std::size_t i = 0; i + 2 < L.groundTriangles.size(); i += 3) {
                Vector3 n = Vector3::Cross(L.groundTriangles[i + 1] - L.groundTriangles[i], L.groundTriangles[i + 2] - L.groundTriangles[i]).normalized();
                // The cross product points up or down according to the triangle's winding. Turning
                // it up lights the ground from above in either case.
                if (n.y < 0) n = -n;
                for (int k = 0; k < 3; ++k) {
                    Vector3 p = L.groundTriangles[i + static_cast<std::size_t>(k)];
                    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, 0, 0});
                }
            }
            gl.BindBuffer(GL_ARRAY_BUFFER, groundVbo_);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
            // The ground goes through the same shader, which reads its matrix, colour and glow per
            // instance. A single instance with the identity leaves the points where they are, in
            // world space, and a plain DrawArrays reads that first instance.
            WorldInstance one{Mat4::Identity(), {0.36f, 0.52f, 0.30f, 1}, 0};
            gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
            gl.BufferData(GL_ARRAY_BUFFER, sizeof one, &one, GL_STREAM_DRAW);
            gl.BindVertexArray(groundVao_);
            gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(L.groundTriangles.size()));
        }
        for (std::size_t i = 0; i < kPrimitiveCount; ++i) DrawInstances(meshes_[i], L.world[i]);
        // Flat things last, over the ground and without writing depth.
        gl.DepthMask(GL_FALSE);
        // Pulls the shadows a little towards the camera in depth. They lie almost in the plane of
        // the ground and would flicker against it otherwise.
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(-1, -1);
        gl.Uniform1i(mode, 1);
        DrawInstances(meshes_[static_cast<std::size_t>(Primitive::Quad)], L.shadowBlobs);
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        gl.Uniform1i(mode, 2);
        DrawInstances(meshes_[static_cast<std::size_t>(Primitive::Quad)], L.particles);
        // Has to be on again before the next frame, because glClear leaves the depth buffer
        // untouched while depth writing is off.
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_DEPTH_TEST);
    }

    void DrawUi(const DrawList& L, UiAtlas& atlas) {
        // Returns before the dirty rows are taken, so changes to the atlas wait for the next frame
        // that has UI.
        if (L.ui.empty()) return;
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, atlasTex_);
        int y0 = 0, y1 = 0;
        // Sends only the rows that changed; y1 is one past the last. For 10 and 14 that is four
        // full rows, read from the start of row 10 in the atlas's pixels.
        if (atlas.TakeDirtyRows(y0, y1)) {
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, UiAtlas::kSize, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                             atlas.pixels().data() + static_cast<std::size_t>(y0) * UiAtlas::kSize * 4);
        }
        gl.UseProgram(uiProgram_);
        gl.Uniform2f(gl.GetUniformLocation(uiProgram_, "uSize"), static_cast<float>(L.width), static_cast<float>(L.height));
        gl.Uniform1i(gl.GetUniformLocation(uiProgram_, "uTex"), 0);
        gl.Disable(GL_DEPTH_TEST);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.BindVertexArray(uiVao_);
        gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
        // All batches share one upload; each then draws its own range of vertices from it. There
        // is no depth test, so the order of the batches decides what lies on top.
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(L.ui.size() * sizeof(UiVertex)), L.ui.data(), GL_STREAM_DRAW);
        for (const UiBatch& b : L.uiBatches) {
            if (!b.count) continue;
            if (b.clipped) {
                gl.Enable(GL_SCISSOR_TEST);
                // The clip rectangle counts from the bottom left like GL's scissor, so y is not
                // turned over.
                gl.Scissor(static_cast<GLint>(std::floor(b.clip.x)), static_cast<GLint>(std::floor(b.clip.y)),
                           static_cast<GLsizei>(std::ceil(b.clip.width)), static_cast<GLsizei>(std::ceil(b.clip.height)));
            } else {
                gl.Disable(GL_SCISSOR_TEST);
            }
            gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        }
        // Left on after a clipped last batch, the scissor would also cut the copy to the window in
        // Present.
        gl.Disable(GL_SCISSOR_TEST);
    }

    // Sets the names back to 0, which EnsureTarget and ReadFrame take to mean that there is no
    // target.
    void DropTarget() {
        if (fbo_) gl.DeleteFramebuffers(1, &fbo_);
        if (colorTex_) gl.DeleteTextures(1, &colorTex_);
        if (depthRb_) gl.DeleteRenderbuffers(1, &depthRb_);
        fbo_ = colorTex_ = depthRb_ = 0;
    }

    // Keeps the target while the size stays the same, so the textures are made anew only after a
    // resize or a change of the resolution scale.
    void EnsureTarget(int w, int h) {
        if (fbo_ && w == targetW_ && h == targetH_) return;
        DropTarget();
        targetW_ = w;
        targetH_ = h;
        gl.GenTextures(1, &colorTex_);
        gl.BindTexture(GL_TEXTURE_2D, colorTex_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has a single level, while GL's default minifying filter expects a full set
        // of mipmaps.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.GenRenderbuffers(1, &depthRb_);
        gl.BindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        gl.GenFramebuffers(1, &fbo_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Error("render target incomplete");
    }

    // The screen the game sees: the window's drawable at the quality's resolution scale. A size
    // that the game set itself (a resolution choice) resizes the window instead.
    void SyncScreen(bool windowChanged = false) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // With no drawable area, as a minimised window may report, Screen keeps the size it had.
        if (dw <= 0 || dh <= 0) return;
        float scale = QualitySettings::resolutionScale();
        // setW_ and setH_ hold the size this method last saw in Screen or gave it, so a different
        // one means that the game has chosen a resolution. On the first call setW_ is 0 and the
        // window decides.
        if (!windowChanged && setW_ > 0 && (Screen::width() != setW_ || Screen::height() != setH_)) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            // Window units per drawable pixel. With 1000 units over 2000 pixels this is 0.5, and a
            // Screen width of 1280 at scale 0.5 asks for 1280 / 0.5 * 0.5 = 1280 units.
            float px = dw > 0 ? static_cast<float>(ww) / static_cast<float>(dw) : 1.0f;
            SDL_SetWindowSize(window_, static_cast<int>(static_cast<float>(Screen::width()) / scale * px),
                              static_cast<int>(static_cast<float>(Screen::height()) / scale * px));
            // Noted so that the next call does not ask for the same resize again. When the
            // window's size event arrives, Screen is set from the size the window really got.
            setW_ = Screen::width();
            setH_ = Screen::height();
            return;
        }
        // Rounded and kept at 1 or more, so a small window at a low scale cannot give a target
        // without pixels.
        int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(dw) * scale)));
        int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(dh) * scale)));
        if (w != Screen::width() || h != Screen::height()) Screen::SetSize(w, h);
        setW_ = w;
        setH_ = h;
    }

    // Turns window units from the top left into Screen pixels from the bottom left. In an 800 x
    // 600 window with a Screen of 1600 x 1200, (100, 150) becomes (200, 900). The lower bound of 1
    // keeps a window without size from causing a division by zero.
    Vector2 ToScreen(float x, float y) const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        return {x * static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, ww)),
                (static_cast<float>(wh) - y) * static_cast<float>(Screen::height()) / static_cast<float>(std::max(1, wh))};
    }

    // The mouse is finger 0. With Ctrl a second finger mirrors it around the press point (a
    // pinch); with Shift two fingers rest left of the press point and the mouse is the third
    // (the three-finger tilt).
    int MouseFinger() const { return extraFingers_ == 2 ? 2 : 0; }
    // Shift wins when both keys are held. The choice is made at the press and kept until the next
    // one, so letting go of the key during the drag changes nothing.
    bool PressMouseTouch(Vector2 p, SDL_Keymod mods) {
        mouseDown_ = true;
        pressAt_ = p;
        extraFingers_ = (mods & KMOD_SHIFT) ? 2 : (mods & KMOD_CTRL) ? 1 : 0;
        // The two resting fingers go down first, so the mouse joins as finger 2, the number
        // MouseFinger then gives. They stay where they are while the mouse moves.
        if (extraFingers_ == 2) {
            SetTouch(0, p + Vector2(-240, 0), TouchPhase::Began);
            SetTouch(1, p + Vector2(-120, 0), TouchPhase::Began);
        }
        SetTouch(MouseFinger(), p, TouchPhase::Began);
        // Both fingers of the pinch start at the same point and part only when the mouse moves.
        if (extraFingers_ == 1) SetTouch(1, p, TouchPhase::Began);
        return true;
    }
    bool MoveMouseTouch(Vector2 p) {
        SetTouch(MouseFinger(), p, TouchPhase::Moved);
        // The mirror image of p through the press point: pressed at x = 100 with the mouse now at
        // 130, the second finger is at 70.
        if (extraFingers_ == 1) SetTouch(1, pressAt_ * 2.0f - p, TouchPhase::Moved);
        return true;
    }
    bool ReleaseMouseTouch(Vector2 p) {
        // A release whose press was not seen here changes nothing.
        if (!mouseDown_) return false;
        mouseDown_ = false;
        // SetTouch finds each of these ids, so it changes entries but adds and removes none, and
        // the loop over the map stays valid.
        for (auto& [id, t] : touches_)
            if (id < 10) SetTouch(id, id == MouseFinger() ? p : t.position, TouchPhase::Ended);
        return true;
    }

    // Updates one finger in touches_; nothing reaches Input until PublishTouches. A finger not yet
    // known is taken up only by Began, so a stray move or end is dropped.
    void SetTouch(int id, Vector2 p, TouchPhase ph) {
        auto it = touches_.find(id);
        if (it == touches_.end()) {
            if (ph != TouchPhase::Began) return;
            touches_[id] = Touch{id, p, Vector2::zero, TouchPhase::Began};
            return;
        }
        Touch& t = it->second;
        t.deltaPosition = p - t.position;
        t.position = p;
        // A finger that comes and goes within one frame is seen down for a frame, then up.
        if (t.phase == TouchPhase::Began && ph == TouchPhase::Ended) {
            endNext_.push_back(id);
            return;
        }
        // Began is kept until it has been published. A move in the same frame changes only the
        // position, so the game still gets to see the press.
        if (t.phase != TouchPhase::Began) t.phase = ph;
    }

    // Hands the current fingers to Input and then prepares the next frame: ended fingers are
    // removed and the others become Stationary without movement, which holds until an event says
    // otherwise.
    void PublishTouches() {
        republish_ = false;
        std::vector<Touch> list;
        for (auto& [id, t] : touches_) list.push_back(t);
        Input::SetTouches(list);
        for (auto it = touches_.begin(); it != touches_.end();) {
            if (it->second.phase == TouchPhase::Ended || it->second.phase == TouchPhase::Canceled) {
                it = touches_.erase(it);
            } else {
                it->second.phase = TouchPhase::Stationary;
                it->second.deltaPosition = Vector2::zero;
                ++it;
            }
        }
        // Comes after the loop above, which would otherwise erase these fingers before their end
        // was sent. A quick tap is thus Began in this list, Ended in the next, and then gone.
        for (int id : endNext_)
            if (auto it = touches_.find(id); it != touches_.end()) {
                it->second.phase = TouchPhase::Ended;
                republish_ = true;
            }
        endNext_.clear();
    }

    // The wheel spreads (up) or pinches (down) two fingers about the pointer over three frames.
    void QueuePinch(float steps) {
        // With the button down, finger 0 is already taken by the mouse.
        if (steps == 0 || mouseDown_) return;
        Vector2 c = Input::mousePosition();
        // Half the distance between the fingers, in Screen pixels: one step up goes from 150 to
        // 190, one step down from 150 to 110.
        float from = 150, to = 150 + steps * 40;
        auto pair = [&](float half, TouchPhase ph) {
            return std::vector<Touch>{{0, c + Vector2(-half, 0), Vector2::zero, ph}, {1, c + Vector2(half, 0), Vector2::zero, ph}};
        };
        // Each entry is a complete list for one PumpEvents call. Further wheel steps queue up
        // behind it and play in turn.
        synthetic_.push_back(pair(from, TouchPhase::Began));
        synthetic_.push_back(pair(to, TouchPhase::Moved));
        synthetic_.push_back(pair(to, TouchPhase::Ended));
    }

    Gl gl;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint worldProgram_ = 0, uiProgram_ = 0;
    // Indexed by the value of Primitive.
    Mesh meshes_[kPrimitiveCount];
    GLuint instanceVbo_ = 0, groundVao_ = 0, groundVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, atlasTex_ = 0;
    // The off-screen target: all three are 0 until the first Present and are replaced together.
    GLuint fbo_ = 0, colorTex_ = 0, depthRb_ = 0;
    int targetW_ = 0, targetH_ = 0;
    // The Screen size as SyncScreen last left it, compared there to notice a size set by the game.
    int setW_ = 0, setH_ = 0;
    bool textInput_ = false;
    bool mouseDown_ = false;
    // Fingers added to the mouse's own: 0 for a plain press, 1 for the Ctrl pinch, 2 for the Shift
    // tilt.
    int extraFingers_ = 0;
    Vector2 pressAt_;
    // The fingers that are down or whose end is still to be published, by id. The map's order is
    // also the order in the published list.
    std::map<int, Touch> touches_;
    // Fingers that began and ended within one frame, whose end waits for the list after this one.
    std::vector<int> endNext_;
    bool republish_ = false;
    std::vector<std::vector<Touch>> synthetic_;
};

}  // namespace

std::unique_ptr<RenderBackend> MakeSdlGlBackend(const WindowOptions& options, std::string& error) {
    auto b = std::make_unique<SdlGlBackend>();
    if (!b->Init(options, error)) return nullptr;
    return b;
}

bool SdlVideoAvailable() {
    // A driver named in the environment counts as available even without a display, as the dummy
    // driver needs none. An empty value counts as not set.
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && *d) return true;
    // Otherwise an X11 or Wayland display has to be announced. SDL is not started for this, so
    // true does not yet mean that a window will open.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
