/*
 * Runs the private message windows and the panel that reports a player. PMManager keeps one window
 * per partner in PMs; an incoming message reuses or creates it, and the player can open one by
 * name. Each PM window builds two texts: a coloured one to display and a plain, timed one that it
 * hands to the shared PMReport panel. A report takes two steps: SendSikayet asks the server first,
 * and CompleteReport then sends the details and later shows the confirmation. Windows are held by
 * plain pointers, so an entry must leave PMs when its window is destroyed.
 */
#include "social/pm_manager.h"

#include <chrono>
#include <ctime>
#include <map>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "net/remote_calls.h"
#include "foundation/dil.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/player_social.h"
#include "social/web_identity.h"

namespace {

// Each name serves as both the JSON key and the key in paths_, so the names used in Awake must
// match these exactly.
const char* kRefs[] = {"parent", "pmSlot", "PMArea", "showButton", "hideButton", "showButtonNotificaiton", "pmReport",
                       "newPmName"};

void SetActive(const Handle<SceneObject>& h, bool on) {
    if (SceneObject* o = h.Get()) o->SetActive(on);
}

UIText* TextAt(const PM& w, const char* path) {
    SceneObject* o = w.Part(path);
    return o ? o->GetComponent<UIText>() : nullptr;
}

Button* ButtonAt(const PM& w, const char* path) {
    SceneObject* o = w.Part(path);
    return o ? o->GetComponent<Button>() : nullptr;
}

std::string LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%x %X", &local);
    return buf;
}

}  // namespace

// --- PMManager ---

PMManager::PMManager(const nlohmann::json& j) {
    // Only the paths are kept here; Awake turns them into scene objects.
    for (const char* k : kRefs) paths_[k] = Json::GetString(j, k);
    std::vector<std::string> symbols = Json::GetStrings(j, "Symbols");
    // A shorter list leaves the remaining Symbols as they were, and a longer one is cut off.
    for (size_t i = 0; i < symbols.size() && i < Symbols.size(); ++i) Symbols[i] = symbols[i];
}

// Settings and paths are copied, but not the resolved handles or the open windows, so a copy finds
// its own objects in Awake and starts without conversations.
PMManager::PMManager(const PMManager& o)
    : Component(o), Symbols(o.Symbols), BlockPM(o.BlockPM), isShow(o.isShow), paths_(o.paths_) {}

PMManager* PMManager::Find() {
    SceneObject* o = Scene::FindWithTag("PMManager");
    return o ? o->GetComponent<PMManager>() : nullptr;
}

// References are optional: an empty path gives null, and a missing button simply gets no listener.
void PMManager::Awake() {
    auto ref = [&](const char* key) -> SceneObject* {
        const std::string& p = paths_[key];
        return p.empty() ? nullptr : FindSceneReference(*this, p);
    };
    parent = ref("parent");
    pmSlot = ref("pmSlot");
    PMArea = ref("PMArea");
    showButton = ref("showButton");
    hideButton = ref("hideButton");
    showButtonNotificaiton = ref("showButtonNotificaiton");
    if (SceneObject* r = ref("pmReport")) pmReport = r->GetComponent<PMReport>();
    if (SceneObject* n = ref("newPmName")) newPmName = n->GetComponent<InputField>();
    if (SceneObject* b = showButton.Get())
        if (auto* btn = b->GetComponent<Button>()) btn->onClick.AddListener([this] { ShowMessages(); });
    if (SceneObject* b = hideButton.Get())
        if (auto* btn = b->GetComponent<Button>()) btn->onClick.AddListener([this] { HideMessages(); });
}

