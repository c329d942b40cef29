/*
 * Fetches the looks of clans from the web API and caches them by clan name, with text helpers that
 * other clan code shares. clanEkle sends the request, ClanCek checks the reply and stores grade,
 * cape and materials, and a second download adds the symbol picture to the stored entry. Until
 * that picture arrives the entry has an empty symbolSprite, which readers can test. Awake must
 * have filled the material lists before a reply is stored, since the clan's materials are copied
 * from them.
 */
#include "social/clan_manager.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "foundation/ui_utils.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "social/cape_manager.h"
#include "social/web_identity.h"

namespace ClanWeb {

// "Kanal EU" gives "KEU". Digits, small letters and the bytes of accented letters are dropped.
std::string ServerField() {
    std::string out;
    for (char c : Prefs::GetString("channelName"))
        if (c >= 'A' && c <= 'Z') out += c;
    return out;
}

// An unreadable preference gives an empty text instead of an exception.
std::string ApiSecret() {
    try {
        return EncryptedPrefs::GetString("apiSecret");
    } catch (const std::exception&) {
        return {};
    }
}

// Without a host, done runs before this function returns; otherwise it runs when the request ends.
// Callers must cope with both.
void DownloadSymbol(const std::string& name, std::function<void(std::optional<Picture>)> done) {
    const WebApi::Settings& s = WebApi::Current();
    std::string host = s.host;
    if (host.empty()) {
        // A preference that cannot be read leaves the host empty, which the next test handles.
        try {
            host = EncryptedPrefs::GetString("server");
        } catch (const std::exception&) {
        }
    }
    if (host.empty()) {
        done(std::nullopt);
        return;
    }
    auto r = WebRequest::Get((s.plainHttp ? "http://" : "https://") + host + "/symbols/" + FormUrlEncode(name) + ".png");
    if (!s.caFile.empty()) r->SetCaFile(s.caFile);
    r->Send([done = std::move(done)](WebRequest& q) {
        if (!q.succeeded()) {
            Log::Warning("symbol download " + q.url() + ": " + q.error());
            done(std::nullopt);
            return;
        }
        done(Png::Decode(q.data()));
    });
}

// The limit of nine counts the minus sign too, so a negative number has at most eight digits. It
// keeps the value within int32_t, the largest being 999999999, so stoi cannot overflow. A lone
// "-", a plus sign and spaces are refused.
std::optional<int32_t> Decimal(const std::string& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    return std::stoi(s);
}

// Empty pieces are kept, so field positions stay fixed: "a//b" gives "a", "" and "b", and a
// separator at the end adds an empty last piece.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

}  // namespace ClanWeb

// Stores names and the path; Awake turns them into materials and a handle. A colour that does not
// parse leaves alpha at its default.
ClanManager::ClanManager(const nlohmann::json& j) {
    elvenNames_ = Json::GetStrings(j, "pelerinTextures");
    orcNames_ = Json::GetStrings(j, "pelerinTexturesOrc");
    if (auto c = Color::ParseHtml(Json::GetString(j, "alpha"))) alpha = *c;
    capePath_ = Json::GetString(j, "capemanager");
}

// Copies the settings alone. The cache, the materials and the shop handle start empty in the copy,
// whose own Awake and Start fill them.
ClanManager::ClanManager(const ClanManager& o)
    : Component(o), alpha(o.alpha), elvenNames_(o.elvenNames_), orcNames_(o.orcNames_), capePath_(o.capePath_) {}

ClanManager* ClanManager::Find() {
    SceneObject* o = Scene::FindWithTag("ClanManager");
    return o ? o->GetComponent<ClanManager>() : nullptr;
}

void ClanManager::Awake() {
    // The order of the names is kept, because the position in the list is the cape texture number.
    for (const std::string& n : elvenNames_) pelerinTextures.emplace_back(n);
    for (const std::string& n : orcNames_) pelerinTexturesOrc.emplace_back(n);
    if (!capePath_.empty())
        if (SceneObject* o = FindSceneReference(*this, capePath_)) capemanager = o->GetComponent<CapeManager>();
}

void ClanManager::Start() {
    // clanEkle sends this field as it stands, so before Start it would send an empty one.
    apiSecret = ClanWeb::ApiSecret();
    try {
        server = EncryptedPrefs::GetString("server");
    } catch (const std::exception&) {
    }
}

void ClanManager::clanEkle(const std::string& clanName) {
    // A name counts as known once its reply is stored. When two requests overlap, ClanCek drops
    // the later reply.
    if (clanName.empty() || Clans.contains(clanName)) return;
    WebForm f;
    f.AddField("clan", clanName);
    f.AddField("server", ClanWeb::ServerField());
    f.AddField("apiSecret", apiSecret);
    Handle<ClanManager> self(this);
    WebApi::Post("/clanGet.php", std::move(f), [self, clanName](bool ok, const std::string& reply) {
        if (ClanManager* m = self.Get()) m->ClanCek(clanName, ok, reply);
    });
}

