/*
 * Fills the friend panel from the web API and turns clicks on its rows and buttons into web
 * requests, message windows or party commands. A web call posts a form with the player's name and
 * server; its reply comes to a callback that rebuilds rows, starts another fetch or shows a popup.
 * Rows store no friend name: they read it back from their label and hand it to the panel, which
 * keeps the last clicked one in selectedFriend. ComputeNames has to run before a call, because the
 * forms take username and serverName from the panel.
 */
#include "social/friend_list.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/popup_manager.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/pm_manager.h"
#include "social/web_identity.h"
#include "social/player_social.h"

namespace {

// Setting keys read by the constructor. Awake looks paths up by the same strings, so a key missing
// here ends as an empty path and a null reference.
const char* kRefs[] = {"RequestListGO", "AddNewGO", "ListParent", "ListSlot", "RequestListParent", "friendName",
                       "sendButton", "deleteButton", "pmButton", "inviteButton", "requestsButton"};

// Accepts a number only if the whole string was used: "12" gives 12, while "12x" stops after two
// characters and gives nullopt. Empty and out-of-range text makes stoi throw and ends as nullopt
// too.
std::optional<int32_t> Int(const std::string& s) {
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void DestroyChildren(SceneObject* parent) {
    if (!parent) return;
    // Walks a copy of the child list, so the loop stays valid even if destroying a child changes
    // the parent's own list.
    for (Transform* ch : std::vector<Transform*>(parent->transform().children())) Scene::Destroy(ch->sceneObject());
}

void SetText(SceneObject* o, const std::string& text) {
    if (auto* t = o ? o->GetComponent<UIText>() : nullptr) t->SetText(text);
}

// Without the object or its Button no listener is added, so a scene may leave a button out.
void OnClick(SceneObject* o, std::function<void()> fn) {
    if (auto* b = o ? o->GetComponent<Button>() : nullptr) b->onClick.AddListener(std::move(fn));
}

}  // namespace

// --- row ---

SceneObject* UIFriendListSlot::Part(const char* path) const {
    Transform* t = transform().Find(path);
    return t ? &t->sceneObject() : nullptr;
}

// The label doubles as the row's key: this text goes to the server on accept and refuse, and
// becomes selectedFriend on a click. Decorating the label would therefore change the name that is
// sent.
std::string UIFriendListSlot::Name() const {
    SceneObject* o = Part("characterName");
    auto* t = o ? o->GetComponent<UIText>() : nullptr;
    return t ? t->text() : std::string();
}

void UIFriendListSlot::Start() {
    OnClick(&sceneObject(), [this] { Clicked(); });
    OnClick(Part("yesNo/yes"), [this] { Accept(); });
    OnClick(Part("yesNo/no"), [this] { Refuse(); });
}

void UIFriendListSlot::Clicked() {
    UIFriendList* list = friendList.Get();
    if (!list) return;
    // FriendSelected switches off the "back" of the listed rows, so this row's own is switched on
    // afterwards; the other order would hide it again.
    list->FriendSelected(Name());
    if (SceneObject* back = Part("back")) back->SetActive(true);
}

void UIFriendListSlot::Accept() {
    // The number becomes the form's "status" field: 1 accepts, 0 refuses.
    if (UIFriendList* list = friendList.Get()) list->AcceptFriendRequestListVoid(1, Name());
}

void UIFriendListSlot::Refuse() {
    if (UIFriendList* list = friendList.Get()) list->AcceptFriendRequestListVoid(0, Name());
}

// --- panel ---

UIFriendList::UIFriendList(const nlohmann::json& j) {
    for (const char* k : kRefs) paths_[k] = Json::GetString(j, k);
}

// Copies the colours and setting paths but no object handles, rows or names. Awake resolves the
// handles for the copy, which would otherwise point at the source panel's objects.
UIFriendList::UIFriendList(const UIFriendList& o) : Component(o), Online(o.Online), Offline(o.Offline), paths_(o.paths_) {}

void UIFriendList::Awake() {
    auto ref = [&](const char* key) -> SceneObject* {
        const std::string& p = paths_[key];
        return p.empty() ? nullptr : FindSceneReference(*this, p);
    };
    RequestListGO = ref("RequestListGO");
    AddNewGO = ref("AddNewGO");
    ListParent = ref("ListParent");
    ListSlot = ref("ListSlot");
    RequestListParent = ref("RequestListParent");
    if (SceneObject* f = ref("friendName")) friendName = f->GetComponent<InputField>();
    OnClick(ref("sendButton"), [this] { SendFriendRequest(); });
    OnClick(ref("deleteButton"), [this] { DeleteFriend(); });
    OnClick(ref("pmButton"), [this] { SendPM(); });
    OnClick(ref("inviteButton"), [this] { InviteParty(); });
    OnClick(ref("requestsButton"), [this] { GetFriendRequestListVoid(); });
}

// The server name is the "channelName" preference without its last character, so "North2" would
// give "North". It is worked out once and then kept, even if empty, whereas username is refreshed
// on each call while a local player exists.
void UIFriendList::ComputeNames() {
    if (!serverName) {
        std::string channel = Prefs::GetString("channelName");
        if (!channel.empty()) channel.pop_back();
        serverName = channel;
    }
    if (Player* me = Utils::ClientLocalPlayer()) username = me->entityName();
}

void UIFriendList::Start() {
    started_ = true;
    ComputeNames();
}

void UIFriendList::OnEnable() {
    // Names come first, because the request built on the next line already needs them.
    ComputeNames();
    GetFriendListVoid();
}

// Channels count from 0 but are shown from 1: zone 3 with channel 0 gives "Rym Entheas 1". A zone
// outside 0 to 8 gives the plain default name without a number. The sum is done in 64 bits, so the
// largest channel value can't overflow.
std::string UIFriendList::GetMapName(int32_t zone, int32_t ch) {
    static const char* names[] = {"Dizedaro ", "Averd-G\xC3\xA2h ", "Khobrugh Ord ", "Rym Entheas ", "Event ",
                                  "Burakuru ", "Dizedaro ", "Dungeons ", "Desert "};
    if (zone < 0 || zone > 8) return "Dizedaro";
    return names[zone] + std::to_string(static_cast<int64_t>(ch) + 1);
}

void UIFriendList::FriendSelected(const std::string& name) {
    selectedFriend = name;
    for (const auto& h : slots)
        if (UIFriendListSlot* s = h.Get())
            if (SceneObject* back = s->Part("back")) back->SetActive(false);
}

void UIFriendList::SendPM() {
    if (selectedFriend.empty()) return;
    if (PMManager* m = PMManager::Find()) m->NewPM(selectedFriend);
}

void UIFriendList::InviteParty() {
    if (selectedFriend.empty()) return;
    if (Player* me = Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*me, PlayerComp::Player, "CmdPartyInvite", selectedFriend);
}

namespace {

WebForm Form(const UIFriendList& l) {
    WebForm f;
    f.AddField("username", l.username);
    return f;
}

}  // namespace

void UIFriendList::GetFriendListVoid() {
    slots.clear();
    WebForm f = Form(*this);
    f.AddField("server", serverName.value_or(""));
    // The reply may arrive after the panel is gone. The callback therefore holds a Handle and
    // checks it, not a bare this. A failed call leaves the rows on screen as they were.
    Handle<UIFriendList> self(this);
    WebApi::Post("/friendSystem/getFriendList.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (UIFriendList* l = self.Get(); l && ok) l->RebuildFriends(reply);
    });
}

