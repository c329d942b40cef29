/*
 * Builds three client panels in code and joins them to the server in both directions. Button
 * clicks read the input fields and go out as commands on the local player; the server's answers
 * come back through the functions registered at the end, which pass them to the panel. The duel
 * panel and the ranking are reached through handles that their Create stores, the war panel by a
 * search of the scene. Create therefore has to run before an answer can be shown, and an answer
 * that finds no panel is dropped.
 */
#include "events/map_events/map_event_panels.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/event_panels.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "items/workshop/workshop_ui.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

namespace {

// Each Create overwrites its handle, so the panel made last gets the answers. Get() may give null,
// and the callers below test for it.
Handle<ArenaDuelManager> rememberedDuel;
Handle<AncientDesertRanking> rememberedRanking;

using WorkshopUI::ButtonNode;
using WorkshopUI::ImageNode;
using WorkshopUI::InputNode;
using WorkshopUI::Node;
using WorkshopUI::TextNode;

Toggle& ToggleNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    SceneObject& o = Node(parent, name, pos, size);
    o.AddComponent<Image>();
    return o.AddComponent<Toggle>();
}

// A whole number of the text, nothing for anything else.
template <class T> std::optional<T> Number(const std::string& text) {
    // from_chars skips no spaces and takes no plus sign. "12a" stops before the end of the text
    // and is refused, as are an empty text and a number too large for T, such as 99999999999 for a
    // 32-bit passcode.
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// Without a local player the command is dropped. The arguments keep the types given by the caller,
// so a bet is passed as std::int64_t to match the parameter of CmdCreateDuel.
void SendScripts(const char* name, auto... args) {
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, name, args...);
}

// Null is accepted because the widget fields of a panel stay null until its Create has filled
// them.
void HideObj(SceneObject* o) {
    if (o) o->SetActive(false);
}
void ShowObj(SceneObject* o) {
    if (o) o->SetActive(true);
}


}  // namespace

// --- the duel panel ---------------------------------------------------------------------------

ArenaDuelManager& ArenaDuelManager::Create(Transform& canvas) {
    // The button listeners below capture m by reference. That holds because the component sits on
    // this root and the buttons are its descendants, so a button moved elsewhere could outlive m.
    SceneObject& root = Node(canvas, "ArenaDuelManager", {}, {1920, 1080});
    ArenaDuelManager& m = root.AddComponent<ArenaDuelManager>();
    Transform& r = root.transform();

    m.panel = &ImageNode(r, "panel", {0, 0}, {600, 300}).sceneObject();
    ButtonNode(m.panel->transform(), "Create1v1", {-150, 60}, {250, 80}, "1v1").onClick.AddListener([&m] { m.Create1v1(); });
    ButtonNode(m.panel->transform(), "Createparty", {150, 60}, {250, 80}, "Party").onClick.AddListener([&m] { m.Createparty(); });
    ButtonNode(m.panel->transform(), "EnterDuelShow", {0, -80}, {250, 80}, "Enter").onClick.AddListener([&m] { m.EnterDuelShow(); });

    m.createRoom = &ImageNode(r, "createRoom", {0, 0}, {600, 400}).sceneObject();
    Transform& c = m.createRoom->transform();
    m.vsType = &TextNode(c, "vsType", {0, 150}, {400, 60});
    m.isBet = &ToggleNode(c, "isBet", {-200, 50}, {80, 80});
    m.isBet->onValueChanged.AddListener([&m](bool) { m.BetActiveDeactive(); });
    m.bet = &InputNode(c, "bet", {100, 50}, {300, 80});
    ButtonNode(c, "CreateDuel", {0, -120}, {250, 80}, "Create").onClick.AddListener([&m] { m.CreateDuel(); });

    m.passcodeGO = &ImageNode(r, "passcodeGO", {0, 0}, {400, 200}).sceneObject();
    m.PassCodeText = &TextNode(m.passcodeGO->transform(), "PassCodeText", {}, {400, 100});

    m.EnterRoom = &ImageNode(r, "EnterRoom", {0, 0}, {600, 300}).sceneObject();
    m.PassCodeIF = &InputNode(m.EnterRoom->transform(), "PassCodeIF", {0, 60}, {300, 80});
    ButtonNode(m.EnterRoom->transform(), "GetDuel", {0, -80}, {250, 80}, "Find").onClick.AddListener([&m] { m.GetDuel(); });

    // The price panel lies below EnterRoom instead of covering it: EnterRoom spans y from -150 to
    // 150, this one from -480 to -180. The passcode input stays visible while the player decides
    // to pay.
    m.duelAmont = &ImageNode(r, "duelAmont", {0, -330}, {600, 300}).sceneObject();
    m.duelPriceText = &TextNode(m.duelAmont->transform(), "duelPriceText", {0, 60}, {500, 80});
    ButtonNode(m.duelAmont->transform(), "EnterDuel", {0, -80}, {250, 80}, "Pay").onClick.AddListener([&m] { m.EnterDuel(); });

    m.Hata = &ImageNode(r, "Hata", {0, 300}, {600, 120}).sceneObject();
    m.HataText = &TextNode(m.Hata->transform(), "HataText", {}, {600, 120});

    m.exitPanel = &ImageNode(r, "exitPanel", {700, 400}, {300, 100}).sceneObject();
    ButtonNode(m.exitPanel->transform(), "ExitDuel", {}, {300, 100}, "Exit").onClick.AddListener([&m] { m.ExitDuel(); });

    // The parts start hidden while the root stays active, so the methods below only switch parts
    // on and off.
    for (SceneObject* o : {m.panel, m.createRoom, m.passcodeGO, m.EnterRoom, m.duelAmont, m.Hata, m.exitPanel}) HideObj(o);
    // The toggle's listener runs on a change, so the first state of the bet input has to be set by
    // hand.
    m.BetActiveDeactive();
    rememberedDuel = Handle<ArenaDuelManager>(m);
    return m;
}

