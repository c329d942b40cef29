/*
 * Runs both ends of the Dinar exchange: server commands that send prices and log buy requests, and
 * the client panel and price chart that show the results. Enabling the panel requests the prices;
 * the reply reaches UpdateAreas, which stores them and starts the web calls that load the
 * balances. Buying and selling check the typed amount against those stored figures or the synced
 * gold, then send a command. Conversion and withdrawal post to the web API and then request the
 * prices again, which also reloads the balances.
 */
#include "trade/dinar_exchange.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "entities/player_scripts.h"
#include "foundation/popup_manager.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "social/web_identity.h"
#include "trade/pazar_panels.h"
#include "trade/trade_notices.h"

using nlohmann::json;

namespace {

// The client's popup, the way the server's popup message is shown.
void Popup(const std::string& key) {
    // The hook wins when one is set, then a popup manager present in the scene; with neither, the
    // key goes to the log so the message still leaves a trace.
    if (auto& show = PlayerClientHooks::Current().ShowPopup) show(key);
    else if (!Scene::FindComponents<PopupManager>(true).empty() && PopupManager::Instance()) PopupManager::Instance()->ShowPopup(key);
    else Log::Info("popup: " + key);
}

// The last accepted buy request of a player, kept on its object for as long as it is online.
class DinarRequestPause : public Component {
public:
    // This start value is never compared: CmdBuyDinarWithCash adds the component and overwrites it
    // in the same call.
    float last = 0;
};

// Web replies may begin with a UTF-8 byte order mark. It is cut off before the text is shown or
// parsed, since it would sit in front of the first digit.
std::string StripBom(std::string t) {
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);
    return t;
}

std::string Username() { return EncryptedPrefs::GetString("username"); }

// Text that does not parse as an int counts as 0, so an empty amount field or an error text in
// place of a balance gives 0.
int32_t Int32Or0(const std::string& text) { return Numbers::TryParseInt(text).value_or(0); }

}  // namespace

namespace DinarExchange {

// The client call used for the answer has a purchase-like name but carries only the two current
// prices; no purchase has to come before it.
void CmdUpdateBorsaRequest(Player& p) {
    const int32_t buy = Database::GetDinarBorsaSetting("buyPrice");
    const int32_t sell = Database::GetDinarBorsaSetting("sellPrice");
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetBoughtDinarSuccesfully", buy, sell);
}

void CmdBuyDinarWithCash(Player& p, int32_t amount) {
    if (amount <= 0) return;
    // Requests within kClickPause of the last counted one are dropped without an answer: after one
    // at 100 s, another at 105 s is ignored and one at 106 s passes. A player without the
    // component has made no counted request yet and passes at once.
    const float now = Time::time();
    auto* pause = p.GetComponent<DinarRequestPause>();
    if (pause && now - pause->last <= kClickPause) return;
    if (!pause) pause = &p.sceneObject().AddComponent<DinarRequestPause>();
    // Stored before the setting is read, so a request refused because buying is switched off also
    // starts the pause.
    pause->last = now;
    if (Database::GetGlobalSettings("BUY_DINAR_ACTIVE") == 0) return TradeNotices::Popup(p, "not_active_atm");
    // The request is only recorded here, with the player as both giver and receiver and the amount
    // in the money column; gold and cash stay as they are.
    Database::InsertLog(p.entityName(), p.entityName(), "BUY_DINAR_REQ", "", "", amount);
}

void CmdSellDinarWithCash(Player& p, int32_t amount) {
    if (amount > 0 && Database::GetGlobalSettings("SELL_DINAR_ACTIVE") == 0) TradeNotices::Popup(p, "not_active_atm");
}

std::string ServerLetters(const std::string& channelName) {
    std::string out;
    // The test works on single bytes, so lower case, digits, spaces and the bytes of multi-byte
    // UTF-8 letters all fall out.
    for (char c : channelName)
        if (c >= 'A' && c <= 'Z') out += c;
    return out;
}

// Splits at each bar, then at the record's first comma. For "a,5||b|c,7" it yields (a,5) and
// (c,7): the empty record is skipped silently, and "b" has no comma, so it is logged and dropped
// while reading goes on.
std::vector<std::pair<std::string, int32_t>> PriceHistory(const std::string& reply) {
    std::vector<std::pair<std::string, int32_t>> points;
    size_t start = 0;
    // The equal case matters for a reply ending in a bar: start then equals the size, substr gives
    // an empty record and the loop ends. Going past the size would make substr throw.
    while (start <= reply.size()) {
        size_t bar = reply.find('|', start);
        std::string record = reply.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!record.empty()) {
            size_t comma = record.find(',');
            auto price = comma == std::string::npos ? std::nullopt : Numbers::TryParseInt(record.substr(comma + 1));
            if (price) points.emplace_back(record.substr(0, comma), *price);
            else Log::Warning("price history: record \"" + record + "\" unreadable");
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return points;
}

namespace {
// Client end of CmdUpdateBorsaRequest; the prices are discarded when the scene has no panel.
void TargetBoughtDinarSuccesfully(Player&, int32_t buy, int32_t sell) {
    if (DinarBorsasi* panel = DinarBorsasi::Find()) panel->UpdateAreas(buy, sell);
}
}  // namespace

// The name strings are the link between sender and handler, so they must match those given to
// SendCommand and Send exactly. The IsRegistered checks keep a repeated call from registering the
// two components twice.
void Register() {
    if (!Scene::IsRegistered("DinarBorsasi")) Scene::RegisterComponent<DinarBorsasi>("DinarBorsasi");
    if (!Scene::IsRegistered("GraphChartFeed")) Scene::RegisterComponent<GraphChartFeed>("GraphChartFeed");
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdUpdateBorsaRequest", &CmdUpdateBorsaRequest);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdBuyDinarWithCash", &CmdBuyDinarWithCash);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdSellDinarWithCash", &CmdSellDinarWithCash);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetBoughtDinarSuccesfully", &TargetBoughtDinarSuccesfully);
}

}  // namespace DinarExchange

