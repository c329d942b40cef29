/*
 * Runs the lottery window on the client: tabbed lists of draws, the entry history and the player's
 * ticket counts. Choosing a tab clears the rows and posts a web request; the reply is cut into
 * records and fields, and each new record becomes a copy of the row template, kept in
 * activeLotteries under its first field. That map is shared state: it filters repeated ids, tells
 * ClearRows what to destroy and lets a late picture find its row. Awake must resolve the scene
 * references before replies can be shown. Joining a draw goes out as a player command instead of a
 * web request.
 */
#include "events/rewards/lottery_panel.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

namespace {

// Keeps empty pieces, so a field's position never shifts: "a{/}{/}b" gives "a", "" and "b". The
// result holds at least one piece, even for an empty text. sep must not be empty, or start would
// never move on.
std::vector<std::string> SplitOn(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size())
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// The search goes on after the inserted text, so a replacement that itself contains the searched
// words is not expanded again.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) text.replace(at, what.size(), with);
    return text;
}

// name may be a path such as "kazanan/kazananName". A missing child gives an empty handle, which
// is why users of these handles test Get() first.
template <class T> Handle<T> Child(SceneObject& o, std::string_view name) {
    Transform* t = o.transform().Find(name);
    return t ? Handle<T>(t->sceneObject().GetComponent<T>()) : Handle<T>();
}

void SetText(const Handle<UIText>& h, std::string text) {
    if (UIText* t = h.Get()) t->SetText(std::move(text));
}

// Indexed by Tab, so the order must follow that enum. The first three tabs share one script and
// are told apart by the isActive field that LoadList adds.
const char* const kListPaths[] = {"/getActiveLotteryList.php", "/getActiveLotteryList.php", "/getActiveLotteryList.php",
                                  "/getMyLotteryPartic.php", "/getWinningLottery.php"};

}  // namespace

// A reply that ends in "{|}" leaves an empty last piece, which the length test drops. Each record
// kept has at least one field, so callers may read f[0] but must check the size before reading
// further.
std::vector<std::vector<std::string>> LotteryRecords(const std::string& reply) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& r : SplitOn(reply, "{|}"))
        if (r.size() > 1) out.push_back(SplitOn(r, "{/}"));
    return out;
}

// Fills the handles that ShowList writes through, so it has to run before any text is set. Call it
// once per row: each call adds another listener to the join button, and one press would then send
// several entries.
void UIActiveLotterySlot::Bind() {
    SceneObject& o = sceneObject();
    header = Child<UIText>(o, "header");
    katilim = Child<UIText>(o, "katilim");
    kazananName = Child<UIText>(o, "kazanan/kazananName");
    katilimProgress = Child<Image>(o, "katilimProgress");
    resim = Child<Image>(o, "resim");
    katilButton = Child<Button>(o, "katilButton");
    if (Transform* t = o.transform().Find("kazanan")) kazanan = Handle<SceneObject>(&t->sceneObject());
    if (Button* b = katilButton.Get()) b->onClick.AddListener([this] { KatilLottery(); });
}

void UIActiveLotterySlot::KatilLottery() {
    if (UITicketSystem* s = LotterySystem.Get()) s->Katil(id);
}

// Only stores names and paths from the settings; the objects behind them are looked up in Awake.
UITicketSystem::UITicketSystem(const nlohmann::json& j)
    : TabSelected(Json::GetString(j, "TabSelected")), TabNotSelected(Json::GetString(j, "TabNotSelected")) {
    for (const char* k : {"ticketCount", "ticketSeal", "lotteryHistory", "ActiveLotteryTransform", "ActiveLotterySlot"})
        paths_[k] = Json::GetString(j, k);
    tabPaths_ = Json::GetStrings(j, "tabs");
}

void UITicketSystem::Awake() {
    auto obj = [&](const char* k) -> SceneObject* { return paths_[k].empty() ? nullptr : FindSceneReference(*this, paths_[k]); };
    auto text = [&](const char* k) {
        SceneObject* o = obj(k);
        return o ? Handle<UIText>(o->GetComponent<UIText>()) : Handle<UIText>();
    };
    ticketCount = text("ticketCount");
    ticketSeal = text("ticketSeal");
    lotteryHistory = text("lotteryHistory");
    ActiveLotteryTransform = obj("ActiveLotteryTransform");
    ActiveLotterySlot = obj("ActiveLotterySlot");
    // A tab image that is not found still takes a place as an empty handle, so an index into tabs
    // keeps matching its Tab value.
    for (const std::string& p : tabPaths_) {
        SceneObject* o = FindSceneReference(*this, p);
        tabs.push_back(o ? Handle<Image>(o->GetComponent<Image>()) : Handle<Image>());
    }
}