void UIFriendList::GetFriendRequestListVoid() {
    slots.clear();
    WebForm f = Form(*this);
    f.AddField("server", serverName.value_or(""));
    Handle<UIFriendList> self(this);
    WebApi::Post("/friendSystem/getFriendListRequest.php", std::move(f), [self](bool ok, const std::string& reply) {
        if (UIFriendList* l = self.Get(); l && ok) l->RebuildRequests(reply);
    });
}

void UIFriendList::AcceptFriendRequestListVoid(int32_t accepted, const std::string& toUser) {
    slots.clear();
    WebForm f = Form(*this);
    f.AddField("toUser", toUser);
    f.AddField("server", serverName.value_or(""));
    f.AddField("status", std::to_string(accepted));
    Handle<UIFriendList> self(this);
    WebApi::Post("/friendSystem/acceptFriendRequest.php", std::move(f), [self](bool ok, const std::string&) {
        // Fetches the requests again, so the answered one leaves the panel once the server's list
        // no longer holds it.
        if (UIFriendList* l = self.Get(); l && ok) l->GetFriendRequestListVoid();
    });
}

void UIFriendList::SendFriendRequest() {
    slots.clear();
    WebForm f = Form(*this);
    f.AddField("to", friendName.Get() ? friendName->text() : std::string());
    f.AddField("server", serverName.value_or(""));
    Handle<UIFriendList> self(this);
    WebApi::Post("/friendSystem/addFriend.php", std::move(f), [self](bool ok, const std::string& reply) {
        UIFriendList* l = self.Get();
        if (!l || !ok) return;
        if (SceneObject* o = l->AddNewGO.Get()) o->SetActive(false);
        if (SceneObject* o = l->RequestListGO.Get()) o->SetActive(false);
        // The server's reply text is itself the message shown to the player.
        if (PopupManager* p = PopupManager::Instance()) p->ShowPopup(reply);
    });
}

