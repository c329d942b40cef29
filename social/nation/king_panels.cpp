/*
 * Builds the nation's client panels as scene objects in code and joins them to the game server and
 * the web API. The election and king panels send commands through Nation::Ask, and answers arrive
 * later in the Target functions bound by Register. Those functions find the panel through a handle
 * in the player's PlayerNationState, so a panel has to store its handle before it asks. The notice
 * board and the top players list use NationPanels::WebGet instead and split the plain text reply
 * into fields. A panel has to come from its Create, because its methods dereference the widget
 * pointers that Create fills in.
 */
#include "social/nation/king_panels.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "chat/halvex/chat_client.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/utils.h"
#include "items/npc_shop_panels.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "social/nation/nation.h"
#include "social/player_social.h"
#include "social/web_identity.h"

using nlohmann::json;

namespace {

using C = PlayerComp;

// The nested braces become a JSON object because every element is a pair starting with a string;
// {pos.x, pos.y} starts with a number and so becomes a two-element array.
json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}

// An object with nothing but a rectangle, used for panel roots, tabs, rows and markers.
// json::array is spelled out so that the component list stays an array even with a single entry.
SceneObject& Group(Transform& parent, const std::string& name, Vector2 pos = {0, 0}, Vector2 size = {1920, 1080}) {
    return Scene::CreateFromJson({{"name", name}, {"components", json::array({Rect(pos, size)})}}, &parent);
}

// Returns the component rather than its object; callers that need to show or hide the text go
// through sceneObject(). The dereference relies on the Text entry in the JSON just above.
UIText& Text(Transform& parent, const std::string& name, Vector2 pos, const std::string& text = "") {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", name}, {"components", json::array({Rect(pos, {300, 40}), {{"type", "Text"}, {"text", text}, {"raycastTarget", false}}})}},
        &parent);
    return *o.GetComponent<UIText>();
}

// The caption is a child object, which is where LabelOf looks for it. Its raycastTarget is false
// so that pointer hits go to the button's own Image and not to the text.
Button& MakeButton(Transform& parent, const std::string& name, Vector2 pos, const std::string& label = "") {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", name},
         {"components", json::array({Rect(pos, {160, 50}), {{"type", "Image"}}, {{"type", "Button"}}})},
         {"children",
          json::array({{{"name", "Text"},
                        {"components", json::array({Rect({0, 0}, {160, 50}),
                                                    {{"type", "Text"}, {"text", label}, {"raycastTarget", false}}})}}})}},
        &parent);
    return *o.GetComponent<Button>();
}

InputField& MakeInput(Transform& parent, const std::string& name, Vector2 pos) {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", name}, {"components", json::array({Rect(pos, {300, 50}), {{"type", "Image"}}, {{"type", "InputField"}}})}}, &parent);
    return *o.GetComponent<InputField>();
}

// wholeNumbers keeps the value integral, so the later casts to an integer type drop no fraction
// the player could have set.
Slider& MakeSlider(Transform& parent, const std::string& name, Vector2 pos, float min, float max) {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", name},
         {"components", json::array({Rect(pos, {400, 30}), {{"type", "Image"}},
                                     {{"type", "Slider"}, {"minValue", min}, {"maxValue", max}, {"wholeNumbers", true}}})}},
        &parent);
    return *o.GetComponent<Slider>();
}

// Looks at direct children only and returns the first text found, or null if there is none.
// Buttons from MakeButton have such a child, which is why the election panel uses the result
// without a check.
UIText* LabelOf(Button& b) {
    for (Transform* c : b.transform().children())
        if (auto* t = c->sceneObject().GetComponent<UIText>()) return t;
    return nullptr;
}

Player* Local() { return Utils::ClientLocalPlayer(); }

// remove_if only moves the kept characters forward, and erase then cuts the leftover tail. Nothing
// is put in place of a break, so "a\r\nb" becomes "ab".
std::string WithoutLineBreaks(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }), s.end());
    return s;
}

// Sends a line to the global king chat under the king's name and nation. Without a chat client the
// line is dropped silently, while the callers still send their log command.
void SendKingLine(Player& king, const std::string& text) {
    if (auto* c = Halvex::ChatClient::instance) c->SendGlobalKingMessage(king.entityName(), text, king.nation.Get());
}

