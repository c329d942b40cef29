#pragma once
// The web API double of the community chat (users, channels with their send rights, messages;
// the signed web identity checked against the writer) and the chat panel as the scenes build
// it, for the panel's unit tests and the end-to-end road.
#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/http/test_server.h"
#include "social/web_identity.h"

namespace zunchat_double {

// The web API's community chat as the double keeps it.
struct ChatDouble {
    std::string webKey;
    std::mutex m;
    std::map<std::string, std::string> userTypes{{"Ayla#Dizedaro", "2"}, {"Bora#Dizedaro", "9"}};
    struct Msg {
        int id;
        std::string channel, who, text, quotes, type;
    };
    std::vector<Msg> messages;
    int next = 1;
    std::vector<std::string> refused;
    // Conversations: `channel` is the recipient.
    std::vector<Msg> dms;
    // Friend rows; the request key is the asking user's name, so that the acceptance's push
    // reaches the one who asked.
    struct Friend {
        std::string first, second, status, key;
    };
    std::vector<Friend> friends;
    std::map<std::string, std::string> pushIds;  // user name -> device push id

    static std::string Channels() { return "general_channel,1,921|Trade,4,92|Help,5,91|"; }
    static std::string WhoMay(const std::string& channel) {
        return channel == "1" ? "921" : channel == "4" ? "92" : channel == "5" ? "91" : "";
    }
    // The identity covers the writer's character; the writer's type may write and quote here.
    bool Allowed(const testhttp::RecordedRequest& r) {
        const std::string who = r.Field("who");
        auto claims = WebIdentity::Verify(r.Field("identity"), webKey, std::time(nullptr));
        if (!claims || who != claims->character + "#" + claims->server) return false;
        const std::string type = userTypes.count(who) ? userTypes[who] : "";
        if (type.empty() || WhoMay(r.Field("channel")).find(type) == std::string::npos) return false;
        for (auto& [k, v] : r.form)
            if (k == "quotes" && v == "@everyone" && type != "9" && !(type == "2" && r.Field("channel") == "4") &&
                !(type == "1" && r.Field("channel") == "5"))
                return false;
        return true;
    }
    // The signed identity names this chat user.
    bool Covers(const testhttp::RecordedRequest& r, const std::string& user) {
        auto claims = WebIdentity::Verify(r.Field("identity"), webKey, std::time(nullptr));
        return claims && !user.empty() && user == claims->character + "#" + claims->server;
    }
    testhttp::CannedReply Refuse(const testhttp::RecordedRequest& r) {
        refused.push_back(r.path);
        return {403, "refused"};
    }
    static bool Between(const Msg& m, const std::string& a, const std::string& b) {
        return (m.who == a && m.channel == b) || (m.who == b && m.channel == a);
    }
    // Conversations, friends, unread markers and push ids, under the identity check.
    void InstallCommunity(testhttp::TestHttpServer& web) {
        using testhttp::CannedReply;
        using testhttp::RecordedRequest;
        web.On("POST", "/zunchat/getDMList.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username");
            if (!Covers(r, me)) return Refuse(r);
            std::vector<std::pair<std::string, std::string>> seen;
            std::string out;
            for (const Msg& d : dms) {
                if (d.who != me && d.channel != me) continue;
                const std::string other = d.who == me ? d.channel : d.who;
                if (std::find_if(seen.begin(), seen.end(), [&](auto& p) { return p.second == other; }) != seen.end()) continue;
                seen.emplace_back(d.who, other);
                out += d.who + "," + d.channel + "|";
            }
            return CannedReply{200, out};
        });
        web.On("POST", "/zunchat/getDMMessages.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("from"), other = r.Field("channel");
            if (!Covers(r, me)) return Refuse(r);
            const int last = std::stoi(r.Field("lastId"));
            std::string out;
            for (auto it = dms.rbegin(); it != dms.rend(); ++it)
                if (Between(*it, me, other) && it->id > last)
                    out += std::to_string(it->id) + "{,}" + it->who + "{,}" + it->text + "{,}" + it->quotes +
                           "{,}01.01.2020 10:00{,}" + it->type + "{|}";
            return CannedReply{200, out};
        });
        web.On("POST", "/zunchat/sendDmMessage.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            if (!Covers(r, r.Field("who"))) return Refuse(r);
            dms.push_back({next++, r.Field("channel"), r.Field("who"), r.Field("message"), r.Field("quotes"),
                           userTypes[r.Field("who")]});
            return CannedReply{200, "{ok}"};
        });
        web.On("POST", "/zunchat/deleteDmMessage.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("to"), other = r.Field("who");
            if (!Covers(r, me)) return Refuse(r);
            std::erase_if(dms, [&](const Msg& d) { return Between(d, me, other); });
            return CannedReply{200, "{ok}"};
        });
        web.On("POST", "/zunchat/getFriendList.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username");
            if (!Covers(r, me)) return Refuse(r);
            std::string out;
            for (const Friend& f : friends)
                if (f.first == me || f.second == me) out += f.first + "," + f.second + "," + f.status + "," + f.key + "|";
            return CannedReply{200, out};
        });
        web.On("POST", "/zunchat/sendFriendRequest.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username"), to = r.Field("to");
            if (!Covers(r, me) || to.empty() || to == me) return Refuse(r);
            friends.push_back({me, to, "0", me});
            return CannedReply{200, "{ok}"};
        });
        // The asked user accepts; either side removes a request or a friendship.
        web.On("POST", "/zunchat/acceptFriendRequest.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            for (Friend& f : friends)
                if (f.key == r.Field("id") && f.status == "0" && Covers(r, f.second)) {
                    f.status = "1";
                    return CannedReply{200, "{ok}"};
                }
            return Refuse(r);
        });
        web.On("POST", "/zunchat/declineFriendRequest.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::size_t before = friends.size();
            std::erase_if(friends, [&](const Friend& f) {
                return f.key == r.Field("id") && (Covers(r, f.first) || Covers(r, f.second));
            });
            return friends.size() < before ? CannedReply{200, "{ok}"} : Refuse(r);
        });
        web.On("POST", "/zunchat/getFriendRequestNotif.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username");
            if (!Covers(r, me)) return Refuse(r);
            for (const Friend& f : friends)
                if (f.second == me && f.status == "0") return CannedReply{200, "1"};
            return CannedReply{200, "0"};
        });
        web.On("POST", "/friendSystem/getFriendRequestNotif.php", [](const RecordedRequest&) {
            return CannedReply{200, "0"};
        });
        // Markers: per partner the id of the latest message it sent the user; per channel the
        // id of the latest message quoting everyone or the user.
        web.On("POST", "/zunchat/lastEveryones.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username");
            if (!Covers(r, me)) return Refuse(r);
            std::map<std::string, int> latest;
            for (const Msg& d : dms)
                if (d.channel == me) latest[d.who] = std::max(latest[d.who], d.id);
            for (const Msg& c : messages)
                if (c.quotes == "@everyone" || c.quotes == "@" + me) latest[c.channel] = std::max(latest[c.channel], c.id);
            std::string out;
            for (auto& [key, id] : latest) out += key + "," + std::to_string(id) + "|";
            return CannedReply{200, out};
        });
        web.On("POST", "/zunchat/UpdateOneSignalId.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            if (!Covers(r, r.Field("username"))) return Refuse(r);
            pushIds[r.Field("username")] = r.Field("oneSignalID");
            return CannedReply{200, "{ok}"};
        });
        // The map server's own call (its credentials, no player identity).
        web.On("POST", "/zunchat/getOneSignalId.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            auto it = pushIds.find(r.Field("username"));
            return CannedReply{200, it == pushIds.end() ? "no" : it->second};
        });
    }
    void Install(testhttp::TestHttpServer& web) {
        web.On("POST", "/zunchat/addUser.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard lock(m);
            auto it = userTypes.find(r.Field("username"));
            return testhttp::CannedReply{200, it == userTypes.end() ? "no_user" : "{ok}|" + it->second};
        });
        web.On("POST", "/zunchat/getChannels.php", [](const testhttp::RecordedRequest&) {
            return testhttp::CannedReply{200, Channels()};
        });
        web.On("POST", "/zunchat/getChannelMessagesV2.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard lock(m);
            std::string out;
            const int last = std::stoi(r.Field("lastId"));
            for (auto it = messages.rbegin(); it != messages.rend(); ++it)
                if (it->channel == r.Field("channel") && it->id > last)
                    out += std::to_string(it->id) + "{,}" + it->who + "{,}" + it->text + "{,}" + it->quotes +
                           "{,}01.01.2020 10:00{,}" + it->type + "{|}";
            return testhttp::CannedReply{200, out};
        });
        web.On("POST", "/zunchat/addMessage.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard lock(m);
            if (!Allowed(r)) {
                refused.push_back(r.Field("message"));
                return testhttp::CannedReply{403, "refused"};
            }
            messages.push_back({next++, r.Field("channel"), r.Field("who"), r.Field("message"), r.Field("quotes"),
                                userTypes[r.Field("who")]});
            return testhttp::CannedReply{200, "{ok}"};
        });
    }
};

