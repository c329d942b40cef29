/*
 * Takes a clan symbol from the player's gallery to the web server, and shows ranked clans' symbols
 * on banner meshes. LoadImage decodes the chosen PNG, scales it to a fixed square and saves it
 * under SavedPath; only then does Selected let UploadSymbol go on. UploadSymbol checks leader,
 * gold and item on the client and sends a command, and UploadSymbolFinish is the separate step
 * that posts the saved file. Web and picker callbacks hold handles, because the component may be
 * gone when they run.
 */
#include "social/clan_symbol.h"

#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/presentation/rendering.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/cape_purchase.h"
#include "social/clan_manager.h"
#include "social/clan_panels.h"
#include "social/guild.h"
#include "social/web_identity.h"

// --- picture ---

Color Picture::At(int32_t x, int32_t y) const {
    // Reading outside the picture gives transparent instead of touching memory, so callers need no
    // bounds check of their own.
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
    // The sides are widened before multiplying, so the product is not computed in 32-bit signed
    // arithmetic. In a picture 40 wide, (1, 2) starts at byte (2 * 40 + 1) * 4 = 324.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

void Picture::Set(int32_t x, int32_t y, Color c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    // Clamping comes first because a value outside 0 to 1 would wrap in the cast to a byte.
    // Rounding sends 0.5 to 127.5 and then to 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    rgba[i] = byte(c.r);
    rgba[i + 1] = byte(c.g);
    rgba[i + 2] = byte(c.b);
    rgba[i + 3] = byte(c.a);
}

namespace Png {

// Uses libpng's simplified API in two steps: the first reads only the header, so the size can be
// judged, and the second fills the pixels. Empty, damaged or oversized input gives nullopt.
std::optional<Picture> Decode(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Set after the header is read, this asks libpng to convert whatever the file holds into four
    // bytes per pixel. PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGBA;
    // Pictures bigger than 4096 on a side are refused before any memory is taken.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        // Once the header is read the image owns libpng's reading state, so leaving without the
        // second step has to release it.
        png_image_free(&image);
        return std::nullopt;
    }
    Picture p;
    p.width = static_cast<int32_t>(image.width);
    p.height = static_cast<int32_t>(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, which is the layout At and Set
    // index.
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return p;
}

// Returns an empty vector for an empty picture or when libpng fails, so callers can tell failure
// by the size.
std::vector<uint8_t> Encode(const Picture& p) {
    if (p.empty()) return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports how many bytes are needed; the second call writes them
    // and sets size to what was used.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, p.rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, p.rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace Png

// --- symbol upload panel ---

namespace {
// The position is the contract: paths_ is filled in this order and Awake asks for entries 0 to 5
// by number. A new name also needs a larger paths_ array in the header.
const char* kRefs[] = {"clanSybmol", "LoadingScreen", "LoadingScreenText", "LoadingScreenButton", "chooseButton",
                       "uploadButton"};
}  // namespace

ClanSymbol::ClanSymbol(const nlohmann::json& j) {
    for (size_t i = 0; i < std::size(kRefs); ++i) paths_[i] = Json::GetString(j, kRefs[i]);
    // A missing or unreadable colour leaves the default white from the header.
    if (auto c = Color::ParseHtml(Json::GetString(j, "afterSelect"))) afterSelect = *c;
}

// Only the settings are copied. Handles, the chosen picture and Selected start fresh, and Awake
// looks up the copy's own children from the paths.
ClanSymbol::ClanSymbol(const ClanSymbol& o) : Component(o), afterSelect(o.afterSelect) {
    for (size_t i = 0; i < std::size(kRefs); ++i) paths_[i] = o.paths_[i];
}

// One slot for the whole client, so a later request replaces the panel recorded by an earlier one.
Handle<ClanSymbol>& ClanSymbol::Recorded() {
    static Handle<ClanSymbol> h;
    return h;
}

void ClanSymbol::Awake() {
    // An empty path leaves its handle unset, which the later code accepts by testing each handle
    // before use.
    auto ref = [&](size_t i) -> SceneObject* { return paths_[i].empty() ? nullptr : FindSceneReference(*this, paths_[i]); };
    if (SceneObject* o = ref(0)) clanSybmol = o->GetComponent<Image>();
    LoadingScreen = ref(1);
    if (SceneObject* o = ref(2)) LoadingScreenText = o->GetComponent<UIText>();
    if (SceneObject* o = ref(3)) LoadingScreenButton = o->GetComponent<Button>();
    if (SceneObject* o = ref(4))
        if (auto* b = o->GetComponent<Button>()) b->onClick.AddListener([this] { PickImageFromGallery(); });
    if (SceneObject* o = ref(5))
        if (auto* b = o->GetComponent<Button>()) b->onClick.AddListener([this] { UploadSymbol(); });
}

std::string ClanSymbol::SavedPath() { return Application::dataPath() + "/symbol/mySymbol.png"; }

void ClanSymbol::PickImageFromGallery() {
    Device& d = Services::DeviceService();
    const char* read = "android.permission.READ_EXTERNAL_STORAGE";
    Handle<ClanSymbol> self(this);
    auto pick = [self] {
        Services::DeviceService().PickImage("Select symbol.", "image/*", [self](const std::optional<std::string>& path) {
            if (ClanSymbol* s = self.Get(); s && path && !path->empty()) s->LoadImage(*path);
        });
    };
    if (!d.HasPermission(read)) {
        // The answer is not inspected: the picker opens whether or not the permissions were
        // granted.
        d.RequestPermissions({read, "android.permission.WRITE_EXTERNAL_STORAGE"},
                             [pick](const std::map<std::string, PermissionStatus>&) { pick(); });
        return;
    }
    pick();
}

Picture ClanSymbol::ScaleTexture(const Picture& src, int32_t width, int32_t height) {
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // An empty source gives a fully transparent picture of the wanted size.
    if (src.empty()) return out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Bilinear sample at the normalised position (x / width, y / height).
            const float u = static_cast<float>(x) / static_cast<float>(width) * static_cast<float>(src.width - 1);
            const float v = static_cast<float>(y) / static_cast<float>(height) * static_cast<float>(src.height - 1);
            // The whole part picks the pixel and the rest is the blend weight. Scaling a width of
            // 40 to 256, x = 128 gives u = 0.5 * 39 = 19.5, so columns 19 and 20 count half each.
            const int32_t x0 = static_cast<int32_t>(u), y0 = static_cast<int32_t>(v);
            // The right and lower neighbours stop at the edge; past it, At would return
            // transparent and fade the border.
            const int32_t x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
            const float fx = u - static_cast<float>(x0), fy = v - static_cast<float>(y0);
            auto mix = [](Color a, Color b, float t) {
                return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
            };
            // Blends along x in the upper and lower row first, then between those two results
            // along y.
            out.Set(x, y, mix(mix(src.At(x0, y0), src.At(x1, y0), fx), mix(src.At(x0, y1), src.At(x1, y1), fx), fy));
        }
    return out;
}

// A file that cannot be opened yields no bytes, which Decode refuses like a damaged one. Either
// way the earlier choice stays as it was.
void ClanSymbol::LoadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto picture = Png::Decode(bytes);
    if (!picture) {
        Log::Warning("symbol picture " + Log::Quote(path) + " could not be read");
        return;
    }
    selectedTexture = ScaleTexture(*picture, kSize, kSize);
    std::error_code ec;
    // The error-code form keeps a failed folder creation from throwing out of the picker's
    // callback.
    std::filesystem::create_directories(std::filesystem::path(SavedPath()).parent_path(), ec);
    std::vector<uint8_t> png = Png::Encode(selectedTexture);
    // The stream is a temporary and closes here, so the file is written out before the preview is
    // pointed at the symbol.
    std::ofstream(SavedPath(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                       static_cast<std::streamsize>(png.size()));
    Selected = true;
    if (Image* i = clanSybmol.Get()) {
        i->SetSprite("symbol/mySymbol");
        i->SetColor(afterSelect);
    }
}

void ClanSymbol::Show(const std::string& text, bool buttonEnabled) {
    if (SceneObject* o = LoadingScreen.Get()) o->SetActive(true);
    if (UIText* t = LoadingScreenText.Get()) t->SetText(text);
    if (Button* b = LoadingScreenButton.Get()) b->SetInteractable(buttonEnabled);
}

void ClanSymbol::UploadSymbol() {
    if (!Selected) return;
    Show("Loading.", false);
    Player* me = Utils::ClientLocalPlayer();
    if (!me) return;
    // Without the owner's data the gold counts as 0, which ends in the refusal at the bottom.
    const int64_t gold = me->onlyOwnerSync ? me->onlyOwnerSync->gold.Get() : 0;
    const bool master = !me->guildName.Get().empty() && GuildRules::MasterName(me->guild) == me->entityName();
    const bool heart = Inventory::InventorySearch(*me, CapeShop::kSymbolItem) != -1;
    // The comparison is strict against 199,999,999, so exactly 200,000,000 gold is enough.
    if (master && gold > kMinGold && heart) {
        // Recorded before the command goes out, so the panel can already be found when the answer
        // comes. Its loading screen stays up with the button off until then.
        Recorded() = Handle<ClanSymbol>(this);
        PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdUploadSymbol");
        return;
    }
    // Leader and gold are fine here, so only the item can be missing. The last refusal covers a
    // wrong rank or too little gold, whether or not the item is held.
    if (master && gold > kMinGold) {
        ClanClientHooks::AddLogOnly("<color=#ff0000>need_razevuv_hearth</color>");
        Show(Dil::Get("need_razevuv_hearth"), true);
        return;
    }
    Show(Dil::Get("need_leader_and_200m"), true);
}

void ClanSymbol::UploadSymbolFinish() {
    Player* me = Utils::ClientLocalPlayer();
    if (!me) return;
    // Sends the bytes from disk, not selectedTexture, so whatever SavedPath holds at this moment
    // is uploaded.
    std::ifstream in(SavedPath(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WebForm f;
    f.AddBinaryData("foto", std::move(bytes), SavedPath(), "image/png");
    f.AddField("clan", me->guildName.Get());
    f.AddField("server", ClanWeb::ServerField());
    Handle<ClanSymbol> self(this);
    WebApi::Post("/clanSymbol.php", std::move(f), [self](bool ok, const std::string&) {
        ClanSymbol* s = self.Get();
        if (!s) return;
        if (ok) s->Show(Dil::Get("symbol_change_success"), true);
        else if (Button* b = s->LoadingScreenButton.Get()) b->SetInteractable(true);
    });
}

// --- clan banner ---

SymbolGet::SymbolGet(const nlohmann::json& j) : nation(Json::GetInt(j, "nation")), sira(Json::GetInt(j, "sira")) {}

// Needs two requests in a row: the first turns nation and sira into a symbol name, the second
// fetches that picture. A failure or an empty name at either step leaves the mesh as it is.
void SymbolGet::Start() {
    WebForm f;
    f.AddField("nation", static_cast<long long>(nation));
    f.AddField("sira", static_cast<long long>(sira));
    f.AddField("server", ClanWeb::ServerField());
    f.AddField("apiSecret", ClanWeb::ApiSecret());
    Handle<SymbolGet> self(this);
    WebApi::Post("/getClanSymbolForDizedaro.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (!ok || !self.Get() || reply.empty()) return;
        ClanWeb::DownloadSymbol(reply, [self, reply](std::optional<Picture> pic) {
            SymbolGet* s = self.Get();
            if (!s || !pic) return;
            if (auto* r = s->GetComponent<Renderer>()) {
                Material copy = r->material();
                // The picture itself only proves that the download worked; the material refers to
                // the texture by its name.
                copy.SetMainTexture(ClanWeb::TextureName(reply));
                r->material() = copy;
            }
        });
    });
}

void RegisterClanSymbolComponents() {
    // Both components are registered together, so finding the first means a repeated call has
    // nothing left to do.
    if (Scene::IsRegistered("ClanSymbol")) return;
    Scene::RegisterComponent<ClanSymbol>("ClanSymbol");
    Scene::RegisterComponent<SymbolGet>("SymbolGet");
}