// Accepts plain digits only: an empty text, a sign, a space or a decimal point gives nullopt. The
// limit of 10 characters keeps std::stoll from overflowing, as 9999999999 still fits in int64_t. A
// result can therefore exceed the int32 range, and the caller has to check that itself.
std::optional<int64_t> WholeNumber(const std::string& s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(s);
}

}  // namespace

// ------------------------------------------------------------------ election panel

KingElectionPanel& KingElectionPanel::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "KingElectionPanel");
    auto& p = root.AddComponent<KingElectionPanel>();
    for (size_t i = 0; i < 5; ++i) {
        // The five buttons are centred around x = 0: -400, -200, 0, 200 and 400.
        Button& b = MakeButton(root.transform(), "Candidate" + std::to_string(i), {-400.0f + 200.0f * i, 200});
        p.Butonlar[i] = &b;
        p.ButonlarText[i] = LabelOf(b);
        // The slot index is captured by value and the name is read at click time, so
        // ShowCandidates can change the names without touching the listeners. An empty name means
        // the slot holds no candidate and the click does nothing.
        b.onClick.AddListener([&p, i] {
            if (!p.names_[i].empty()) p.VoteFor(p.names_[i]);
        });
        b.sceneObject().SetActive(false);
    }
    p.Donut = &Group(root.transform(), "Donut", {0, -100}, {600, 200});
    p.donutText = &Text(p.Donut->transform(), "donutText", {0, 40});
    p.donutButon = &MakeButton(p.Donut->transform(), "donutButon", {0, -40}, "OK");
    // OK merely closes the box. VoteFor disables this button, and DonutShow enables it again when
    // the answer arrives.
    p.donutButon->onClick.AddListener([&p] { p.Donut->SetActive(false); });
    p.Donut->SetActive(false);
    p.noElection = &Text(root.transform(), "noElection", {0, 0}, "no_election").sceneObject();
    p.noElection->SetActive(false);
    return p;
}

// Resets the view before a new list arrives; ShowCandidates only turns buttons on and relies on
// them having been hidden here.
void KingElectionPanel::HideAndRequestCandidates() {
    for (Button* b : Butonlar) b->sceneObject().SetActive(false);
    noElection->SetActive(false);
    if (Player* me = Local()) {
        // Stored before the request, because TargetSyncCandidateList finds the panel through this
        // handle and drops the answer if it is not set.
        PlayerNationState::Of(*me).electionPanel = Handle<KingElectionPanel>(*this);
        Nation::Ask(*me, false, "CmdRequestCandidatesList", "");
    }
}

// Tells two cases apart: nullopt means no election and shows the notice, while an empty string is
// an election without candidates and shows neither notice nor buttons.
void KingElectionPanel::ShowCandidates(const std::optional<std::string>& candidates) {
    // Old names are cleared first, so a slot the new list does not fill cannot send a vote for an
    // earlier candidate.
    names_ = {};
    if (!candidates) {
        noElection->SetActive(true);
        return;
    }
    std::vector<std::string> pieces = SplitText(*candidates, ',');
    // Slots follow the position in the list, and an empty piece leaves its slot hidden: the pieces
    // "A", "" and "B" show buttons 0 and 2. Pieces after the fifth are ignored.
    for (size_t j = 0; j < pieces.size() && j < Butonlar.size(); ++j) {
        if (pieces[j].empty()) continue;
        names_[j] = pieces[j];
        ButonlarText[j]->SetText(pieces[j]);
        Butonlar[j]->sceneObject().SetActive(true);
    }
}

// Opens the result box in a waiting state. OK stays disabled until DonutShow, so the player cannot
// dismiss the box before the answer is in it.
void KingElectionPanel::VoteFor(const std::string& name) {
    donutButon->SetInteractable(false);
    donutText->SetText("Loading...");
    Donut->SetActive(true);
    if (Player* me = Local()) Nation::Ask(*me, false, "CmdVoteFor", name, name);
}

// Changes the text and enables OK but does not open the box; it counts on VoteFor having done
// that.
void KingElectionPanel::DonutShow(const std::string& text) {
    donutText->SetText(Dil::GetParcali(text));
    donutButon->SetInteractable(true);
}

