/*
 * Drives the cape shop panel: Awake copies the cape table into parallel cost and grade lists and
 * binds the buttons, and Update redraws the cape chosen by simdiCape. A purchase takes two steps:
 * BuySelectedCape checks guild, master and gold locally and asks the web API for the clan's grade,
 * then GradeGet turns the reply into a CmdCapeBuy command or a message. The index simdiCape links
 * all of this, so it must stay valid for both lists. UpdateCapeFunct is a separate call that posts
 * a texture number for the clan.
 */
#include "social/cape_manager.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/presentation/rendering.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/cape_purchase.h"
#include "social/cape_table.h"
#include "social/clan_manager.h"
#include "social/clan_panels.h"
#include "social/guild.h"
#include "social/web_identity.h"

namespace {
// The order matters: Awake looks the references up by position, from 0 for "capeNoah" to 8 for
// "buyButton". A name inserted in the middle would shift the ones after it onto the wrong widgets.
const char* kRefs[] = {"capeNoah", "LoadingScreen", "LoadingScreenText", "LoadingScreenButton", "Pelerin",
                       "pelerinCamera", "leftButton", "rightButton", "buyButton"};
}  // namespace

CapeManager::CapeManager(const nlohmann::json& j) {
    for (size_t i = 0; i < std::size(kRefs); ++i) paths_[i] = Json::GetString(j, kRefs[i]);
}

// Copies only the reference paths, not the resolved objects or the lists. The copy's own Awake
// finds its widgets and fills the lists, which would hold each cape twice if they were copied too,
// as Awake appends.
CapeManager::CapeManager(const CapeManager& o) : Component(o) {
    for (size_t i = 0; i < std::size(kRefs); ++i) paths_[i] = o.paths_[i];
}

void CapeManager::Awake() {
    for (const CapeEntry& e : CapeTable::Capes()) {
        CapeCosts.push_back(e.cost);
        maxGrade.push_back(e.maxGrade);
    }
    // Gives null for an empty path, leaving that handle unset; the other methods therefore test
    // each handle before using it.
    auto ref = [&](size_t i) -> SceneObject* { return paths_[i].empty() ? nullptr : FindSceneReference(*this, paths_[i]); };
    if (SceneObject* o = ref(0)) capeNoah = o->GetComponent<UIText>();
    LoadingScreen = ref(1);
    if (SceneObject* o = ref(2)) LoadingScreenText = o->GetComponent<UIText>();
    if (SceneObject* o = ref(3)) LoadingScreenButton = o->GetComponent<Button>();
    Pelerin = ref(4);
    pelerinCamera = ref(5);
    auto bind = [&](size_t i, void (CapeManager::*fn)()) {
        if (SceneObject* o = ref(i))
            if (auto* b = o->GetComponent<Button>()) b->onClick.AddListener([this, fn] { (this->*fn)(); });
    };
    bind(6, &CapeManager::Left);
    bind(7, &CapeManager::Right);
    bind(8, &CapeManager::BuySelectedCape);
}

void CapeManager::OnEnable() {
    if (SceneObject* c = pelerinCamera.Get()) c->SetActive(true);
    if (SceneObject* c = Pelerin.Get()) c->SetActive(true);
}

// Groups digits in threes from the right: for 1234567 a comma goes in where 6 and then 3 digits
// remain, giving "1,234,567". Zero gives empty text, and a minus sign is added after grouping so
// it does not count as a digit.
std::string CapeManager::FormatPrice(int64_t price) {
    if (price == 0) return {};
    std::string digits = std::to_string(price < 0 ? -price : price), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return price < 0 ? "-" + out : out;
}

void CapeManager::Update() {
    // Searched again on each update until a clan manager is found.
    if (!clansManager.Get()) clansManager = ClanManager::Find();
    if (CapeCosts.empty()) return;
    // Needs the empty check above: with no capes the upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    simdiCape = std::clamp<int32_t>(simdiCape, 0, static_cast<int32_t>(CapeCosts.size()) - 1);
    Player* me = Utils::ClientLocalPlayer();
    if (ClanManager* m = clansManager.Get(); m && Pelerin.Get())
        if (auto* r = Pelerin->GetComponent<Renderer>()) {
            // Without a local player, or with a nation other than 1, the second list is used.
            const auto& list = me && me->nation.Get() == 1 ? m->pelerinTextures : m->pelerinTexturesOrc;
            // The texture list may be shorter than the cost list; the renderer then keeps its
            // previous material.
            if (simdiCape < static_cast<int32_t>(list.size())) r->material() = list[static_cast<size_t>(simdiCape)];
        }
    if (UIText* t = capeNoah.Get())
        t->SetText(Dil::Get("cape_fee_desc") + FormatPrice(CapeCosts[static_cast<size_t>(simdiCape)]) + " " +
                   Dil::Get("coins") + ".");
}

