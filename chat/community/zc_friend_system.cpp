/*
 * Fills the friends panel from the web API and carries out what its buttons ask for. GetFriends is
 * the centre: it clears both lists and builds one row per record by cloning a template, and
 * accepting, declining, sending and changing tabs all lead back to it. A row's buttons go through
 * its ZC_FriendSlot to the ZC_FriendSystem that made it. Replies come later, so the callbacks hold
 * a Handle and look up the panel and its children again. Accepting and sending a request also ask
 * the map server for a push.
 */
#include "chat/community/zc_friend_system.h"

#include "chat/community/community_push.h"
#include "chat/community/zc_buttons.h"
#include "chat/community/zc_messages.h"
#include "chat/community/zun_chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/extensions.h"
#include "foundation/utils.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

namespace {

void SetActive(SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

// Without a chat the username field is still sent, but empty.
WebForm Form(const ZunChat* z) {
    WebForm form;
    form.AddField("imei", Services::DeviceService().DeviceUniqueId());
    form.AddField("username", z ? z->Username : std::string());
    return form;
}

}  // namespace

void ZC_FriendSlot::Start() {
    using ZunChatButtons::OnPress;
    OnPress(*this, "accept", [](ZC_FriendSlot& s) { s.AcceptRequest(); });
    OnPress(*this, "decline", [](ZC_FriendSlot& s) { s.DeclineRequest(); });
    OnPress(*this, "sendMessage", [](ZC_FriendSlot& s) { s.SendDm(); });
}

void ZC_FriendSlot::AcceptRequest() {
    if (ZC_FriendSystem* f = FriendSystem.Get()) f->AcceptRequest(friendName);
}
void ZC_FriendSlot::DeclineRequest() {
    if (ZC_FriendSystem* f = FriendSystem.Get()) f->DeclineRequest(friendName);
}
// Opens the conversation by the shown name; accepting and declining use friendName, the request
// key, instead.
void ZC_FriendSlot::SendDm() {
    if (ZC_FriendSystem* f = FriendSystem.Get())
        if (ZunChat* z = f->zunChat.Get()) z->SelectDM(shownName);
}

// Searches the whole subtree on each call and may return null, so callers check the result or pass
// it to SetActive, which ignores null.
SceneObject* ZC_FriendSystem::Part(const char* name) { return Extensions::FindRecursively(sceneObject(), name); }

void ZC_FriendSystem::Start() {
    using ZunChatButtons::OnPress;
    OnPress(*this, "SendRequestButton", [](ZC_FriendSystem& f) { f.SendRequest(); });
    OnPress(*this, "AddFriendButton", [](ZC_FriendSystem& f) { f.AddFriendShowHide(); });
    OnPress(*this, "FriendsButton", [](ZC_FriendSystem& f) { f.SelectFriendorRequests(true); });
    OnPress(*this, "RequestsButton", [](ZC_FriendSystem& f) { f.SelectFriendorRequests(false); });
}

// Each enabling of the panel refreshes both lists and the request marker, 0.3 s later.
void ZC_FriendSystem::OnEnable() {
    After(0.3f, [this] {
        GetFriends();
        GetFriendrequestnotif();
    });
}

void ZC_FriendSystem::Push(int32_t kind, const std::string& recipient) {
    // The map server writes heading and body and holds the push key.
    if (Player* me = Utils::ClientLocalPlayer(); me && me->scripts)
        ComponentCalls::SendCommand(*me->scripts, CommunityPush::kCmdCommunityPush, "CmdCommunityPush", kind, recipient,
                                    std::string());
}

// The old rows go before the request is made, so after a failed reply, or without a chat, the
// lists stay empty until the next call.
void ZC_FriendSystem::GetFriends() {
    SceneObject* tmpl = Part("FriendListGO");
    for (const char* list : {"FriendListParent", "FriendRequestsParent"})
        if (SceneObject* parent = Part(list))
            for (Transform* t : parent->transform().children())
                if (&t->sceneObject() != tmpl) Scene::Destroy(t->sceneObject());
    // The map holds raw pointers to the rows just destroyed, so it must be emptied along with
    // them.
    FriendSlots.clear();
    ZunChat* z = zunChat.Get();
    if (!z) return;
    Handle<ZC_FriendSystem> self(this);
    WebApi::Post("/zunchat/getFriendList.php", Form(z), [self](bool ok, const std::string& reply) {
        ZC_FriendSystem* f = self.Get();
        ZunChat* z = f ? f->zunChat.Get() : nullptr;
        SceneObject* tmpl = f ? f->Part("FriendListGO") : nullptr;
        if (!z || !ok || !tmpl) return;
        for (auto& r : ZunChatRules::ParseRecords(reply)) {
            // Fields are sender, receiver, state ("1" friends, "0" pending) and request key. For
            // the user "A#S", the record "A#S,B#S,0,17" is a request of their own: other is "B#S",
            // the row goes to the requests list with "sent" shown, and neither "accept" nor
            // "decline" is offered.
            if (r.size() < 4 || (r[2] != "1" && r[2] != "0")) continue;
            const bool friends = r[2] == "1", mine = r[0] == z->Username;
            const std::string other = mine ? r[1] : r[0];
            SceneObject* parent = f->Part(friends ? "FriendListParent" : "FriendRequestsParent");
            if (!parent) continue;
            SceneObject& o = Scene::Instantiate(*tmpl, &parent->transform());
            // Activated explicitly, so the template itself can stay hidden.
            o.SetActive(true);
            auto* slot = o.GetComponent<ZC_FriendSlot>();
            // The template need not carry the slot component; a clone without one gets it here.
            if (!slot) slot = &o.AddComponent<ZC_FriendSlot>();
            slot->friendName = r[3];
            slot->shownName = other;
            slot->FriendSystem = f;
            auto part = [&o](const char* n) { return Extensions::FindRecursively(o, n); };
            if (SceneObject* t = part("friendNameTxt"))
                if (auto* text = t->GetComponent<UIText>()) text->SetText(other);
            SetActive(part("StatusIMG"), false);
            SetActive(part("channel"), false);
            SetActive(part("sent"), false);
            if (friends) {
                // A friend's row leaves "decline" as the template has it; only request rows switch
                // it.
                SetActive(part("accept"), false);
                SetActive(part("sendMessage"), true);
                // Only friends are entered here, keyed by the name shown; pending requests appear
                // as rows but not in the map.
                f->FriendSlots[other] = slot;
            } else {
                SetActive(part("accept"), !mine);
                SetActive(part("sendMessage"), false);
                SetActive(part("decline"), !mine);
                SetActive(part("sent"), mine);
            }
        }
    });
}

// id is the key a row keeps in friendName, the fourth field of its list record.
void ZC_FriendSystem::AcceptRequest(const std::string& id) {
    WebForm form;
    form.AddField("imei", Services::DeviceService().DeviceUniqueId());
    form.AddField("id", id);
    Handle<ZC_FriendSystem> self(this);
    WebApi::Post("/zunchat/acceptFriendRequest.php", std::move(form), [self, id](bool, const std::string&) {
        ZC_FriendSystem* f = self.Get();
        if (!f) return;
        f->Push(static_cast<int32_t>(CommunityPush::Kind::FriendAccepted), id);
        // Shows the friends tab and fetches both lists again, which moves the accepted row from
        // one list to the other.
        f->SelectFriendorRequests(true);
    });
}

void ZC_FriendSystem::DeclineRequest(const std::string& id) {
    WebForm form;
    form.AddField("imei", Services::DeviceService().DeviceUniqueId());
    form.AddField("id", id);
    Handle<ZC_FriendSystem> self(this);
    WebApi::Post("/zunchat/declineFriendRequest.php", std::move(form), [self](bool, const std::string&) {
        // The refresh rebuilds the rows from the server's list; nothing removes the declined row
        // by hand.
        if (ZC_FriendSystem* f = self.Get()) f->SelectFriendorRequests(true);
    });
}

void ZC_FriendSystem::SendRequest() {
    SceneObject* box = Part("nameTo");
    auto* input = box ? box->GetComponent<InputField>() : nullptr;
    if (!input || input->text().empty()) return;
    // Copied now, because the box may hold other text by the time the reply comes, and the push
    // needs the name that was sent.
    const std::string to = input->text();
    WebForm form = Form(zunChat.Get());
    form.AddField("to", to);
    Handle<ZC_FriendSystem> self(this);
    WebApi::Post("/zunchat/sendFriendRequest.php", std::move(form), [self, to](bool, const std::string&) {
        ZC_FriendSystem* f = self.Get();
        if (!f) return;
        if (SceneObject* box = f->Part("nameTo"))
            if (auto* i = box->GetComponent<InputField>()) i->SetText("");
        // Switches to the requests tab by hand. SelectFriendorRequests(false) would also hide the
        // chat's areas.
        SetActive(f->Part("AddFriendPanel"), false);
        SetActive(f->Part("FriendsPanel"), false);
        SetActive(f->Part("RequestsPanel"), true);
        f->Push(static_cast<int32_t>(CommunityPush::Kind::FriendRequest), to);
        f->GetFriends();
    });
}

void ZC_FriendSystem::AddFriendShowHide() {
    if (SceneObject* p = Part("AddFriendPanel")) p->SetActive(!p->activeSelf());
}

// Exactly one of the two panels is left active. The lists are fetched anew at each change of tab,
// so they do not depend on an earlier reply.
void ZC_FriendSystem::SelectFriendorRequests(bool isFriend) {
    SetActive(Part("FriendsPanel"), isFriend);
    SetActive(Part("RequestsPanel"), !isFriend);
    GetFriends();
    if (ZunChat* z = zunChat.Get()) z->HideAllAreas();
}

// This only raises the markers; a reply without a "1" leaves them as they are.
void ZC_FriendSystem::GetFriendrequestnotif() {
    Handle<ZC_FriendSystem> self(this);
    WebApi::Post("/zunchat/getFriendRequestNotif.php", Form(zunChat.Get()), [self](bool, const std::string& reply) {
        ZC_FriendSystem* f = self.Get();
        if (!f || reply.find('1') == std::string::npos) return;
        SetActive(f->Part("newRequestNotif"), true);
        if (ZunChat* z = f->zunChat.Get()) SetActive(z->Part("DMNotification"), true);
    });
}