// ------------------------------------------------------------------ king section

KingPanel& KingPanel::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "KingPanel");
    auto& p = root.AddComponent<KingPanel>();
    p.batonButton = &MakeButton(root.transform(), "RequestKingItem", {0, 100}, "King's Baton");
    p.batonButton->onClick.AddListener([&p] { p.RequestKingItem(); });
    p.withdrawButton = &MakeButton(root.transform(), "RequestKingWithdraw", {0, 0}, "withdraw");
    p.withdrawButton->onClick.AddListener([&p] { p.RequestKingWithdraw(); });
    return p;
}

// The panel closes and the local chat log gets its line as soon as the command is sent, without
// waiting for an answer.
void KingPanel::RequestKingItem() {
    Player* me = Local();
    if (!me) return;
    Nation::Ask(*me, false, "CmdRequestKingItem", "");
    sceneObject().SetActive(false);
    if (Chat* chat = Chat::Of(*me)) chat->AddLogLocal(0, "King's Baton", "");
}

// ------------------------------------------------------------------ king panel

WarlordPanelUI& WarlordPanelUI::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "WarlordPanel");
    auto& p = root.AddComponent<WarlordPanelUI>();
    Transform& r = root.transform();
    for (int i = 0; i < kTabs; ++i) {
        p.Seperators[i] = &Group(r, "Seperator" + std::to_string(i), {-400.0f + 200.0f * i, 480}, {180, 10});
        p.Tabs[i] = &Group(r, "Tab" + std::to_string(i), {0, -60}, {1600, 800});
        p.tabButtons[i] = &MakeButton(r, "TabButton" + std::to_string(i), {-400.0f + 200.0f * i, 440}, "tab_" + std::to_string(i));
        p.tabButtons[i]->onClick.AddListener([&p, i] { p.SelectTab(i); });
    }
    p.Loading = &Text(r, "Loading", {700, 440}, "Loading...").sceneObject();
    p.Loading->SetActive(false);
    // Tab 0: the kings and the treasuries.
    Transform& t0 = p.Tabs[0]->transform();
    p.ElfWarlord = &Text(t0, "ElfWarlord", {-300, 200});
    p.OrkWarlord = &Text(t0, "OrkWarlord", {300, 200});
    p.UlusKasasi = &Text(t0, "UlusKasasi", {-300, 100});
    p.UlusKasasi2 = &Text(t0, "UlusKasasi2", {300, 100});
    p.KralKasasi = &Text(t0, "KralKasasi", {0, 0});
    // Tabs 1 and 2: every rule's view and settings rows.
    static const char* kEndNames[] = {"ExpEventEndDate", "DropEventEndDate", "BPEventEndDate", "CharExpEventEndDate",
                                      "CoinExpEventEndDate"};
    Transform& t1 = p.Tabs[1]->transform();
    Transform& t2 = p.Tabs[2]->transform();
    // One pass per rule builds its read-only row on tab 1 and its settings row on tab 2. The rows
    // run from y = 300 for rule 0 down to y = -200 for the tax at index 5.
    for (size_t i = 0; i < 6; ++i) {
        const float y = 300.0f - 100.0f * static_cast<float>(i);
        const std::string key = Nation::RuleKeys()[i];
        const bool tax = i == kTimedRules;
        // The tax ranges up to 4 and the timed rules up to 100. View sliders start at 0, while
        // setting sliders start at 1, so the king cannot pick zero.
        p.viewSliders[i] = &MakeSlider(t1, key + "View", {-500, y}, 0, tax ? 4.0f : 100.0f);
        p.viewSliders[i]->SetInteractable(false);
        p.viewPercents[i] = &Text(t1, key + "ViewPercent", {-200, y});
        p.settingSliders[i] = &MakeSlider(t2, key + "Setting", {-500, y}, 1, tax ? 4.0f : 100.0f);
        // Any moved slider refreshes all rows, as SliderDegisti reads the six setting sliders
        // together.
        p.settingSliders[i]->onValueChanged.AddListener([&p](float) { p.SliderDegisti(); });
        p.settingPercents[i] = &Text(t2, key + "SettingPercent", {-200, y});
        p.buyButtons[i] = &MakeButton(t2, key + "Buy", {400, y}, "buy");
        p.buyButtons[i]->onClick.AddListener([&p, i] { p.SetSetting(static_cast<int>(i)); });
        // The tax has no end date and no price, and the arrays filled below, like kEndNames, hold
        // only kTimedRules entries. Without this skip, index 5 would run past their end.
        if (tax) continue;
        p.endDates[i] = &Text(t1, kEndNames[i], {100, y});
        p.remaining[i] = &Text(t1, key + "Remaining", {400, y});
        p.activeMarkers[i] = &Group(t1, key + "Active", {600, y}, {20, 20});
        p.activeMarkers[i]->SetActive(false);
        p.prices[i] = &Text(t2, key + "Price", {100, y});
    }
    // Tab 3: the gift and the boss.
    Transform& t3 = p.Tabs[3]->transform();
    p.playerName = &MakeInput(t3, "playerName", {-200, 200});
    p.hediyeMiktari = &MakeInput(t3, "hediyeMiktari", {200, 200});
    p.giftButton = &MakeButton(t3, "SendGift", {0, 100}, "send_gift");
    p.giftButton->onClick.AddListener([&p] { p.SendGiftFromKing(); });
    p.bossButton = &MakeButton(t3, "SpawnBoss", {0, -100}, "spawn_boss");
    p.bossButton->onClick.AddListener([&p] { p.SpawnBoss(); });
    // Tab 4: the messages.
    Transform& t4 = p.Tabs[4]->transform();
    p.MessageBase = &Group(t4, "MessageBase", {0, 100}, {1400, 500});
    // Eight fixed lines from y = 200 down to y = -150. ShowKingMessages reaches them as children
    // of MessageBase, in the order they are created here.
    for (int i = 0; i < 8; ++i) Text(p.MessageBase->transform(), "Message" + std::to_string(i), {0, 200.0f - 50.0f * i});
    p.kralMesajGonder = &MakeInput(t4, "kralMesajGonder", {-100, -300});
    p.messageButton = &MakeButton(t4, "SendMessage", {300, -300}, "send");
    p.messageButton->onClick.AddListener([&p] { p.SendKingMessage(); });
    for (int i = 1; i < kTabs; ++i) {
        p.Tabs[i]->SetActive(false);
        p.Seperators[i]->SetActive(false);
    }
    // Gives the percentages and prices their first text. It dereferences every setting slider, so
    // it has to come after the loop that creates them.
    p.SliderDegisti();
    return p;
}