inline nlohmann::json Node(const std::string& name, nlohmann::json components = nlohmann::json::array(),
                    nlohmann::json children = nlohmann::json::array()) {
    return {{"name", name}, {"components", components}, {"children", children}};
}
inline nlohmann::json T(const char* type) { return nlohmann::json::array({{{"type", type}}}); }

inline nlohmann::json Panel() {
    auto channelRow = Node("ChannelsObject", T("ZC_UIChannelSlot"),
                           {Node("ChannelName", T("Text")), Node("Hashtag", T("Text")), Node("everyoneNotification")});
    auto messageRow = Node("MessageObject", T("ZC_MessageSlot"),
                           {Node("Name", T("Text")), Node("Message", T("Text")), Node("Date", T("Text")),
                            Node("QuotedImage", T("Image")), Node("quote", {}, {Node("QuotedName", T("Text"))})});
    auto area = Node("ChatAreaOrginal", T("ZC_ChatArea"),
                     {Node("ChatHeader", T("Text")), Node("MessagesParent", {}, {messageRow}), Node("MessageInput", T("InputField")),
                      Node("MessageButton", T("Button")), Node("Deletebutton"), Node("menuShow"), Node("MenuSendDmButton")});
    area["active"] = false;
    return Node("ZunChat", T("ZunChat"),
                {Node("GeneralListPanel", {}, {Node("ChannelsTransform", {}, {channelRow})}), Node("DirectMessageListPanel"),
                 Node("ChatAreaParent", {}, {area}), Node("ChannelsNotification"), Node("DMNotification"), Node("closeButton")});
}

}  // namespace zunchat_double