void UITicketSystem::Start() { SelectTab(Running); }

void UITicketSystem::OnEnable() { LoadHistory(); }

// Refreshes the counts once a second instead of every frame. The tick that looks up the player
// only stores it, so the first counts appear one tick later.
void UITicketSystem::Update() {
    if (Time::time() < next) return;
    next = Time::time() + 1.0f;
    if (!myPlayer.Get()) {
        myPlayer = Utils::ClientLocalPlayer();
        return;
    }
    Player& p = *myPlayer.Get();
    SetText(ticketCount, std::to_string(p.InventoryCountWithName("gorev_lotteryTicket")));
    SetText(ticketSeal, std::to_string(p.InventoryCountWithName("gorev_lotteryTicketSeal")));
}

void UITicketSystem::SelectTab(int32_t index) {
    // kListPaths has five entries and LoadList indexes it unchecked, so this test is what keeps
    // the index in range.
    if (index < 0 || index > 4) return;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (Image* img = tabs[i].Get()) img->SetSprite(static_cast<int32_t>(i) == index ? TabSelected : TabNotSelected);
    LoadList(index);
}

void UITicketSystem::Katil(const std::string& lotteryID) {
    if (PopupManager* popup = PopupManager::Instance()) popup->ShowPopup("loading");
    // Update may not have stored the player yet, so a join falls back on a direct lookup.
    Player* p = myPlayer.Get() ? myPlayer.Get() : Utils::ClientLocalPlayer();
    if (p) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdEnterLottery", lotteryID);
}

// Destroys the row objects before forgetting their handles; clearing the map first would leave the
// rows on screen with nothing pointing to them. The template is not in the map and stays.
void UITicketSystem::ClearRows() {
    for (auto& [id, h] : activeLotteries)
        if (UIActiveLotterySlot* s = h.Get()) Scene::Destroy(s->sceneObject());
    activeLotteries.clear();
}

// The rows go at once, before the reply comes, so the list stays empty while waiting and also when
// the request fails.
void UITicketSystem::LoadList(int32_t tab) {
    ClearRows();
    WebForm form;
    std::string account;
    // A stored name that cannot be read leaves account empty, and the request still goes out.
    try {
        account = EncryptedPrefs::GetString("username");
    } catch (const std::exception&) {
    }
    // Running sends 1, Coming 2 and Past 0; the two personal tabs send the account name instead.
    if (tab <= Past)
        form.AddField("isActive", tab == Running ? 1 : tab == Coming ? 2 : 0);
    else
        form.AddField("name", account);
    // The reply may come after the panel is destroyed, so the callback holds a handle and tests it
    // instead of keeping this.
    Handle<UITicketSystem> self(this);
    WebApi::Post(kListPaths[tab], std::move(form), [self, tab](bool ok, const std::string& reply) {
        if (UITicketSystem* s = self.Get(); s && ok) s->ShowList(tab, reply);
    });
}