// --- the panel -----------------------------------------------------------------------------

namespace {
json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
// Builds a 200 by 50 box with an image and appends the components in extra, which must be a JSON
// array; an empty array gives the bare box used for tab panels.
SceneObject& Make(Transform& parent, const std::string& name, Vector2 pos, json extra) {
    json comps = json::array({Rect(pos, {200, 50}), {{"type", "Image"}}});
    for (auto& c : extra) comps.push_back(c);
    return Scene::CreateFromJson({{"name", name}, {"components", comps}}, &parent);
}
UIText& Label(Transform& parent, const std::string& name, Vector2 pos) {
    return *Scene::CreateFromJson({{"name", name},
                                   {"components", json::array({Rect(pos, {200, 50}), {{"type", "Text"}, {"raycastTarget", false}}})}},
                                  &parent)
                .GetComponent<UIText>();
}
InputField& Field(Transform& parent, const std::string& name, Vector2 pos) {
    return *Make(parent, name, pos, json::array({{{"type", "InputField"}}})).GetComponent<InputField>();
}
Button& Press(Transform& parent, const std::string& name, Vector2 pos, std::function<void()> fn) {
    Button& b = *Make(parent, name, pos, json::array({{{"type", "Button"}}})).GetComponent<Button>();
    b.onClick.AddListener(std::move(fn));
    return b;
}
}  // namespace

DinarBorsasi* DinarBorsasi::Find() {
    if (Player* p = Utils::ClientLocalPlayer())
        if (p->scripts)
            for (DinarBorsasi* b : Scene::FindComponents<DinarBorsasi>(true)) return b;
    auto all = Scene::FindComponents<DinarBorsasi>(true);
    return all.empty() ? nullptr : all.front();
}

