#pragma once
// The client's cache of clan looks (grade, cape, symbol) from the web API, one
// request per clan name, found by the tag "ClanManager". The cape materials are
// copied per clan so that each clan's symbol sits on its own copy.
//
// Scene settings: "pelerinTextures" and "pelerinTexturesOrc" (material names,
// indexed by cape texture number), "alpha" (colour over a symbol's border),
// "capemanager" (path of the cape shop).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/presentation/rendering.h"
#include "platform/ui/color.h"
#include "social/clan_symbol.h"

class CapeManager;

struct Pelerin {
    bool PelerinVar = false;
    std::string PelerinType = "0";
    int32_t PelerinTexture = 0;
    Color PelerinColor{1, 1, 1, 1};
    std::string symbolTexture;  // texture name once the picture is in
};

struct ClanGrades {
    std::string clanName;
    std::string grade;
    Pelerin pelerin;
    std::string symbol = "yok";
    std::string symbolSprite;  // sprite name once the picture is in
    Picture picture;
};

// Client web helpers shared by the clan panels.
namespace ClanWeb {
// "server" of the clan calls: the capital letters A to Z of the preference "channelName".
std::string ServerField();
std::string ApiSecret();
// GET "/symbols/" + name + ".png" from the web API host; the picture, none on any failure.
void DownloadSymbol(const std::string& name, std::function<void(std::optional<Picture>)> done);
// Pieces of a reply split at sep (an empty text gives one empty piece).
std::vector<std::string> Split(const std::string& s, char sep);
// A decimal integer of at most 9 digits with an optional minus sign.
std::optional<int32_t> Decimal(const std::string& s);
// The name a downloaded symbol is known by as a texture or sprite.
inline std::string TextureName(const std::string& symbol) { return "symbols/" + symbol; }
}  // namespace ClanWeb

class ClanManager : public Component {
public:
    static constexpr int32_t kBorder = 20;

    ClanManager() = default;
    explicit ClanManager(const nlohmann::json& settings);
    ClanManager(const ClanManager& other);

    std::map<std::string, ClanGrades> Clans;
    std::vector<Material> pelerinTextures, pelerinTexturesOrc;
    std::map<std::string, Material> pelerinMaterials;
    Handle<CapeManager> capemanager;
    Color alpha{0, 0, 0, 0};
    std::string apiSecret, server;

    static ClanManager* Find();

    void Awake() override;
    void Start() override;
    void clanEkle(const std::string& clanName);
    void ClanCek(const std::string& clanName, bool ok, const std::string& reply);
    void UpdateClanCape(int32_t textureNumber);
    static Picture rotateTexture(const Picture& texture, float angleDegrees);
    // Paints the border of a symbol picture.
    void PaintBorder(Picture& picture) const;

private:
    std::vector<std::string> elvenNames_, orcNames_;
    std::string capePath_;
};

void RegisterClanManagerComponents();