ArenaDuelManager* ArenaDuelManager::Remembered() { return rememberedDuel.Get(); }

void ArenaDuelManager::Show() {
    ShowObj(panel);
    ShowObj(exitPanel);
}

// The type chosen here is only stored and goes to the server later with CreateDuel: 0 for 1v1, 1
// for a party.
void ArenaDuelManager::Create1v1() {
    type = 0;
    if (vsType) vsType->SetText("1v1 Duel");
    ShowObj(createRoom);
    HideObj(panel);
}

void ArenaDuelManager::Createparty() {
    type = 1;
    if (vsType) vsType->SetText("Party Duel");
    ShowObj(createRoom);
    HideObj(panel);
}

void ArenaDuelManager::EnterDuelShow() {
    ShowObj(EnterRoom);
    HideObj(panel);
}

// Without a ticked bet the room is created with a bet of 0. With the bet ticked, an input of "",
// "abc", "0" or "-5" sends nothing and the form stays open; "5000" sends the stored type and 5000.
// The form is not closed here but in ShowPasscode, once the server has answered with a passcode.
void ArenaDuelManager::CreateDuel() {
    if (!isBet || !isBet->isOn()) {
        SendScripts("CmdCreateDuel", type, std::int64_t{0});
        return;
    }
    auto amount = Number<std::int64_t>(bet ? bet->text() : std::string());
    if (amount && *amount > 0) SendScripts("CmdCreateDuel", type, *amount);
}

void ArenaDuelManager::BetActiveDeactive() {
    if (bet) bet->SetInteractable(isBet && isBet->isOn());
}

// Asks for the price of the room with this passcode; the answer arrives in ShowDuelPrice. A text
// that is not a whole 32-bit number sends nothing.
void ArenaDuelManager::GetDuel() {
    if (auto pass = Number<std::int32_t>(PassCodeIF ? PassCodeIF->text() : std::string())) SendScripts("CmdGetDuel", *pass);
}

// The passcode is read from the input again, not remembered from GetDuel, so the field must still
// hold it when the player pays.
void ArenaDuelManager::EnterDuel() {
    if (auto pass = Number<std::int32_t>(PassCodeIF ? PassCodeIF->text() : std::string())) SendScripts("CmdEnterDuel", *pass);
}

void ArenaDuelManager::ShowPasscode(std::int32_t passcode) {
    HideObj(createRoom);
    ShowObj(passcodeGO);
    if (PassCodeText) PassCodeText->SetText(std::to_string(passcode));
}

void ArenaDuelManager::ShowDuelPrice(std::int64_t price) {
    ShowObj(duelAmont);
    if (duelPriceText) duelPriceText->SetText(Dil::Get("bet_amont") + ": " + std::to_string(price));
}

// Closes every step of creating and joining, whichever way the player came in. The exit panel is
// left as it is, so the player can still leave the duel.
void ArenaDuelManager::EnteredDuel() {
    for (SceneObject* o : {createRoom, passcodeGO, panel, EnterRoom, duelAmont}) HideObj(o);
}