DinarBorsasi& DinarBorsasi::Create(Transform& canvas) {
    SceneObject& root = Scene::CreateFromJson({{"name", "DinarBorsasi"}, {"components", json::array({Rect({0, 0}, {1200, 800})})}}, &canvas);
    // Switched off before the component is added, so the panel starts hidden and its labels and
    // fields are filled in before anyone shows it.
    root.SetActive(false);
    DinarBorsasi& d = root.AddComponent<DinarBorsasi>();
    Transform& t = root.transform();
    d.dinar = &Label(t, "dinar", {-400, 300});
    d.DinarCash = &Label(t, "DinarCash", {-400, 240});
    d.DinarCashBakiye = &Label(t, "DinarCashBakiye", {-400, 180});
    d.DinarCashTLBakiye = &Label(t, "DinarCashTLBakiye", {-400, 120});
    d.KaldrithCash = &Label(t, "KaldrithCash", {-400, 60});
    d.BuyPriceText = &Label(t, "BuyPriceText", {0, 300});
    d.SellPriceText = &Label(t, "SellPriceText", {0, 240});
    d.BuyAmount = &Field(t, "BuyAmount", {0, 180});
    d.SellAmount = &Field(t, "SellAmount", {0, 120});
    d.iban = &Field(t, "iban", {0, 0});
    d.isimSoyisim = &Field(t, "isimSoyisim", {0, -60});
    d.tc = &Field(t, "tc", {0, -120});
    // The button handlers keep this plain pointer; the buttons are children of the panel's own
    // root. The web callbacks hold a Handle instead, because a reply can arrive after the panel is
    // gone.
    DinarBorsasi* self = &d;
    Press(t, "Buy", {250, 180}, [self] { self->BuyDinarWithKaldrithCash(); });
    Press(t, "Sell", {250, 120}, [self] { self->SelDinarWithDinarCash(); });
    Press(t, "Convert", {250, 60}, [self] { self->ConvertDinarCash(); });
    Press(t, "Withdraw", {250, -180}, [self] { self->WithdrawDinarCash(); });
    // Tab buttons sit at x -400, -250 and -100. Tabs and TabsArka grow together, so one index
    // addresses a panel and its back in SelectTab.
    for (int i = 0; i < 3; ++i) {
        Press(t, "Tab" + std::to_string(i), {-400.0f + 150.0f * static_cast<float>(i), -300}, [self, i] { self->SelectTab(i); });
        d.Tabs.push_back(&Make(t, "TabPanel" + std::to_string(i), {0, -400}, json::array()));
        d.TabsArka.push_back(&Make(t, "TabBack" + std::to_string(i), {0, -450}, json::array()));
    }
    SceneObject& chart = Make(t, "Chart", {400, 0}, json::array());
    chart.AddComponent<GraphChartFeed>();
    return d;
}

// If no local player exists yet, no request is sent, and the prices stay as they were until the
// panel is enabled again or another request is made.
void DinarBorsasi::OnEnable() {
    if (!player) player = Utils::ClientLocalPlayer();
    if (player) PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdUpdateBorsaRequest");
}

void DinarBorsasi::Update() {
    if (!player) player = Utils::ClientLocalPlayer();
    if (player && player->onlyOwnerSync && dinar) dinar->SetText(PazarPanels::Price(player->onlyOwnerSync->gold.Get()));
}

// Keeps the prices as numbers beside the label texts, because BuyDinarWithKaldrithCash calculates
// with BuyPrice. The balances arrive later, when the requests started by UpdateAll are answered.
void DinarBorsasi::UpdateAreas(int32_t buyPrice, int32_t sellPrice) {
    UpdateAll();
    BuyPriceText->SetText(std::to_string(buyPrice) + " Kaldrith Cash");
    BuyPrice = buyPrice;
    SellPriceText->SetText(std::to_string(sellPrice) + " Dinar Cash");
    SellPrice = sellPrice;
}

// Starts three independent requests whose replies may come in any order, each writing its own
// labels. A failed request leaves the old label and number in place.
void DinarBorsasi::UpdateAll() {
    Handle<DinarBorsasi> self(this);
    for (int type : {0, 1}) {
        WebForm f;
        f.AddField("username", Username());
        f.AddField("apiSecret", EncryptedPrefs::GetString("apiSecret"));
        f.AddField("type", std::to_string(type));
        WebApi::Post("/pusKcCek.php", std::move(f), [self, type](bool ok, const std::string& reply) {
            // The handle is empty once the panel has been destroyed, so a late reply is dropped
            // before it touches a member.
            if (!ok || !self) return;
            std::string text = StripBom(reply);
            if (type == 0) {
                self->KaldrithCash->SetText(text);
                self->kaldrithCash = Int32Or0(text);
            } else {
                self->DinarCash->SetText(text);
                self->dinarCash = Int32Or0(text);
                self->DinarCashBakiye->SetText(text + " Dinar Cash");
            }
        });
    }
    WebForm f;
    f.AddField("username", Username());
    WebApi::Post("/getMyBalanceDinarBorsasi.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (ok && self) self->DinarCashTLBakiye->SetText(StripBom(reply) + " \xE2\x82\xBA");
    });
}