// Clones the template, names it after the partner and records it in PMs. Callers check for an
// existing entry first, because a second call would replace it. Returns null only when there is no
// template.
PM* PMManager::CreateWindow(const std::string& partner, int maxRank) {
    SceneObject* slot = pmSlot.Get();
    if (!slot) {
        Log::Warning("PMManager: no window template");
        return nullptr;
    }
    Transform* under = parent.Get() ? &parent.Get()->transform() : nullptr;
    SceneObject& o = Scene::Instantiate(*slot, under);
    o.SetName("PM_" + partner);
    // Switched on explicitly, so the template itself can stay inactive.
    o.SetActive(true);
    PM* w = o.GetComponent<PM>();
    if (!w) w = &o.AddComponent<PM>();
    w->whoPlayer = partner;
    w->pmReport = pmReport;
    std::string sprite;
    bool withSymbol = false;
    if (auto it = PlayerSymbols.find(partner); it != PlayerSymbols.end()) {
        withSymbol = true;
        // The partner's rank is stored as text: "3" matches n = 3 and picks Symbols[2]. A rank
        // outside 1 to maxRank leaves the sprite empty.
        for (int n = 1; n <= maxRank; ++n)
            if (it->second == std::to_string(n)) sprite = Symbols[static_cast<size_t>(n - 1)];
    }
    w->SetNames(partner, sprite, withSymbol);
    PMs[partner] = w;
    return w;
}

// While BlockPM is set, the message is dropped without a trace. Otherwise the partner's window is
// reused, or created on their first message.
void PMManager::PMAdd(const std::string& partner, const std::string& message) {
    if (BlockPM) return;
    // The notification is needed only while the message area is hidden; ShowMessages switches it
    // off again.
    if (!isShow) SetActive(showButtonNotificaiton, true);
    PM* w = nullptr;
    if (auto it = PMs.find(partner); it != PMs.end()) w = it->second;
    else w = CreateWindow(partner, 6);
    if (!w) return;
    w->AddMessage(message, true);
    // Marks the window unread, which makes Update alternate its sprites until ShowMessage is
    // called.
    w->okundu = false;
}

// Does nothing for an empty name or a partner who already has a window. Unlike a window made by an
// incoming message, this one is opened at once.
void PMManager::NewPM(const std::string& partner) {
    if (BlockPM || partner.empty() || PMs.count(partner)) return;
    if (PM* w = CreateWindow(partner, 5)) w->ShowMessage(true);
}

void PMManager::NewPMWithPanel() {
    if (InputField* f = newPmName.Get()) NewPM(f->text());
}

// Only forgets the window; destroying the object is left to PM::DestroyMe.
void PMManager::PMDestroy(const std::string& partner) { PMs.erase(partner); }

void PMManager::ClearAll() {
    // The pointers go first, so PMs never refers to the windows destroyed below, and this happens
    // even without a parent.
    PMs.clear();
    SceneObject* p = parent.Get();
    if (!p) return;
    // Works on a copy of the child list, since destroying children may change the original.
    // Children whose names begin with "Auto" are kept.
    for (Transform* ch : std::vector<Transform*>(p->transform().children()))
        if (ch->sceneObject().name().rfind("Auto", 0) != 0) Scene::Destroy(ch->sceneObject());
}

void PMManager::ShowMessages() {
    SetActive(PMArea, true);
    SetActive(showButton, false);
    SetActive(hideButton, true);
    SetActive(showButtonNotificaiton, false);
    isShow = true;
}

// The notification isn't touched: it comes back only with the next message that arrives while the
// area is hidden.
void PMManager::HideMessages() {
    SetActive(PMArea, false);
    SetActive(showButton, true);
    SetActive(hideButton, false);
    isShow = false;
}

// --- PM ---

SceneObject* PM::Part(const char* path) const {
    Transform* t = transform().Find(path);
    return t ? &t->sceneObject() : nullptr;
}

// Fills both sets of name labels but shows only the one that fits, with or without a symbol.
// Closed and opened labels are set together, so folding the window needs no further update.
void PM::SetNames(const std::string& partner, const std::string& symbolSprite, bool withSymbol) {
    for (const char* n : {"isimClosed", "isimOpened"}) {
        if (SceneObject* o = Part(n)) {
            o->SetActive(!withSymbol);
            if (auto* t = o->GetComponent<UIText>()) t->SetText(partner);
        }
    }
    for (const char* n : {"isimClosedWithSymbol", "isimOpenedWithSymbol"}) {
        if (SceneObject* o = Part(n)) {
            o->SetActive(withSymbol);
            if (auto* t = o->GetComponent<UIText>()) t->SetText(partner);
        }
    }
    // Without a symbol the sprite is emptied, so none is left over from the template.
    for (const char* n : {"isimClosedSymbol", "isimOpenedSymbol"})
        if (SceneObject* o = Part(n))
            if (auto* img = o->GetComponent<Image>()) img->SetSprite(withSymbol ? symbolSprite : std::string());
}

