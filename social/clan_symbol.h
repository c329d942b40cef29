#pragma once
// Clan symbols: the picture type with its PNG form (libpng), the symbol upload
// panel ClanSymbol and the clan banner SymbolGet.
//
// ClanSymbol scene settings (paths below the panel): "clanSybmol" (preview
// Image), "LoadingScreen", "LoadingScreenText", "LoadingScreenButton",
// "chooseButton", "uploadButton"; "afterSelect" (colour).
// SymbolGet settings: "nation", "sira".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class Player;
class UIText;

// An RGBA picture, rows from the top.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width <= 0 || height <= 0; }
    Color At(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, Color c);
};

namespace Png {
std::optional<Picture> Decode(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Encode(const Picture& picture);
}  // namespace Png

class ClanSymbol : public Component {
public:
    static constexpr int32_t kSize = 256;
    static constexpr int64_t kMinGold = 199999999;  // more than this is asked for

    ClanSymbol() = default;
    explicit ClanSymbol(const nlohmann::json& settings);
    ClanSymbol(const ClanSymbol& other);

    Handle<Image> clanSybmol;
    Color afterSelect{1, 1, 1, 1};
    Picture selectedTexture;
    Handle<SceneObject> LoadingScreen;
    Handle<UIText> LoadingScreenText;
    Handle<Button> LoadingScreenButton;
    bool Selected = false;
    // The panel that asked for the upload (Player.clanSymbol of the local player).
    static Handle<ClanSymbol>& Recorded();

    void Awake() override;
    void PickImageFromGallery();
    void LoadImage(const std::string& path);
    void yukle(const std::string& path) { LoadImage(path); }
    void UploadSymbol();
    void UploadSymbolFinish();

    // Bilinear scale: target (x, y) samples the source at (x / width, y / height).
    static Picture ScaleTexture(const Picture& source, int32_t width, int32_t height);
    // The application's persistent data folder + "/symbol/mySymbol.png".
    static std::string SavedPath();

private:
    void Show(const std::string& text, bool buttonEnabled);
    std::string paths_[6];
};

// A banner mesh that shows the symbol of a ranked clan.
class SymbolGet : public Component {
public:
    SymbolGet() = default;
    explicit SymbolGet(const nlohmann::json& settings);
    int32_t nation = 0;
    int32_t sira = 0;
    void Start() override;
};

void RegisterClanSymbolComponents();