void DinarBorsasi::BuyDinarWithKaldrithCash() {
    const float now = Time::time();
    // The pause is shared with selling through lastClicktime, so a buy click also blocks a sell
    // click for five seconds. A click refused here does not extend it, but one refused for lack of
    // cash does start it.
    if (now - lastClicktime <= DinarExchange::kClickPause) return Popup("try_again_later");
    lastClicktime = now;
    const int32_t n = Int32Or0(BuyAmount->text());
    // Multiplied in 64 bits because two int32 values can overflow: 50000 units at a price of 50000
    // make 2,500,000,000. At a price of 3, 10 units need 30, so a balance of 29 is refused.
    if (static_cast<int64_t>(kaldrithCash) < static_cast<int64_t>(n) * BuyPrice) return Popup("not_enought_cash");
    Popup("please_wait");
    if (Player* p = player ? player : Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdBuyDinarWithCash", n);
}

void DinarBorsasi::SelDinarWithDinarCash() {
    const float now = Time::time();
    if (now - lastClicktime <= DinarExchange::kClickPause) return Popup("try_again_later");
    lastClicktime = now;
    const int32_t n = Int32Or0(SellAmount->text());
    Player* p = player ? player : Utils::ClientLocalPlayer();
    // Without a player or its synced data the gold counts as 0, so a positive amount is refused
    // below.
    const int64_t gold = p && p->onlyOwnerSync ? p->onlyOwnerSync->gold.Get() : 0;
    // Needs 64 bits already at 21 units: 21 * 105,000,000 is 2,205,000,000, more than an int32
    // holds.
    if (gold < static_cast<int64_t>(n) * DinarExchange::kGoldPerUnit) return Popup("not_enought_dinar");
    Popup("please_wait");
    if (p) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdSellDinarWithCash", n);
}

// Shows the panel and back at the index and hides the others; an index outside the list hides them
// all.
void DinarBorsasi::SelectTab(int32_t index) {
    for (size_t i = 0; i < Tabs.size(); ++i) {
        Tabs[i]->SetActive(static_cast<int32_t>(i) == index);
        if (i < TabsArka.size()) TabsArka[i]->SetActive(static_cast<int32_t>(i) == index);
    }
}

void DinarBorsasi::ConvertDinarCash() {
    WebForm f;
    f.AddField("username", Username());
    Handle<DinarBorsasi> self(this);
    WebApi::Post("/convertDinarCash.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (!ok || !self) return;
        // A reply containing "ok" anywhere counts as success; a failed request has already
        // returned without a popup.
        Popup(reply.find("ok") != std::string::npos ? "converted_succesfully" : "undefined_error");
        // Asking for the prices is the way to refresh the balances: the server's answer runs
        // UpdateAreas, which calls UpdateAll. It is sent after an error reply too.
        if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdUpdateBorsaRequest");
    });
}

void DinarBorsasi::WithdrawDinarCash() {
    Player* p = player ? player : Utils::ClientLocalPlayer();
    if (!p || !p->IsActivated) return;
    if (iban->text().empty() || isimSoyisim->text().empty() || tc->text().empty()) return Popup("please_fill_all_spaces");
    // The bank account and identity number go only to the verified web API; never to a log.
    WebForm f;
    f.AddField("username", Username());
    f.AddField("bankaHesabi", iban->text());
    f.AddField("isimSoyisim", isimSoyisim->text());
    f.AddField("tcNo", tc->text());
    // Captures nothing from the panel and looks up the local player afresh, so it can still run
    // after the panel has been destroyed. A reply without "ok" is itself passed on as the popup
    // key.
    WebApi::Post("/yeniBakiyeCekimTalebi.php", std::move(f), [](bool ok, const std::string& reply) {
        if (!ok) return;
        Popup(reply.find("ok") != std::string::npos ? "converted_succesfully" : reply);
        if (Player* lp = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*lp, PlayerComp::PlayerScripts, "CmdUpdateBorsaRequest");
    });
}

void GraphChartFeed::Start() {
    // A server without a client shows no chart and skips the request; a host running both still
    // loads it.
    if (NetSide::serverActive && !NetSide::clientActive) return;
    WebForm f;
    f.AddField("server", DinarExchange::ServerLetters(Prefs::GetString("channelName")));
    // IsSell chooses the price series and is read only here, so it must be set before Start runs.
    f.AddField("type", std::to_string(IsSell));
    Handle<GraphChartFeed> self(this);
    WebApi::Post("/getDinarPrices.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (!ok) {
            Log::Warning("price history: request failed");
            return;
        }
        if (!self) return;
        self->scrollable = false;
        self->zeroLabel.clear();
        // Replaces the whole series; after a failed request the earlier points remain.
        self->satis = DinarExchange::PriceHistory(reply);
    });
}