// Stores the handle first, so that Warlord() can find this panel when answers come, and then asks
// for the data of tab 0, the tab shown at the start.
void WarlordPanelUI::Start() {
    Player* me = Local();
    if (!me) return;
    PlayerNationState::Of(*me).warlordPanel = Handle<WarlordPanelUI>(*this);
    Nation::Ask(*me, true, "CmdRequestSyncWarlords", "");
}

// Switches the tab and asks for its data. The tab opens at once with what it held before, and
// Loading stays on until one of the Show methods takes the answer. Without a local player nothing
// changes.
void WarlordPanelUI::SelectTab(int i) {
    if (i < 0 || i >= kTabs) return;
    Player* me = Local();
    if (!me) return;
    // The rule settings and the gift and boss tab are for the king only. Anyone else gets the
    // popup and stays on the current tab.
    if ((i == 2 || i == 3) && me->King.Get() != 1) {
        if (PopupManager* pm = PopupManager::Instance()) pm->ShowPopup("you_are_not_king");
        return;
    }
    // Tabs 1 and 2 share one request because ShowEventDates fills both. Tab 3 has nothing to load,
    // so it gets nullptr and Loading is left alone.
    const char* request = i == 1 || i == 2 ? "CmdRequestSyncRules"
                          : i == 0         ? "CmdRequestSyncWarlords"
                          : i == 4         ? "CmdRequestKingMessages"
                                           : nullptr;
    if (request) {
        Nation::Ask(*me, true, request, "");
        Loading->SetActive(true);
    }
    simdiEkran = i;
    for (int j = 0; j < kTabs; ++j) {
        Seperators[j]->SetActive(j == i);
        Tabs[j]->SetActive(j == i);
    }
}