// Called from both Start and ShowMessage, because a new window may be shown before it starts.
// Without the flag a second pass would add every listener twice, and one click would send a
// message twice.
void PM::Wire() {
    if (wired_) return;
    wired_ = true;
    if (Button* b = ButtonAt(*this, "Message/send")) b->onClick.AddListener([this] { SendPM(); });
    if (Button* b = ButtonAt(*this, "Message/report")) b->onClick.AddListener([this] { ReportPM(); });
    if (Button* b = ButtonAt(*this, "Message/close")) b->onClick.AddListener([this] { DestroyMe(); });
    if (Button* b = ButtonAt(*this, "Message/fold")) b->onClick.AddListener([this] { ShowMessage(false); });
    if (Button* b = ButtonAt(*this, "Hide")) b->onClick.AddListener([this] { ShowMessage(true); });
}

void PM::Start() { Wire(); }

void PM::Update() {
    // A server without a client has nobody to show the sprites to; a host still runs this.
    if (NetSide::serverActive && !NetSide::clientActive) return;
    SceneObject* closed = Part("Closed");
    Image* img = closed ? closed->GetComponent<Image>() : nullptr;
    // A read window keeps one fixed sprite; an unread one switches between two each time
    // durumSayac passes durumDonmeHizi.
    if (okundu) {
        if (img) img->SetSprite(okunduTXT);
        return;
    }
    durumSayac += Time::deltaTime();
    if (durumSayac > durumDonmeHizi) {
        durumSayac = 0;
        durum = durum == 0 ? 1 : 0;
    }
    if (img) img->SetSprite(durum == 0 ? yandiTXT : sonduTXT);
}