void CapeManager::Left() {
    if (simdiCape > 0) --simdiCape;
}

void CapeManager::Right() {
    // With three capes the index stops at 2; with none it stays 0.
    if (simdiCape + 1 < static_cast<int32_t>(CapeCosts.size())) ++simdiCape;
}

void CapeManager::Show(const std::string& text, bool buttonEnabled) {
    if (SceneObject* o = LoadingScreen.Get()) o->SetActive(true);
    if (UIText* t = LoadingScreenText.Get()) t->SetText(text);
    if (Button* b = LoadingScreenButton.Get()) b->SetInteractable(buttonEnabled);
}

void CapeManager::BuySelectedCape() {
    Player* me = Utils::ClientLocalPlayer();
    if (!me || CapeCosts.empty()) return;
    const int32_t price = CapeCosts[static_cast<size_t>(simdiCape)];
    // Gold counts as 0 while the owner-only data is absent, so a cape with a price is refused.
    // Gold equal to the price is enough.
    const int64_t gold = me->onlyOwnerSync ? me->onlyOwnerSync->gold.Get() : 0;
    // A missing guild, a player who is not its master and too little gold all end in the same
    // message, before any request is made.
    if (me->guildName.Get().empty() || GuildRules::MasterName(me->guild) != me->entityName() || gold < price) {
        Show(Dil::Get("dont_have_enought_money"), true);
        return;
    }
    Show("loading...", false);
    WebForm f;
    f.AddField("clan", me->guildName.Get());
    f.AddField("server", ClanWeb::ServerField());
    // The panel may be gone when the reply arrives; the handle then yields null and the reply is
    // dropped.
    Handle<CapeManager> self(this);
    WebApi::Post("/clanGrade.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (CapeManager* c = self.Get()) c->GradeGet(ok, reply);
    });
}

void CapeManager::GradeGet(bool ok, const std::string& reply) {
    if (!ok) {
        Log::Warning("clan grade: no answer");
        return;
    }
    int32_t flag = 0, grade = 0;
    if (!CapeShop::ParseGrade(reply, flag, grade)) return;
    // Looked up again, since the player may have left while the request was under way.
    Player* me = Utils::ClientLocalPlayer();
    if (!me || CapeCosts.empty()) return;
    const size_t i = static_cast<size_t>(simdiCape);
    // Flag 1 buys straight away, passing false as the last argument and skipping the item search
    // and grade test below.
    if (flag == 1) {
        PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdCapeBuy", CapeCosts[i], simdiCape, false);
        return;
    }
    if (Inventory::InventorySearch(*me, CapeShop::kCapeItem) == -1) {
        ClanClientHooks::AddLogOnly("<color=#ff0000>need_vazedor_blood_for_cape</color>");
        Show(Dil::Get("need_vazedor_blood_for_cape"), true);
    }
    // The cape's number is a ceiling on the clan's grade: with 3, grade 3 passes and grade 4 is
    // refused.
    if (maxGrade[i] < grade) {
        std::string text = Dil::Get("clan_g_not_enough");
        // 7 is the length of "(grade)". Only the first occurrence is replaced, and a translation
        // without it is shown unchanged.
        if (size_t at = text.find("(grade)"); at != std::string::npos) text.replace(at, 7, std::to_string(maxGrade[i]));
        Show(text, true);
        return;
    }
    PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdCapeBuy", CapeCosts[i], simdiCape, true);
}

void CapeManager::UpdateCapeFunct(int32_t textureNumber) {
    Player* me = Utils::ClientLocalPlayer();
    if (!me) return;
    WebForm f;
    f.AddField("clan", me->guildName.Get());
    f.AddField("texture", static_cast<long long>(textureNumber));
    Handle<CapeManager> self(this);
    WebApi::Post("/clanUpdate.php", std::move(f), [self](bool ok, const std::string&) {
        CapeManager* c = self.Get();
        if (!c) return;
        // A failed call changes no text and only makes the button usable again.
        if (ok) c->Show("Succesfully get a cape!\nReconnect for see changes", true);
        else if (Button* b = c->LoadingScreenButton.Get()) b->SetInteractable(true);
    });
}

void RegisterCapeManagerComponents() {
    // Makes repeated calls harmless: the component is registered once.
    if (Scene::IsRegistered("CapeManager")) return;
    Scene::RegisterComponent<CapeManager>("CapeManager");
}