void WarlordPanelUI::ShowWarlords(const std::string& king1, const std::string& king2, int64_t nationCase, int64_t kingCase) {
    ElfWarlord->SetText(king1);
    OrkWarlord->SetText(king2);
    UlusKasasi->SetText(GroupedDigits(nationCase));
    UlusKasasi2->SetText(GroupedDigits(nationCase));
    KralKasasi->SetText(GroupedDigits(kingCase));
    Loading->SetActive(false);
}

// Fills the view and settings rows from one answer. Short vectors are allowed: a rule without a
// value keeps its old sliders, while a missing end text becomes empty and so counts as not
// running.
void WarlordPanelUI::ShowEventDates(const std::vector<float>& values, const std::vector<std::string>& endTexts) {
    for (size_t i = 0; i < 6 && i < values.size(); ++i) {
        // The cast truncates, so 12.7 is shown as "%12".
        const std::string percent = "%" + std::to_string(static_cast<int64_t>(values[i]));
        // Setting without notifying keeps SliderDegisti from running once per row; it is called
        // once at the end instead.
        viewSliders[i]->SetValueWithoutNotify(values[i]);
        settingSliders[i]->SetValueWithoutNotify(values[i]);
        viewPercents[i]->SetText(percent);
        settingPercents[i]->SetText(percent);
    }
    Player* me = Local();
    // Nation 2 reads the second text of each pair; any other nation, or no local player, reads the
    // first.
    const size_t own = me && me->nation.Get() == 2 ? 1 : 0;
    for (size_t i = 0; i < kTimedRules; ++i) {
        // The end texts lie in pairs per rule, starting at index 2. Rule 0 is at 2 or 3 and rule 4
        // at 10 or 11, so nation 2 reads rule 1 from 2 * (1 + 1) + 1 = 5. Entries 0 and 1 are not
        // used here.
        const size_t at = 2 * (i + 1) + own;
        ends[i] = at < endTexts.size() ? endTexts[at] : std::string();
        endDates[i]->SetText(ends[i]);
    }
    // Needed because the sliders were set silently: it recomputes the prices and the setting
    // percentages from the new values.
    SliderDegisti();
    Loading->SetActive(false);
}

std::string WarlordPanelUI::Remaining(const std::string& endText) {
    std::optional<Dates::Time> end = Dates::ParseLocal(endText);
    if (!end) return "";
    auto left = *end - Dates::Now();
    // An end in the past is shown as "0h 0m" rather than as a negative time.
    if (left.count() < 0) left = decltype(left)::zero();
    // Both casts round down, and hours are not split into days: 26 hours, 5 minutes and 40 seconds
    // give "26h 5m".
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(left);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(left - hours);
    return std::to_string(hours.count()) + "h " + std::to_string(minutes.count()) + "m";
}

// Refreshes at most four times a second, and only what the open tab needs. This is also where a
// change of the King value shows or hides the message input and its send button.
void WarlordPanelUI::Update() {
    if (Time::time() < nextUpdate) return;
    nextUpdate = Time::time() + 0.25f;
    Player* me = Local();
    const bool king = me && me->King.Get() == 1;
    kralMesajGonder->sceneObject().SetActive(king);
    messageButton->sceneObject().SetActive(king);
    if (simdiEkran == 2)
        for (size_t i = 0; i < kTimedRules; ++i) buyButtons[i]->SetInteractable(ends[i].empty());
    if (simdiEkran == 1)
        for (size_t i = 0; i < kTimedRules; ++i) {
            // Whether a rule runs is judged by its end text alone, not by the clock; ends changes
            // only when ShowEventDates receives a new answer.
            const bool running = !ends[i].empty();
            remaining[i]->SetText(running ? Remaining(ends[i]) : "Not Active");
            remaining[i]->SetColor(running ? EventActiveColor : EventDeactiveColor);
            activeMarkers[i]->SetActive(running);
        }
}

// Recomputes every row from the sliders. The price is the chosen points times
// Nation::kRulePricePerPoint, and the guard is needed because prices has no entry for the tax.
void WarlordPanelUI::SliderDegisti() {
    for (size_t i = 0; i < 6; ++i) {
        const int64_t v = static_cast<int64_t>(settingSliders[i]->value());
        settingPercents[i]->SetText("%" + std::to_string(v));
        if (i < kTimedRules) prices[i]->SetText(GroupedDigits(v * Nation::kRulePricePerPoint));
    }
}