void PM::SendPM() {
    SceneObject* in = Part("Message/input");
    InputField* input = in ? in->GetComponent<InputField>() : nullptr;
    if (!input || input->text().empty()) return;
    std::string text = input->text();
    if (Player* me = Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdSendWhisper", text, me->entityName(), whoPlayer);
    // Shown at once from the local text, without waiting for the server to answer.
    AddMessage(text, false);
    input->SetText("");
}

// Adds to both histories. The line break goes before each displayed message except the first,
// while each plain line ends with its own.
void PM::AddMessage(const std::string& text, bool incoming) {
    messages += std::string(messages.empty() ? "" : "\n") + (incoming ? "<color=#ed7768>" : "<color=#FFFFFF>") + text +
                "</color>";
    if (UIText* t = TextAt(*this, "Message/messages")) t->SetText(messages);
    std::string who = whoPlayer;
    // The plain history names the speaker: the partner for incoming lines, the local player for
    // outgoing ones. A message "hi" from B becomes "B: hi" followed by the local time in brackets.
    if (!incoming) {
        Player* me = Utils::ClientLocalPlayer();
        who = me ? me->entityName() : std::string();
    }
    PMGecmis += who + ": " + text + " [" + LocalNow() + "] \n";
}

void PM::ShowMessage(bool show) {
    Wire();
    if (SceneObject* m = Part("Message")) m->SetActive(show);
    if (SceneObject* h = Part("Hide")) h->SetActive(!show);
    // Folding the window counts as reading it, just as opening does.
    okundu = true;
}

void PM::DestroyMe() {
    // The entry goes before the object, so a later message from this partner creates a new window
    // and doesn't reach for a destroyed one.
    if (PMManager* m = PMManager::Find()) m->PMDestroy(whoPlayer);
    Scene::Destroy(sceneObject());
}

void PM::ReportPM() {
    if (PMReport* r = pmReport.Get()) r->ShowReport(whoPlayer, PMGecmis);
}

// --- PMReport ---

PMReport::PMReport(const nlohmann::json& s) { ReportPlayer = Json::GetBool(s, "ReportPlayer", ReportPlayer); }

// The flag keeps a repeated Start from adding a second listener, which would send each report
// request twice.
void PMReport::Start() {
    if (wired_) return;
    wired_ = true;
    if (Transform* t = transform().Find("send"))
        if (auto* b = t->sceneObject().GetComponent<Button>()) b->onClick.AddListener([this] { SendSikayet(); });
}

void PMReport::SetText(const char* child, const std::string& text) {
    if (Transform* t = transform().Find(child))
        if (auto* x = t->sceneObject().GetComponent<UIText>()) x->SetText(text);
}

// Keeps its own copies of the name and conversation, because CompleteReport sends them later, when
// the message window may be gone.
void PMReport::ShowReport(const std::string& name, const std::string& conversationText) {
    nameTxt = name;
    konusmaGecmisi = conversationText;
    sceneObject().SetActive(true);
    SetText("name", name);
    SetText("conversation", conversationText);
}

// An unlisted scene gives an empty string, which ShowReportNotPm takes as no name known.
std::string PMReport::MapNameOf(const std::string& scene) {
    static const std::map<std::string, std::string> names{{"cz", "Averd-Gâh"},
                                                          {"rizador", "Dizedaro"},
                                                          {"zerararo", "Khobrugh Ord"},
                                                          {"emc", "Rym Entheas"},
                                                          {"vuvoda", "Burakuru"}};
    auto it = names.find(scene);
    return it == names.end() ? std::string() : it->second;
}

// Reports the player currently targeted, without a conversation. Any other target, or none, leaves
// the panel as it is.
void PMReport::ShowReportNotPm() {
    Player* me = Utils::ClientLocalPlayer();
    Entity* target = me ? me->target() : nullptr;
    auto* other = dynamic_cast<Player*>(target);
    if (!other) return;
    playerName = nameTxt = other->entityName();
    Vector3 at = other->transform().position();
    // The casts cut off decimals toward zero: x 12.9 and z -3.7 give "12,-3". Height is left out.
    Location = std::to_string(static_cast<int64_t>(at.x)) + "," + std::to_string(static_cast<int64_t>(at.z));
    if (std::string map = MapNameOf(Scene::activeSceneName()); !map.empty()) MapName = map;
    serverName = Prefs::GetString("channelName");
    sceneObject().SetActive(true);
    SetText("name", nameTxt);
}

void PMReport::ShowHata(const std::string& text) {
    status = text;
    SetText("message", text);
}

void PMReport::SendSikayet() {
    ShowHata("Please wait...");
    Player* me = Utils::ClientLocalPlayer();
    if (!me || !me->scripts) return;
    // Stored before the command goes out, so the panel is already registered when the answer
    // comes.
    PlayerSocial::Of(*me).reportPm = this;
    // Forgets any earlier unfinished report, so the next CompleteReport sends the details and
    // doesn't confirm.
    reportSent = false;
    PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdReportAPM");
}

// Called twice per report. The first call finds reportSent false, sends the details and sets it;
// the second finds it true, clears it and shows the success text. Without a local player or
// scripts nothing is sent and the flag stays false.
void PMReport::CompleteReport() {
    if (reportSent) {
        reportSent = false;
        ShowHata("Your report succesfully uploaded.");
        return;
    }
    Player* me = Utils::ClientLocalPlayer();
    if (!me || !me->scripts) return;
    // Set before sending, so even an immediate answer reaches the confirming branch.
    reportSent = true;
    ComponentCalls::SendCommand(*me->scripts, kCmdSendPlayerReport, "CmdSendPlayerReport", ReportPlayer, nameTxt,
                                konusmaGecmisi, serverName, MapName, Location);
}

void RegisterPMComponents() {
    // One name stands for all three, which are registered together, so repeated calls do nothing.
    if (Scene::IsRegistered("PMManager")) return;
    Scene::RegisterComponent<PMManager>("PMManager");
    Scene::RegisterComponent<PM>("PM");
    Scene::RegisterComponent<PMReport>("PMReport");
}