// The message is a text key for Dil::Get, not a finished sentence.
void ArenaDuelManager::ShowError(const std::string& msg) {
    ShowObj(Hata);
    if (HataText) HataText->SetText(Dil::Get(msg));
}

void ArenaDuelManager::ExitDuel() {
    SendScripts("CmdExitDuel");
    HideObj(exitPanel);
}

// --- the desert war panel ---------------------------------------------------------------------

AncientDesertUI& AncientDesertUI::Create(Transform& canvas) {
    SceneObject& root = ImageNode(canvas, kPanelName, {0, 450}, {600, 160}).sceneObject();
    AncientDesertUI& ui = root.AddComponent<AncientDesertUI>();
    Transform& r = root.transform();
    ui.CurrentOwner = &TextNode(r, "CurrentOwner", {0, 50}, {500, 40});
    ui.RemainTime = &TextNode(r, "RemainTime", {-150, 0}, {200, 40});
    ui.FlagRemainTime = &TextNode(r, "FlagRemainTime", {150, 0}, {200, 40});
    ui.fill = &ImageNode(r, "fill", {0, -50}, {520, 20});
    ui.fillIcon = &ImageNode(r, "fillIcon", {0, -50}, {20, 20}).sceneObject();
    // The panel stays hidden until the first sync from the server activates it.
    root.SetActive(false);
    return ui;
}

// The search must also reach inactive objects, since Create leaves the panel inactive and the
// first sync could otherwise never open it.
AncientDesertUI* AncientDesertUI::Find() {
    for (AncientDesertUI* ui : Scene::FindComponents<AncientDesertUI>(true))
        if (ui) return ui;
    return nullptr;
}

// The server sends spans, not clock times: the seconds left in the war and the seconds already
// counted for the flag. Both are turned into moments of the client's own clock, so the two clocks
// need not agree. At now = 100 the spans 5400 and 120 give WarEndTime 5500 and FlagEndTime -20; at
// 130 the panel shows 5370 seconds left and 150 counted. An empty owner name means that nobody
// holds the monument yet.
void AncientDesertUI::SyncInformations(float warEndTime, float flagEndTime, const std::string& OwnerName) {
    if (CurrentOwner) CurrentOwner->SetText(OwnerName.empty() ? Dil::Get("not_captured_yet") : OwnerName);
    const float now = Time::time();
    WarEndTime = now + warEndTime;
    FlagEndTime = now - flagEndTime;
}

void AncientDesertUI::Update() {
    const float now = Time::time();
    if (RemainTime) RemainTime->SetText(MinutesSeconds(WarEndTime - now));
    if (FlagRemainTime) FlagRemainTime->SetText(MinutesSeconds(now - FlagEndTime));
    // The bar is full after 600 seconds, the same figure as AncientDesert::kOwnedStandSeconds; 150
    // counted seconds give 0.25.
    const float amount = (now - FlagEndTime) / 600.0f;
    if (fill) fill->SetFillAmount(amount);
    // The icon follows the amount read back from the image, so it matches what the bar holds; the
    // computed amount serves only when there is no bar.
    if (fillIcon)
        if (auto* rt = fillIcon->GetComponent<RectTransform>())
            rt->SetAnchoredPosition({(fill ? fill->fillAmount() : amount) * carpan * 52.0f, 0});
}

// --- the desert clan ranking -------------------------------------------------------------------

AncientDesertRanking& AncientDesertRanking::Create(Transform& canvas) {
    SceneObject& root = ImageNode(canvas, "AncientDesertRanking", {}, {800, 900}).sceneObject();
    // The root is made inactive before the component is added, so that building the panel does not
    // enable it and send a ranking request before its widgets exist.
    root.SetActive(false);
    AncientDesertRanking& r = root.AddComponent<AncientDesertRanking>();
    r.OrcContent = &Node(root.transform(), "OrcContent", {0, 0}, {760, 840});
    for (int i = 0; i < kRows; ++i) {
        // Rows go down in steps of 60 from y = 390, so the last of the 14 stands at -390. With a
        // height of 56 they fit the content's 840.
        SceneObject& row = Node(r.OrcContent->transform(), "Row" + std::to_string(i), {0, 390.0f - 60.0f * i}, {760, 56});
        // ShowRanking finds the cells by these names, so a renamed "Name" or "NP" would no longer
        // be filled.
        for (const char* child : {"Name", "Level", "NP", "Online", "Image", "Image (2)", "LVL", "Sıra"}) {
            TextNode(row.transform(), child, {}, {100, 56}).sceneObject().SetActive(false);
        }
    }
    r.loading = &ImageNode(root.transform(), "loading", {}, {200, 200}).sceneObject();
    rememberedRanking = Handle<AncientDesertRanking>(r);
    return r;
}

