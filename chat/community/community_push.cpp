/*
 * Turns a client's command into a notification posted to the push service. CmdCommunityPush checks
 * the request and the sender's gap, builds heading and text, then takes one of two paths: an
 * announcement is posted at once, while the other kinds first ask the web API for the recipient's
 * push id and post from its reply. The settings and the times of the last requests live in
 * function-local statics that ResetForTests clears together.
 */
#include "chat/community/community_push.h"

#include <map>
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "net/remote_calls.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/services/push.h"
#include "server/db/ini_file.h"
#include "server/web_api/web_api.h"

namespace CommunityPush {

namespace {

// Maps a sender's name to the time of the last accepted request. The key is the name and not the
// Player object, so a new object with the same name still falls under the gap.
std::map<std::string, float>& LastAsk() {
    static std::map<std::string, float> m;
    return m;
}

// A failure ends here as a warning, whether it is thrown while the request is made or reported to
// the completion; the caller is not told.
void Post(const Settings& s, const std::string& document) {
    try {
        PushRestApi::PostNotification(
            {s.pushHost, s.restKey}, document,
            [](WebRequest& r) {
                if (!r.succeeded()) Log::Warning("push notification not sent: " + r.error() + " " + r.text());
            },
            s.caFile);
    } catch (const std::exception& e) {
        Log::Warning(std::string("push notification not sent: ") + e.what());
    }
}

}  // namespace

Settings& Current() {
    static Settings s;
    if (!s.loaded) {
        // Set before the file is read, so later calls return what the first read gave, even if
        // some keys came back empty.
        s.loaded = true;
        MyProg::IniFile ini(Application::dataPath() + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        s.serverName = ini.Read("server_name");
        s.pushHost = ini.Read("push_host");
        s.restKey = ini.Read("push_rest_key");
        s.appId = ini.Read("push_app_id");
        s.caFile = ini.Read("push_ca_file");
    }
    return s;
}

void ResetForTests() {
    // The assignment also sets loaded back to false, so the next Current() reads the file again.
    Current() = Settings{};
    LastAsk().clear();
}

std::string Cut(const std::string& text, std::size_t units) {
    std::size_t used = 0, at = 0;
    while (at < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        // The lead byte gives the character's length in bytes. Only a four-byte character costs
        // two units, because UTF-16 stores it as a surrogate pair. With units = 2, "a" plus an
        // emoji stops after "a": 1 + 2 would be 3.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::size_t cost = len == 4 ? 2 : 1;
        if (used + cost > units) break;
        used += cost;
        at += len;
    }
    // at can pass the end when the last character's bytes are incomplete, hence the min.
    return text.substr(0, std::min(at, text.size()));
}

std::string Document(const std::string& appId, const std::string& heading, const std::string& body,
                     const std::string& pushId) {
    nlohmann::ordered_json d;
    d["app_id"] = appId;
    d["headings"] = {{"en", heading}};
    d["contents"] = {{"en", body}};
    d["isAndroid"] = true;
    d["isIos"] = true;
    d["app_url"] = "zun://zunchat";
    if (pushId.empty())
        d["included_segments"] = {"Total Subscriptions"};
    else
        d["include_external_user_ids"] = {pushId};
    return d.dump();
}

void CmdCommunityPush(Player& p, int32_t kind, std::string recipient, std::string body) {
    // The kind arrives as a bare number. It is checked before the cast because the switch below
    // has no default and relies on a value from 0 to 4.
    if (kind < 0 || kind > static_cast<int32_t>(Kind::FriendAccepted)) return;
    const Kind k = static_cast<Kind>(kind);
    if (k == Kind::Announcement && p.GM.Get() != 2) return;
    if (k != Kind::Announcement && (recipient.empty() || Text::Utf16Length(recipient) > 64)) return;
    const std::string sender = p.entityName();
    const float now = Time::time();
    auto last = LastAsk().find(sender);
    if (last != LastAsk().end() && now < last->second + kGapSeconds) return;
    // Stored only once the checks have passed, so a refused request neither uses up nor extends
    // the gap: accepted at 10 s and refused at 11 s, a sender is heard again from 12 s.
    LastAsk()[sender] = now;

    const Settings& s = Current();
    const std::string user = sender + "#" + s.serverName;
    // These defaults serve a direct message as they stand; the cases below replace only what
    // differs.
    std::string heading = user, text = Cut(body, kMaxBody);
    switch (k) {
        case Kind::Reply: heading = user + " sana cevap verdi"; break;
        case Kind::Direct: break;
        case Kind::Announcement: {
            std::string plain = body;
            // The search restarts at the beginning after each removal, so a word formed by the
            // joined pieces goes too: "@bil@bildirimdirim" becomes "@bildirim" and then nothing.
            // Removing before the cut keeps the tag from taking up the 100 units; the dots come on
            // top of them.
            for (std::size_t at; (at = plain.find("@bildirim")) != std::string::npos;) plain.erase(at, 9);
            text = Cut(plain, kMaxBody) + "...";
            break;
        }
        case Kind::FriendRequest: text = "Yeni arkadaşlık isteği!"; break;
        case Kind::FriendAccepted: text = "Arkadaşlık isteğini kabul etti!"; break;
    }
    if (k == Kind::Announcement) {
        Post(s, Document(s.appId, heading, text, ""));
        return;
    }
    WebForm form;
    form.AddField("username", recipient);
    // The completion may run after this command has returned, so it holds its own copies of the
    // strings.
    ServerWebApi::Post("/zunchat/getOneSignalId.php", std::move(form),
                       [heading, text, recipient](bool ok, const std::string& reply) {
                           if (!ok) {
                               Log::Warning("push id of " + recipient + " not read");
                               return;
                           }
                           // The web API answers "no" for a name without a push id; another
                           // successful reply is taken as the id itself.
                           if (reply == "no") return;
                           const Settings& s = Current();
                           Post(s, Document(s.appId, heading, text, reply));
                       });
}

void Register() {
    ComponentCalls::Command(kCmdCommunityPush, "PlayerScripts",
                            +[](PlayerScripts& s, int32_t kind, std::string recipient, std::string body) {
                                if (s.player) CmdCommunityPush(*s.player, kind, std::move(recipient), std::move(body));
                            });
}

}  // namespace CommunityPush