// Expects grade/has cape/type/texture/colour/symbol. "2/1/0/4/#FF0000/ab" gives grade "2", a red
// cape of type "0" with texture 4, and the symbol "ab". A reply that fails a check stores nothing,
// so clanEkle can ask for the name again.
void ClanManager::ClanCek(const std::string& clanName, bool ok, const std::string& replyIn) {
    if (!ok || Clans.contains(clanName)) return;
    std::string reply = replyIn;
    if (reply.rfind("\xEF\xBB\xBF", 0) == 0) reply.erase(0, 3);
    if (reply.size() < 3) return;
    std::vector<std::string> f = ClanWeb::Split(reply, '/');
    if (f.size() < 6) return;
    auto texture = ClanWeb::Decimal(f[3]);
    if (!texture) return;
    ClanGrades g;
    g.clanName = clanName;
    g.grade = f[0];
    g.pelerin.PelerinVar = f[1] == "1";
    g.pelerin.PelerinType = f[2];
    g.pelerin.PelerinTexture = *texture;
    // A colour that does not parse leaves the cape white.
    g.pelerin.PelerinColor = Color::ParseHtml(f[4]).value_or(Color::white());
    // A symbol field of at most one character means no symbol, noted as "yok".
    g.symbol = f[5].size() <= 1 ? "yok" : f[5];
    const std::string symbol = g.symbol;
    Clans[clanName] = g;
    // A texture number outside the list gives a default material, so both keys below exist in
    // either case.
    auto copyOf = [&](const std::vector<Material>& list) {
        return *texture >= 0 && *texture < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(*texture)]
                                                                            : Material();
    };
    pelerinMaterials[clanName + "_elven"] = copyOf(pelerinTextures);
    pelerinMaterials[clanName + "_orc"] = copyOf(pelerinTexturesOrc);
    if (symbol == "yok") return;
    Handle<ClanManager> self(this);
    // The download ends later, so manager and clan are looked up again instead of being held by
    // pointer.
    ClanWeb::DownloadSymbol(symbol, [self, clanName, symbol](std::optional<Picture> pic) {
        ClanManager* m = self.Get();
        if (!m || !pic) return;
        auto it = m->Clans.find(clanName);
        if (it == m->Clans.end()) return;
        // The border is painted before the picture is moved into the entry; after the move, pic no
        // longer holds it.
        m->PaintBorder(*pic);
        const std::string name = ClanWeb::TextureName(symbol);
        it->second.picture = std::move(*pic);
        it->second.symbolSprite = name;
        it->second.pelerin.symbolTexture = name;
        m->pelerinMaterials[clanName + "_elven"].SetTexture("_Tex2", name);
        m->pelerinMaterials[clanName + "_orc"].SetTexture("_Tex2", name);
    });
}

// In a picture 128 wide, columns 0 to 19 and 109 to 127 are painted, and rows follow the same
// rule. A picture less than 40 wide or high is painted completely.
void ClanManager::PaintBorder(Picture& p) const {
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (x < kBorder || x > p.width - kBorder || y < kBorder || y > p.height - kBorder) p.Set(x, y, alpha);
}

// Prefers the shop found in Awake and searches the scene when that handle is empty.
void ClanManager::UpdateClanCape(int32_t textureNumber) {
    if (CapeManager* c = capemanager.Get()) c->UpdateCapeFunct(textureNumber);
    else if (CapeManager* any = Scene::FindComponent<CapeManager>(true)) any->UpdateCapeFunct(textureNumber);
}

// Works backwards: for each target pixel it computes the source pixel that lands there, so the
// turned picture has no holes. At 90 degrees, the target at offset (1, 0) from the centre reads
// from about offset (0, 1). Targets whose source lies outside stay zero, which is transparent.
Picture ClanManager::rotateTexture(const Picture& src, float angleDegrees) {
    Picture out;
    out.width = src.width;
    out.height = src.height;
    out.rgba.assign(src.rgba.size(), 0);
    const double a = angleDegrees * 3.14159265358979323846 / 180.0;
    const double cx = src.width / 2.0, cy = src.height / 2.0;
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double sx = std::cos(a) * dx - std::sin(a) * dy + cx;
            const double sy = std::sin(a) * dx + std::cos(a) * dy + cy;
            const int32_t fx = static_cast<int32_t>(std::floor(sx)), fy = static_cast<int32_t>(std::floor(sy));
            if (fx < 0 || fx > src.width || fy < 0 || fy > src.height) continue;
            // The ends are inside by the rule; they read the last pixel.
            out.Set(x, y, src.At(std::min(fx, src.width - 1), std::min(fy, src.height - 1)));
        }
    return out;
}

void RegisterClanManagerComponents() {
    // Makes a repeated call harmless.
    if (Scene::IsRegistered("ClanManager")) return;
    Scene::RegisterComponent<ClanManager>("ClanManager");
}