// Adds rows to those already shown; clearing is the caller's task. For every tab but MyTickets the
// fields are id, winner, title, picture, count and limit; MyTickets has key, title, picture and
// ticket count.
void UITicketSystem::ShowList(int32_t tab, const std::string& reply) {
    SceneObject* templ = ActiveLotterySlot.Get();
    SceneObject* under = ActiveLotteryTransform.Get();
    if (!templ || !under) return;
    for (const std::vector<std::string>& f : LotteryRecords(reply)) {
        // The first record with an id wins, also against rows from an earlier call.
        if (activeLotteries.count(f[0])) continue;
        SceneObject& row = Scene::Instantiate(*templ, &under->transform());
        row.SetActive(true);
        UIActiveLotterySlot* slot = row.GetComponent<UIActiveLotterySlot>();
        if (!slot) slot = &row.AddComponent<UIActiveLotterySlot>();
        slot->Bind();
        slot->LotterySystem = Handle<UITicketSystem>(this);
        activeLotteries[f[0]] = Handle<UIActiveLotterySlot>(slot);
        // A short record reads as empty text for the fields it lacks.
        auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        Button* join = slot->katilButton.Get();
        float progress = 0;
        if (tab == Running) {
            slot->id = field(0);
            SetText(slot->header, field(2));
            SetText(slot->katilim, field(4) + "/" + field(5));
            // Numbers that do not parse count as 0, and a limit of 0 gives an empty bar instead of
            // a division by zero. "3" and "10" fill the bar to 0.3.
            const float done = Numbers::TryParseFloat(field(4)).value_or(0), limit = Numbers::TryParseFloat(field(5)).value_or(0);
            progress = limit > 0 ? done / limit : 0;
            if (join) join->SetInteractable(true);
        } else if (tab == Coming) {
            slot->id = field(0);
            SetText(slot->header, field(2));
            SetText(slot->katilim, Dil::Get("coming"));
            if (join) join->SetInteractable(false);
        } else if (tab == Past || tab == MyWins) {
            // Both lists show finished draws: the winner block is switched on with the name from
            // field 1, and the join button is hidden.
            slot->id = field(0);
            SetText(slot->header, field(2));
            SetText(slot->katilim, Dil::Get("winner"));
            if (SceneObject* k = slot->kazanan.Get()) k->SetActive(true);
            SetText(slot->kazananName, field(1));
            if (join) {
                join->SetInteractable(false);
                join->sceneObject().SetActive(false);
            }
        } else {
            // These records have their own field order. The id stays empty because the row cannot
            // join anything, and the winner's text place shows the ticket count.
            SetText(slot->header, field(1));
            SetText(slot->katilim, Dil::Get("ticket_count"));
            if (join) join->sceneObject().SetActive(false);
            if (SceneObject* k = slot->kazanan.Get()) k->SetActive(true);
            SetText(slot->kazananName, field(3));
        }
        if (Image* bar = slot->katilimProgress.Get()) bar->SetFillAmount(progress);
        const std::string picture = tab == MyTickets ? field(2) : field(3);
        if (picture.empty()) continue;
        Handle<UITicketSystem> self(this);
        const std::string key = field(0);
        auto request = WebRequest::Get("https://" + WebApi::Current().host + "/lottery/" + picture + ".png");
        // The request has not been sent yet, so it can still be replaced by a plain one when the
        // settings ask for that.
        if (WebApi::Current().plainHttp) request = WebRequest::Get("http://" + WebApi::Current().host + "/lottery/" + picture + ".png");
        if (!WebApi::Current().caFile.empty()) request->SetCaFile(WebApi::Current().caFile);
        // The row is looked up again by key, because the list may have been cleared or reloaded
        // while the picture was on its way. Picture "gold" sets the sprite "lottery/gold".
        request->Send([self, key, picture](WebRequest& r) {
            UITicketSystem* s = self.Get();
            if (!s || !r.succeeded()) return;
            auto it = s->activeLotteries.find(key);
            if (it == s->activeLotteries.end()) return;  // the row is gone: the picture is dropped
            if (UIActiveLotterySlot* row = it->second.Get())
                if (Image* img = row->resim.Get()) img->SetSprite("lottery/" + picture);
        });
    }
}

void UITicketSystem::LoadHistory() {
    ClearRows();
    Handle<UITicketSystem> self(this);
    WebApi::Post("/getLotteryEnteranceHistory.php", WebForm{}, [self](bool ok, const std::string& reply) {
        if (UITicketSystem* s = self.Get(); s && ok) s->ShowHistory(reply);
    });
}

// Puts the fields into the translated line by placeholder, so a translation may order them freely.
// A missing field becomes empty text. The whole history text is replaced, not extended.
void UITicketSystem::ShowHistory(const std::string& reply) {
    std::string text;
    for (const std::vector<std::string>& f : LotteryRecords(reply)) {
        std::string line = Dil::Get("lottery_history_list");
        line = ReplaceAll(line, "(isim)", f.size() > 0 ? f[0] : "");
        line = ReplaceAll(line, "(tarih)", f.size() > 1 ? f[1] : "");
        line = ReplaceAll(line, "(cekilis)", f.size() > 2 ? f[2] : "");
        text += line + "\n\n";
    }
    SetText(lotteryHistory, text);
}

// Both names are registered together, so testing one is enough to make a second call do nothing.
void RegisterLotteryPanel() {
    if (Scene::IsRegistered("UITicketSystem")) return;
    Scene::RegisterComponent<UITicketSystem>("UITicketSystem");
    Scene::RegisterComponent<UIActiveLotterySlot>("UIActiveLotterySlot");
}