void UIFriendList::DeleteFriend() {
    slots.clear();
    WebForm f = Form(*this);
    f.AddField("to", selectedFriend);
    f.AddField("server", serverName.value_or(""));
    Handle<UIFriendList> self(this);
    WebApi::Post("/friendSystem/deleteFriend.php", std::move(f), [self](bool ok, const std::string&) {
        if (UIFriendList* l = self.Get(); l && ok) l->GetFriendListVoid();
    });
}

// A record is two names, channel, zone and online flag. For username "Ann", the record
// "Ann,Bob,0,3,1" becomes a row for Bob, online, at "Rym Entheas 1".
void UIFriendList::RebuildFriends(const std::string& reply) {
    DestroyChildren(ListParent.Get());
    SceneObject* templ = ListSlot.Get();
    if (!templ || !ListParent.Get()) return;
    for (const std::string& record : SplitText(reply, '|')) {
        // So short a piece can't hold the four commas of a record, so it is dropped without a
        // warning.
        if (record.size() <= 2) continue;
        std::vector<std::string> f = SplitText(record, ',');
        // The field count is tested before indexing. A malformed record then costs one row and a
        // log line, not the whole list.
        std::optional<int32_t> ch = f.size() >= 5 ? Int(f[2]) : std::nullopt;
        std::optional<int32_t> zone = f.size() >= 5 ? Int(f[3]) : std::nullopt;
        if (!ch || !zone) {
            Log::Warning("friend list: record \"" + record + "\" skipped");
            continue;
        }
        SceneObject& row = Scene::Instantiate(*templ, &ListParent->transform());
        // The template is kept inactive, so its copy has to be switched on.
        row.SetActive(true);
        auto* s = row.GetComponent<UIFriendListSlot>();
        if (!s) s = &row.AddComponent<UIFriendListSlot>();
        // Without this link the row's clicks and answers would find no panel and do nothing.
        s->friendList = this;
        // Either side of a friendship may come first in the record; the row shows the one that
        // isn't the local player.
        SetText(s->Part("characterName"), f[0] == username ? f[1] : f[0]);
        SetText(s->Part("map"), GetMapName(*zone, *ch));
        bool online = f[4] == "1";
        if (SceneObject* loc = s->Part("location")) loc->SetActive(online);
        if (online)
            if (SceneObject* img = s->Part("onlineImage"))
                if (auto* g = img->GetComponent<Image>()) g->SetColor(Online);
        if (SceneObject* yn = s->Part("yesNo")) yn->SetActive(false);
        // FriendSelected goes through this list to clear the highlight of earlier choices.
        slots.emplace_back(s);
    }
}

void UIFriendList::RebuildRequests(const std::string& reply) {
    DestroyChildren(RequestListParent.Get());
    SceneObject* templ = ListSlot.Get();
    if (!templ || !RequestListParent.Get()) return;
    for (const std::string& record : SplitText(reply, '|')) {
        if (record.size() <= 2) continue;
        SceneObject& row = Scene::Instantiate(*templ, &RequestListParent->transform());
        row.SetActive(true);
        auto* s = row.GetComponent<UIFriendListSlot>();
        if (!s) s = &row.AddComponent<UIFriendListSlot>();
        s->friendList = this;
        // Only the first field, the name, is used here, so a request record needs no channel, zone
        // or online flag.
        SetText(s->Part("characterName"), SplitText(record, ',')[0]);
        if (SceneObject* loc = s->Part("location")) loc->SetActive(false);
        if (SceneObject* yn = s->Part("yesNo")) yn->SetActive(true);
    }
}

void RegisterFriendListComponents() {
    // Makes a repeated call harmless; the first name stands for both, since they are registered
    // together.
    if (Scene::IsRegistered("UIFriendList")) return;
    Scene::RegisterComponent<UIFriendList>("UIFriendList");
    Scene::RegisterComponent<UIFriendListSlot>("UIFriendListSlot");
}