// Sends the slider's current value and the rule's key; the price on screen is not sent. The index
// is checked here because the method is public and indexes fixed arrays of six.
void WarlordPanelUI::SetSetting(int index) {
    if (index < 0 || index >= 6) return;
    Player* me = Local();
    if (!me) return;
    const int32_t amount = static_cast<int32_t>(settingSliders[static_cast<size_t>(index)]->value());
    const std::string& key = Nation::RuleKeys()[static_cast<size_t>(index)];
    Nation::Ask(*me, true, "CmdSetKingSetting", [&] { return std::to_string(amount) + ", " + key; }, amount, key);
}

void WarlordPanelUI::SendGiftFromKing() {
    Player* me = Local();
    std::optional<int64_t> amount = WholeNumber(hediyeMiktari->text());
    // The order matters: !amount is tested before *amount is read. WholeNumber lets through up to
    // 10 digits, so the upper bound is tested here, and "3000000000" parses but is refused as
    // above the int32 maximum. Refused input sends nothing and shows no message.
    if (!me || playerName->text().empty() || !amount || *amount < 1 || *amount > 2147483647) return;
    Nation::Ask(*me, true, "CmdSendKingGiftToPlayer", [&] { return playerName->text() + ", " + std::to_string(*amount); },
                playerName->text(), *amount);
}

// Only sends the request. The public announcement follows in TargetSuccesfullySpawnedBoss, once
// the success call arrives.
void WarlordPanelUI::SpawnBoss() {
    if (Player* me = Local()) Nation::Ask(*me, true, "CmdSpawnKingBoss", me->entityName(), me->entityName());
}

void WarlordPanelUI::ShowKingMessages(const std::vector<std::string>& messages) {
    std::vector<Transform*> lines = MessageBase->transform().children();
    for (size_t i = 0; i < 8 && i < lines.size(); ++i)
        if (auto* t = lines[i]->sceneObject().GetComponent<UIText>())
            t->SetText(i < messages.size() ? Dil::GetParcali(messages[i]) : std::string());
    Loading->SetActive(false);
}

// Sends the same text two ways: bare to the global king chat, and to the message log with the
// sender's name in front and the local time in brackets, as in "name: hello (time)".
void WarlordPanelUI::SendKingMessage() {
    Player* me = Local();
    if (!me) return;
    // Both the chat line and the log entry use the text without breaks, so a message stays on one
    // line in each.
    const std::string text = WithoutLineBreaks(kralMesajGonder->text());
    SendKingLine(*me, text);
    const std::string log = me->entityName() + ": " + text + " (" + Dates::FormatLocal(Dates::Now()) + ")";
    Nation::Ask(*me, true, "CmdAddKingMessageToLogs", log, me->entityName(), log);
    kralMesajGonder->SetText("");
    // Asked for after the log command, so that the list coming back can already contain the new
    // message. ShowKingMessages then turns Loading off.
    Nation::Ask(*me, true, "CmdRequestKingMessages", "");
    Loading->SetActive(true);
}

// ------------------------------------------------------------------ king notices

KingsNotice& KingsNotice::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "KingsNotice");
    auto& k = root.AddComponent<KingsNotice>();
    k.humanKingName = &Text(root.transform(), "humanKingName", {-300, 200});
    k.vazezKingName = &Text(root.transform(), "vazezKingName", {300, 200});
    k.HumanNotice = &Text(root.transform(), "HumanNotice", {-300, 0});
    k.VazezNotice = &Text(root.transform(), "VazezNotice", {300, 0});
    return k;
}

void KingsNotice::Start() {
    // The callback holds a handle rather than this, since the panel may be gone when the reply
    // comes. Get() then gives null and the reply is dropped. A failed call leaves the texts as
    // they are.
    Handle<KingsNotice> self(*this);
    NationPanels::WebGet("/kingNotice.php", [self](bool ok, const std::string& reply) {
        if (KingsNotice* k = self.Get(); k && ok) k->Show(reply);
    });
}

