/*
 * Keeps the chat's icons in step with the web API by polling. Update waits for the local player,
 * notes the names to ask with, then starts a round a minute. A round is a chain: the reply to
 * GetChannelMessages starts the chat's friend request check if there is no channel news, and then
 * the in-game friend system's check in either case. The main icon is shared by both systems, so
 * ZCNotification and FriendSystemNotification record which of them still needs it, and one system
 * hides it only when the other's flag is down.
 */
#include "chat/community/zc_is_there_notification.h"

#include "chat/community/zc_messages.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "social/web_identity.h"

std::string ZC_IsThereNotification::ServerName() {
    std::string channel = Prefs::GetString("channelName");
    // pop_back on an empty string is undefined, hence the check. "Server1" gives "Server".
    if (!channel.empty()) channel.pop_back();
    return channel;
}

// A child that is not found leaves its handle empty, and Show then does nothing for that icon.
void ZC_IsThereNotification::Start() {
    for (auto [name, handle] : {std::pair{"MainNotificationIcon", &MainNotificationIcon},
                                {"InNotificationIcon", &InNotificationIcon},
                                {"FriendsNotificaitonIcon", &FriendsNotificaitonIcon}})
        if (Transform* t = transform().Find(name)) *handle = &t->sceneObject();
}

void ZC_IsThereNotification::Show(Handle<SceneObject>& icon, bool on) {
    if (SceneObject* o = icon.Get()) o->SetActive(on);
}

// A key the server has not reported yet counts as read.
bool ZC_IsThereNotification::Unread(const std::string& key) const {
    auto it = lastEveryones.find(key);
    return it != lastEveryones.end() && it->second.lastEveryone != Prefs::GetString("lastEveryone_" + key);
}

// Only the preference changes here. The icons stay as they are until the next round compares the
// markers again.
void ZC_IsThereNotification::MarkSeen(const std::string& key) {
    auto it = lastEveryones.find(key);
    if (it == lastEveryones.end()) return;
    Prefs::SetString("lastEveryone_" + key, it->second.lastEveryone);
    Prefs::Save();
}

void ZC_IsThereNotification::Update() {
    // Runs until a local player exists. The names are taken once and then kept for the component's
    // life.
    if (!firstset) {
        Player* me = Utils::ClientLocalPlayer();
        if (!me) return;
        player = me;
        firstset = true;
        NextControl = Time::time() + 1;
        Server = ServerName();
        // The same "name#server" form that the push relay builds for a sender.
        Username = me->entityName() + "#" + Server;
        return;
    }
    if (Time::time() <= NextControl) return;
    // Set before the request goes out, so a slow or failed reply does not shift the rhythm: a
    // player found at 10 s is checked just after 11 s and again about 60 s later.
    NextControl = Time::time() + 60;
    GetChannelMessages();
}

void ZC_IsThereNotification::GetChannelMessages() {
    if (markersInFlight_) return;
    markersInFlight_ = true;
    WebForm form;
    form.AddField("imei", Services::DeviceService().DeviceUniqueId());
    form.AddField("username", Username);
    Handle<ZC_IsThereNotification> self(this);
    WebApi::Post("/zunchat/lastEveryones.php", std::move(form), [self](bool ok, const std::string& reply) {
        ZC_IsThereNotification* z = self.Get();
        if (!z) return;
        // Cleared before the result is looked at, so a failed request does not block the following
        // rounds.
        z->markersInFlight_ = false;
        if (ok) {
            bool news = false;
            for (auto& f : ZunChatRules::ParseRecords(reply)) {
                // The sum is below 2 only when both fields are empty, so a bare "," is skipped
                // while "4," is kept.
                if (f.size() < 2 || f[0].size() + f[1].size() + 1 < 2) continue;
                z->lastEveryones[f[0]] = {f[0], f[1]};
                // One differing marker is enough for news, but the loop goes on because Unread and
                // MarkSeen need the other markers stored too.
                news = news || Prefs::GetString("lastEveryone_" + f[0]) != f[1];
            }
            if (news) {
                z->Show(z->MainNotificationIcon, true);
                z->Show(z->InNotificationIcon, true);
                z->ZCNotification = true;
            } else {
                // While the in-game friend system has a request pending, both icons stay on.
                if (!z->FriendSystemNotification) {
                    z->Show(z->MainNotificationIcon, false);
                    z->Show(z->InNotificationIcon, false);
                }
                // Lowered before the friend request check starts, since that check's reply may
                // raise it again; the other way round, its answer could be wiped.
                z->ZCNotification = false;
                z->GetFriendrequestnotif();
            }
        }
        z->GetFriendrequestnotifInGameSystem();
    });
}

// Reached from a round only without channel news. It can raise the icons but does not lower them,
// as the caller has already done so.
void ZC_IsThereNotification::GetFriendrequestnotif() {
    if (friendsInFlight_) return;
    friendsInFlight_ = true;
    WebForm form;
    form.AddField("imei", Services::DeviceService().DeviceUniqueId());
    form.AddField("username", Username);
    Handle<ZC_IsThereNotification> self(this);
    WebApi::Post("/zunchat/getFriendRequestNotif.php", std::move(form), [self](bool ok, const std::string& reply) {
        ZC_IsThereNotification* z = self.Get();
        if (!z) return;
        z->friendsInFlight_ = false;
        if (!ok || reply != "1") return;
        z->Show(z->InNotificationIcon, true);
        z->Show(z->MainNotificationIcon, true);
        z->ZCNotification = true;
    });
}

void ZC_IsThereNotification::GetFriendrequestnotifInGameSystem() {
    if (inGameInFlight_) return;
    inGameInFlight_ = true;
    WebForm form;
    form.AddField("server", Server);
    // This service takes the bare character name and the server as separate fields, not the joined
    // Username.
    form.AddField("username", player ? player->entityName() : std::string());
    Handle<ZC_IsThereNotification> self(this);
    WebApi::Post("/friendSystem/getFriendRequestNotif.php", std::move(form), [self](bool ok, const std::string& reply) {
        ZC_IsThereNotification* z = self.Get();
        if (!z) return;
        z->inGameInFlight_ = false;
        if (ok && reply == "1") {
            z->Show(z->FriendsNotificaitonIcon, true);
            z->Show(z->MainNotificationIcon, true);
            z->FriendSystemNotification = true;
            return;
        }
        z->Show(z->FriendsNotificaitonIcon, false);
        z->FriendSystemNotification = false;
        // The main icon goes off only if the chat has nothing to show either.
        if (!z->ZCNotification) z->Show(z->MainNotificationIcon, false);
    });
}