AncientDesertRanking* AncientDesertRanking::Remembered() { return rememberedRanking.Get(); }

// Each opening asks for a new list. The loading image covers the wait until ShowRanking hides it.
void AncientDesertRanking::OnEnable() {
    ShowObj(loading);
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdClanRankingRequest");
}

// Rows are parted by '/' and fields by ','. For "A,10/B,7" the first row shows A and 10, the
// second B and 7, and the other twelve are hidden. Entries after the fourteenth are ignored.
void AncientDesertRanking::ShowRanking(const std::string& ranks) {
    const std::vector<std::string> rows = SplitReply(ranks, '/');
    for (int i = 0; i < kRows && OrcContent; ++i) {
        Transform* row = OrcContent->transform().Find("Row" + std::to_string(i));
        if (!row) continue;
        // The size is tested before the index is used. An empty piece between two separators
        // counts as an unfilled row.
        const bool filled = static_cast<std::size_t>(i) < rows.size() && !rows[static_cast<std::size_t>(i)].empty();
        std::vector<std::string> fields = filled ? SplitReply(rows[static_cast<std::size_t>(i)], ',') : std::vector<std::string>{};
        for (int k = 0; k < row->childCount(); ++k) {
            SceneObject& c = row->GetChild(k).sceneObject();
            // Cells of unfilled rows are switched off as well, so a shorter list leaves no lines
            // of the previous one.
            c.SetActive(filled);
            if (!filled) continue;
            if (auto* t = c.GetComponent<UIText>()) {
                // A missing field writes an empty text, so the cell does not keep its old value.
                if (c.name() == "Name") t->SetText(fields.empty() ? std::string() : fields[0]);
                else if (c.name() == "NP") t->SetText(fields.size() > 1 ? fields[1] : std::string());
            }
        }
    }
    HideObj(loading);
}

// --- the calls of the server ------------------------------------------------------------------

namespace {

// The bodies below ignore the receiving player, because the panels belong to the client and not to
// a character.
void TargetDuelPasscode(Player&, std::int32_t passcode) {
    if (ArenaDuelManager* m = ArenaDuelManager::Remembered()) m->ShowPasscode(passcode);
}
void TargetDuelBetAmont(Player&, std::int64_t amont) {
    if (ArenaDuelManager* m = ArenaDuelManager::Remembered()) m->ShowDuelPrice(amont);
}
void TargetDuelEntered(Player&) {
    if (ArenaDuelManager* m = ArenaDuelManager::Remembered()) m->EnteredDuel();
}
void TargetVsEventLog(Player&, std::string msg) {
    if (ArenaDuelManager* m = ArenaDuelManager::Remembered()) m->ShowError(msg);
}
// The times are set before the panel is activated, so its first Update works with this sync and
// not with the initial zeros.
void TargetSyncAncientDesertScores(Player&, float warEndTime, float flagEndTime, std::string OwnerName) {
    AncientDesertUI* ui = AncientDesertUI::Find();
    if (!ui) return;
    ui->SyncInformations(warEndTime, flagEndTime, OwnerName);
    ui->sceneObject().SetActive(true);
}

}  // namespace

// A call is registered under its component as well as its name: TargetVsEventLog belongs to
// Player, the four others to PlayerScripts. Both must match what the server sends.
void RegisterMapEventPanels() {
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetDuelPasscode", &TargetDuelPasscode);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetDuelBetAmont", &TargetDuelBetAmont);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetDuelEntered", &TargetDuelEntered);
    PlayerCalls::Client(PlayerComp::Player, "TargetVsEventLog", &TargetVsEventLog);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetSyncAncientDesertScores", &TargetSyncAncientDesertScores);
    // The ranking answer comes through this hook instead of a registered call.
    EventPanelHooks::Current().ClanRankingResponse = [](const std::string& ranks) {
        if (AncientDesertRanking* r = AncientDesertRanking::Remembered()) r->ShowRanking(ranks);
    };
}