// The fields are taken by position, and the array below fixes their order: both king names first,
// then both notices.
void KingsNotice::Show(const std::string& reply) {
    std::vector<std::string> f = SplitText(reply, '/');
    UIText* texts[] = {humanKingName, vazezKingName, HumanNotice, VazezNotice};
    // A short reply fills what it holds.
    for (size_t i = 0; i < 4 && i < f.size(); ++i) texts[i]->SetText(f[i]);
}

// ------------------------------------------------------------------ top players

KnightsList& KnightsList::Create(Transform& canvas) {
    SceneObject& root = Group(canvas, "KnightsList");
    auto& k = root.AddComponent<KnightsList>();
    k.list = &Group(root.transform(), "list");
    k.nordTransform = &Group(k.list->transform(), "nordTransform", {-300, 0}, {500, 900});
    k.orkTransform = &Group(k.list->transform(), "orkTransform", {300, 0}, {500, 900});
    k.list->SetActive(false);
    return k;
}

// Opens the list before the reply is there, so rows from an earlier call stay visible until Show
// replaces them, and remain if the call fails.
void KnightsList::ShowList() {
    list->SetActive(true);
    Handle<KnightsList> self(*this);
    NationPanels::WebGet("/playersListClient.php", [self](bool ok, const std::string& reply) {
        if (KnightsList* k = self.Get(); k && ok) k->Show(reply);
    });
}

// Rows are separated by '|' and fields by '/', in the order level, name, nation. "57/A/2|40/B/1"
// puts A at level 57 in the ork column and B at level 40 in the nord column. Rows keep the order
// of the reply.
void KnightsList::Show(const std::string& reply) {
    // A reply this short holds no row, so the method returns before the old rows are destroyed.
    if (reply.size() <= 1) return;
    for (SceneObject* column : {nordTransform, orkTransform})
        for (Transform* c : std::vector<Transform*>(column->transform().children())) Scene::DestroyImmediate(c->sceneObject());
    for (const std::string& piece : SplitText(reply, '|')) {
        // Skips the empty piece that a leading, trailing or doubled '|' can leave.
        if (piece.size() <= 1) continue;
        std::vector<std::string> f = SplitText(piece, '/');
        // Only a third field of exactly "2" selects the ork column; any other value, or a missing
        // field, falls to the nord column.
        SceneObject* column = f.size() > 2 && f[2] == "2" ? orkTransform : nordTransform;
        SceneObject& row = Group(column->transform(), "KnightListSlot", {0, 0}, {500, 40});
        Text(row.transform(), "lv", {-150, 0}, f[0]);
        Text(row.transform(), "nameTxt", {50, 0}, f.size() > 1 ? f[1] : std::string());
        Text(row.transform(), "np", {200, 0});
    }
}

// Reads the rows back from the scene by child name, so "lv" and "nameTxt" have to match the names
// given in Show. A row without one of them yields an empty string in its place.
std::vector<std::pair<std::string, std::string>> KnightsList::Rows(const SceneObject& column) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (Transform* r : column.transform().children()) {
        std::string lv, name;
        for (Transform* c : r->children()) {
            auto* t = c->sceneObject().GetComponent<UIText>();
            if (!t) continue;
            if (c->sceneObject().name() == "lv") lv = t->text();
            if (c->sceneObject().name() == "nameTxt") name = t->text();
        }
        out.emplace_back(lv, name);
    }
    return out;
}

// ------------------------------------------------------------------ client calls

namespace NationPanels {

// Reports through done, which may be empty. With no host, done(false, "") runs before this
// function returns; otherwise it runs from the request's callback. Callers have to cope with both.
void WebGet(const std::string& path, std::function<void(bool, const std::string&)> done) {
    const WebApi::Settings& s = WebApi::Current();
    std::string host = s.host;
    // The configured host wins, and the stored preference is only a fallback. An exception while
    // reading it is logged and leaves host empty, which ends in the failure branch below.
    if (host.empty()) {
        try {
            host = EncryptedPrefs::GetString("server");
        } catch (const std::exception& e) {
            Log::Warning(std::string("web call ") + path + ": " + e.what());
        }
    }
    if (host.empty()) {
        if (done) done(false, {});
        return;
    }
    auto request = WebRequest::Get((s.plainHttp ? "http://" : "https://") + host + path);
    if (!s.caFile.empty()) request->SetCaFile(s.caFile);
    request->Send([done = std::move(done)](WebRequest& r) {
        // Success needs both a completed request and a status from 200 to 299. In any other case
        // done gets an empty text, so an error page is not parsed as data.
        const bool ok = r.succeeded() && r.responseCode() >= 200 && r.responseCode() < 300;
        if (!ok) Log::Warning("web call " + r.url() + ": " + (r.error().empty() ? "failed" : r.error()));
        std::string text = ok ? r.text() : std::string();
        // rfind with position 0 tests only the start of the text. The three bytes are the UTF-8
        // byte order mark; left in place, they would become part of the first field, such as a
        // king's name or a level.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        if (done) done(ok, text);
    });
}

namespace {

// Election and Warlord look the panel up again for every answer, so an answer for a panel that is
// not there is ignored by the null checks in their callers.
KingElectionPanel* Election(Player& p) { return PlayerNationState::Of(p).electionPanel.Get(); }
WarlordPanelUI* Warlord(Player& p) { return PlayerNationState::Of(p).warlordPanel.Get(); }

// The optional is passed on as it is, since ShowCandidates gives nullopt its own meaning.
void TargetSyncCandidateList(Player& p, std::optional<std::string> candidates) {
    if (KingElectionPanel* e = Election(p)) e->ShowCandidates(candidates);
}
void TargetVoteDonut(Player& p, std::string text) {
    if (KingElectionPanel* e = Election(p)) e->DonutShow(text);
}
void TargetResponseSyncWarlords(Player& p, std::string k1, std::string k2, int64_t nationCase, int64_t kingCase) {
    if (WarlordPanelUI* w = Warlord(p)) w->ShowWarlords(k1, k2, nationCase, kingCase);
}
void TargetResponseSyncWarlordRules(Player& p, std::vector<float> values, std::vector<std::string> ends) {
    if (WarlordPanelUI* w = Warlord(p)) w->ShowEventDates(values, ends);
}
void TargetResponseKingMessages(Player& p, std::vector<std::string> messages) {
    if (WarlordPanelUI* w = Warlord(p)) w->ShowKingMessages(messages);
}
// Makes a king's deed public in the chat and records it in the message log. Unlike in
// SendKingMessage, the log entry is the bare text, without an added name or time.
void Announce(Player& king, const std::string& text) {
    SendKingLine(king, text);
    Nation::Ask(king, true, "CmdAddKingMessageToLogs", text, king.entityName(), text);
}
// Runs on the success call and not on the button click, so a gift that gets no such call is not
// announced.
void TargetSuccesfullySendedGiftToPlayer(Player& p, std::string receiver, int64_t amount) {
    Announce(p, p.entityName() + " has_send_gift_to " + receiver + " : " + GroupedDigits(amount));
}
void TargetSuccesfullySpawnedBoss(Player& p) { Announce(p, "the_king_spawned_a_boss"); }

}  // namespace

// Binds the answer names to the functions above. The two election answers belong to C::Player and
// the other five to C::PlayerScripts. The name strings have to stay as the caller of these
// functions spells them, even where the spelling is odd.
void Register() {
    PlayerCalls::Client(C::Player, "TargetSyncCandidateList", &TargetSyncCandidateList);
    PlayerCalls::Client(C::Player, "TargetVoteDonut", &TargetVoteDonut);
    PlayerCalls::Client(C::PlayerScripts, "TargetResponseSyncWarlords", &TargetResponseSyncWarlords);
    PlayerCalls::Client(C::PlayerScripts, "TargetResponseSyncWarlordRules", &TargetResponseSyncWarlordRules);
    PlayerCalls::Client(C::PlayerScripts, "TargetResponseKingMessages", &TargetResponseKingMessages);
    PlayerCalls::Client(C::PlayerScripts, "TargetSuccesfullySendedGiftToPlayer", &TargetSuccesfullySendedGiftToPlayer);
    PlayerCalls::Client(C::PlayerScripts, "TargetSuccesfullySpawnedBoss", &TargetSuccesfullySpawnedBoss);
}

}  // namespace NationPanels
