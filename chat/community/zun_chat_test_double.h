/*
 * Answers the chat panel's web calls from tables in memory and describes the panel's object trees
 * as JSON. Install registers the routes for users, channels and channel messages; InstallCommunity
 * adds conversations, friends, markers and push ids, so a test chooses how much of the API exists.
 * Routes bound to a user compare the user named in the form with the signed identity, through
 * Allowed for channel messages and Covers elsewhere, and answer 403 when they differ. Handlers
 * that touch the tables share one mutex. Panel builds a bare tree for component tests, while
 * namespace laid gives the same kind of tree positions and sizes so that taps can hit it.
 */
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
    // Must be the key the test signs its identities with, set before the first request; with
    // another key Verify yields no claims and the identity checks refuse.
    std::string webKey;
    // Taken by the handlers, not by the helpers: Allowed, Covers, Refuse and Between run with it
    // already held, and std::mutex cannot be locked twice by one thread.
    std::mutex m;
    // Full chat name to user type. A name without an entry gets "no_user" from addUser and may not
    // write in a channel.
    std::map<std::string, std::string> userTypes{{"Ayla#Dizedaro", "2"}, {"Bora#Dizedaro", "9"}};
    // One shape for channel messages and conversations. The type is copied from userTypes when the
    // message is stored, so a later change of the user's type leaves old messages as they were.
    struct Msg {
        int id;
        std::string channel, who, text, quotes, type;
    };
    std::vector<Msg> messages;
    // Id of the next message, shared by channels and conversations. Tests that seed messages
    // should take ids from here too: polling by lastId relies on ids that rise in the order of
    // storing.
    int next = 1;
    // Holds the message text for a refused channel message but the request path for a refusal
    // through Refuse, so a test must know which route it looks at.
    std::vector<std::string> refused;
    // Conversations: `channel` is the recipient.
    std::vector<Msg> dms;
    // Friend rows; the request key is the asking user's name, so that the acceptance's push
    // reaches the one who asked.
    struct Friend {
        // The first user asked the second. Status "0" is a request still open, "1" an accepted
        // one.
        std::string first, second, status, key;
    };
    std::vector<Friend> friends;
    std::map<std::string, std::string> pushIds;  // user name -> device push id

    // Rows of name, channel id and the user types that may write, each row closed by "|". The
    // third part must stay in step with WhoMay, or the panel is told other rights than the double
    // enforces.
    static std::string Channels() { return "general_channel,1,921|Trade,4,92|Help,5,91|"; }
    // Each character is one user type: "92" lets types 9 and 2 write. An unknown channel gives an
    // empty string, in which no type is found, so writing there is refused.
    static std::string WhoMay(const std::string& channel) {
        return channel == "1" ? "921" : channel == "4" ? "92" : channel == "5" ? "91" : "";
    }
    // The identity covers the writer's character; the writer's type may write and quote here.
    bool Allowed(const testhttp::RecordedRequest& r) {
        const std::string who = r.Field("who");
        auto claims = WebIdentity::Verify(r.Field("identity"), webKey, std::time(nullptr));
        // Character "Ayla" on server "Dizedaro" may write only as "Ayla#Dizedaro". The test for
        // missing claims comes first because the names are read from them.
        if (!claims || who != claims->character + "#" + claims->server) return false;
        // Looks before it indexes: operator[] on an unknown name would insert it, and addUser
        // would then find that user.
        const std::string type = userTypes.count(who) ? userTypes[who] : "";
        // The empty type needs its own test, since searching for an empty string succeeds at
        // position 0 and would let a user without a type write.
        if (type.empty() || WhoMay(r.Field("channel")).find(type) == std::string::npos) return false;
        // Quoting everyone needs more than the right to write: type 9 may do it wherever it may
        // write, type 2 in channel 4 and type 1 in channel 5. Type 2 can therefore write in
        // channel 1, yet its "@everyone" there is refused. Only a quotes field that equals
        // "@everyone" is held to this.
        for (auto& [k, v] : r.form)
            if (k == "quotes" && v == "@everyone" && type != "9" && !(type == "2" && r.Field("channel") == "4") &&
                !(type == "1" && r.Field("channel") == "5"))
                return false;
        return true;
    }
    // The signed identity names this chat user.
    bool Covers(const testhttp::RecordedRequest& r, const std::string& user) {
        // Unlike Allowed, this asks nothing about the user's type, so a character absent from
        // userTypes can still pass.
        auto claims = WebIdentity::Verify(r.Field("identity"), webKey, std::time(nullptr));
        return claims && !user.empty() && user == claims->character + "#" + claims->server;
    }
    // Records the path before answering, so a test can tell a refused call from one that never
    // arrived. The caller holds the mutex.
    testhttp::CannedReply Refuse(const testhttp::RecordedRequest& r) {
        refused.push_back(r.path);
        return {403, "refused"};
    }
    // Matches both directions, because a conversation is stored as single messages with a writer
    // and a recipient, not under a key of its own.
    static bool Between(const Msg& m, const std::string& a, const std::string& b) {
        return (m.who == a && m.channel == b) || (m.who == b && m.channel == a);
    }
    // Conversations, friends, unread markers and push ids, under the identity check.
    void InstallCommunity(testhttp::TestHttpServer& web) {
        using testhttp::CannedReply;
        using testhttp::RecordedRequest;
        // The handlers here and in Install capture this object's address, so the double must stay
        // alive and in place for as long as the server may call them.
        web.On("POST", "/zunchat/getDMList.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username");
            if (!Covers(r, me)) return Refuse(r);
            // Pairs of writer and partner; only the partner is compared, which gives one row per
            // conversation in the order of its first message. For Ayla, the messages Ayla to Bora,
            // Bora to Ayla and Cem to Ayla give two rows: "Ayla,Bora|" and "Cem,Ayla|", with the
            // server parts left out here.
            std::vector<std::pair<std::string, std::string>> seen;
            std::string out;
            for (const Msg& d : dms) {
                if (d.who != me && d.channel != me) continue;
                // The partner is whichever side is not the asking user, so the reader of a row has
                // to make the same choice.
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
            // The field must hold a number, as std::stoi throws on anything else. 0 fetches the
            // whole conversation, since ids start at 1.
            const int last = std::stoi(r.Field("lastId"));
            std::string out;
            // Walks backwards, so the reply runs from newest to oldest. With ids 3, 5 and 8 and
            // lastId 3 it holds 8, then 5; the strict comparison keeps the last seen message from
            // coming twice.
            for (auto it = dms.rbegin(); it != dms.rend(); ++it)
                if (Between(*it, me, other) && it->id > last)
                    out += std::to_string(it->id) + "{,}" + it->who + "{,}" + it->text + "{,}" + it->quotes +
                           "{,}01.01.2020 10:00{,}" + it->type + "{|}";
            return CannedReply{200, out};
        });
        web.On("POST", "/zunchat/sendDmMessage.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            if (!Covers(r, r.Field("who"))) return Refuse(r);
            // The recipient goes into the channel member, which is what Between and the markers
            // read. The recipient is not looked up, so a message to an unknown name is stored as
            // well.
            dms.push_back({next++, r.Field("channel"), r.Field("who"), r.Field("message"), r.Field("quotes"),
                           userTypes[r.Field("who")]});
            return CannedReply{200, "{ok}"};
        });
        web.On("POST", "/zunchat/deleteDmMessage.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            // The roles differ from sendDmMessage: here "to" is the user who asks and "who" the
            // partner. Read the other way round, the identity check would refuse the rightful
            // user.
            const std::string me = r.Field("to"), other = r.Field("who");
            if (!Covers(r, me)) return Refuse(r);
            // Removes both directions, so the conversation is gone for the partner too. The id
            // counter does not go back, and lastId values already held by a panel stay valid.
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
            // The key is the asker's name, so several requests of one user share it;
            // acceptFriendRequest tells them apart by the asked user.
            friends.push_back({me, to, "0", me});
            return CannedReply{200, "{ok}"};
        });
        // The asked user accepts; either side removes a request or a friendship.
        web.On("POST", "/zunchat/acceptFriendRequest.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            // The key alone may fit several rows, so the row must also be open and name the caller
            // as the asked user. If Ayla asked both Bora and Cem, Cem's call skips Bora's row, and
            // Ayla cannot accept her own request.
            for (Friend& f : friends)
                if (f.key == r.Field("id") && f.status == "0" && Covers(r, f.second)) {
                    f.status = "1";
                    return CannedReply{200, "{ok}"};
                }
            return Refuse(r);
        });
        web.On("POST", "/zunchat/declineFriendRequest.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            // The size before erasing shows whether a row matched: an unknown key or a caller who
            // is neither side removes nothing and gets the 403.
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
            // Looks at the asked side only: a user whose own requests are still open gets "0".
            for (const Friend& f : friends)
                if (f.second == me && f.status == "0") return CannedReply{200, "1"};
            return CannedReply{200, "0"};
        });
        // Answers a constant and touches no table, so it needs neither the lock nor an identity.
        web.On("POST", "/friendSystem/getFriendRequestNotif.php", [](const RecordedRequest&) {
            return CannedReply{200, "0"};
        });
        // Markers: per partner the id of the latest message it sent the user; per channel the
        // id of the latest message quoting everyone or the user.
        web.On("POST", "/zunchat/lastEveryones.php", [this](const RecordedRequest& r) {
            std::lock_guard lock(m);
            const std::string me = r.Field("username");
            if (!Covers(r, me)) return Refuse(r);
            // Partner names and channel ids share one map. A missing key starts at 0, below any id
            // handed out from next, so the first message found sets the value.
            std::map<std::string, int> latest;
            for (const Msg& d : dms)
                if (d.channel == me) latest[d.who] = std::max(latest[d.who], d.id);
            for (const Msg& c : messages)
                if (c.quotes == "@everyone" || c.quotes == "@" + me) latest[c.channel] = std::max(latest[c.channel], c.id);
            std::string out;
            // With message 3 from Bora and a quote of everyone as message 5 in channel 4, the
            // reply is "4,5|Bora#Dizedaro,3|"; the map sorts by key.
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
            // find leaves the map unchanged for an unknown user, who is answered with "no".
            auto it = pushIds.find(r.Field("username"));
            return CannedReply{200, it == pushIds.end() ? "no" : it->second};
        });
    }
    void Install(testhttp::TestHttpServer& web) {
        // A known user gets the type after the bar, for example "{ok}|2" for Ayla. The status is
        // 200 in both cases, so the caller must read the body.
        web.On("POST", "/zunchat/addUser.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard lock(m);
            auto it = userTypes.find(r.Field("username"));
            return testhttp::CannedReply{200, it == userTypes.end() ? "no_user" : "{ok}|" + it->second};
        });
        web.On("POST", "/zunchat/getChannels.php", [](const testhttp::RecordedRequest&) {
            return testhttp::CannedReply{200, Channels()};
        });
        // Asks for no identity, which is what lets a panel without a user still read the channels.
        web.On("POST", "/zunchat/getChannelMessagesV2.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard lock(m);
            std::string out;
            const int last = std::stoi(r.Field("lastId"));
            // Same row format and newest-first order as getDMMessages, so a change to one belongs
            // in the other.
            for (auto it = messages.rbegin(); it != messages.rend(); ++it)
                if (it->channel == r.Field("channel") && it->id > last)
                    out += std::to_string(it->id) + "{,}" + it->who + "{,}" + it->text + "{,}" + it->quotes +
                           "{,}01.01.2020 10:00{,}" + it->type + "{|}";
            return testhttp::CannedReply{200, out};
        });
        web.On("POST", "/zunchat/addMessage.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard lock(m);
            // Does not go through Refuse, because here the text is recorded instead of the path;
            // tests compare it with what they tried to send.
            if (!Allowed(r)) {
                refused.push_back(r.Field("message"));
                return testhttp::CannedReply{403, "refused"};
            }
            // Allowed has already found a type for this writer, so indexing userTypes cannot add
            // an entry.
            messages.push_back({next++, r.Field("channel"), r.Field("who"), r.Field("message"), r.Field("quotes"),
                                userTypes[r.Field("who")]});
            return testhttp::CannedReply{200, "{ok}"};
        });
    }
};

// Leaving components out gives an empty array, but passing {} makes a null value, because empty
// braces default-construct the json.
inline nlohmann::json Node(const std::string& name, nlohmann::json components = nlohmann::json::array(),
                    nlohmann::json children = nlohmann::json::array()) {
    return {{"name", name}, {"components", components}, {"children", children}};
}
// json::array is spelled out because the library turns a brace list of pairs that begin with a
// string into an object, and the component list has to be an array.
inline nlohmann::json T(const char* type) { return nlohmann::json::array({{{"type", type}}}); }

// Carries no positions, and parts such as "Deletebutton" are bare nodes without a Button; tests on
// it call the component methods directly instead of tapping.
inline nlohmann::json Panel() {
    auto channelRow = Node("ChannelsObject", T("ZC_UIChannelSlot"),
                           {Node("ChannelName", T("Text")), Node("Hashtag", T("Text")), Node("everyoneNotification")});
    auto messageRow = Node("MessageObject", T("ZC_MessageSlot"),
                           {Node("Name", T("Text")), Node("Message", T("Text")), Node("Date", T("Text")),
                            Node("QuotedImage", T("Image")), Node("quote", {}, {Node("QuotedName", T("Text"))})});
    auto area = Node("ChatAreaOrginal", T("ZC_ChatArea"),
                     {Node("ChatHeader", T("Text")), Node("MessagesParent", {}, {messageRow}), Node("MessageInput", T("InputField")),
                      Node("MessageButton", T("Button")), Node("Deletebutton"), Node("menuShow"), Node("MenuSendDmButton")});
    // This Node has no parameter for the active state, so the area template is switched off
    // afterwards.
    area["active"] = false;
    return Node("ZunChat", T("ZunChat"),
                {Node("GeneralListPanel", {}, {Node("ChannelsTransform", {}, {channelRow})}), Node("DirectMessageListPanel"),
                 Node("ChatAreaParent", {}, {area}), Node("ChannelsNotification"), Node("DMNotification"), Node("closeButton")});
}

// The panel laid out on a 1920 x 1080 canvas for taps: the tabs, the channel and conversation
// lists, the new-conversation box, the chat areas and the friends panel, made inactive (the
// chat button shows it); and the HUD's unread markers.
namespace laid {

using json = nlohmann::json;

// Position and size in canvas units, placed first in the component lists built below.
inline json Rect(float x, float y, float w, float h) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}
// Hides the outer Node inside this namespace. It always writes "active" and has no default for the
// components, as a laid-out node needs at least its rectangle.
inline json Node(const std::string& name, json components, json children = json::array(), bool active = true) {
    return {{"name", name}, {"active", active}, {"components", components}, {"children", children}};
}
// Texts and marks let taps through to what lies under them.
inline json Text(const std::string& name, float x = 0, float y = 0, float w = 150, float h = 40) {
    return Node(name, {Rect(x, y, w, h), {{"type", "Text"}, {"raycastTarget", false}}});
}
// Inactive unless asked otherwise, since most of its uses are unread markers that start hidden.
inline json Mark(const std::string& name, float x = 0, float y = 0, bool active = false) {
    return Node(name, {Rect(x, y, 20, 20), {{"type", "Image"}, {"raycastTarget", false}}}, json::array(), active);
}
// The Image keeps its default raycastTarget, unlike those in Text and Mark, so that the button has
// something for a tap to hit. Extra components follow the Button in the order given.
inline json ButtonAt(const std::string& name, float x, float y, float w, float h, json extra = json::array()) {
    json c = {Rect(x, y, w, h), {{"type", "Image"}}, {{"type", "Button"}}};
    for (auto& e : extra) c.push_back(e);
    return Node(name, c);
}
inline json InputAt(const std::string& name, float x, float y, float w, float h) {
    return Node(name, {Rect(x, y, w, h), {{"type", "Image"}}, {{"type", "InputField"}}});
}
// The layout group stacks the rows, which is why the row templates can sit at 0, 0.
inline json List(const std::string& name, json children = json::array()) {
    return Node(name, {Rect(0, 0, 300, 700), {{"type", "VerticalLayoutGroup"}}}, children);
}

// A channel or conversation row: a button with its name and unread marker.
inline json ChannelRow(const std::string& name) {
    // ButtonAt takes neither children nor an active state, so both are set on its result. The row
    // is a template and stays inactive itself.
    json row = ButtonAt(name, 0, 0, 280, 50, {{{"type", "ZC_UIChannelSlot"}}});
    row["active"] = false;
    row["children"] = {Text("ChannelName", -30, 0, 200), Text("Hashtag", -125, 0, 20), Mark("everyoneNotification", 120, 0)};
    return row;
}

// Unlike the area in Panel, the delete and menu parts here are real buttons. The message row, the
// menu and the area itself start inactive.
inline json ChatArea() {
    json message = Node("MessageObject", {Rect(0, 0, 760, 60), {{"type", "ZC_MessageSlot"}}},
                        {Text("Name", -300, 0), Text("Message", 0, 0, 400), Text("Date", 300, 0),
                         Mark("QuotedImage", -370, 0, true), Node("quote", {Rect(0, 20, 100, 20)}, {Text("QuotedName")})},
                        false);
    // The three buttons are 40 high and 40 apart, so they touch without overlapping and a tap
    // belongs to one of them.
    json menu = Node("menuShow", {Rect(0, 0, 200, 150)},
                     {ButtonAt("MenuSendDmButton", 0, 40, 180, 40), ButtonAt("MenuReplyButton", 0, 0, 180, 40),
                      ButtonAt("MenuCopyButton", 0, -40, 180, 40)},
                     false);
    return Node("ChatAreaOrginal", {Rect(0, 0, 800, 900), {{"type", "ZC_ChatArea"}}},
                {Text("ChatHeader", 0, 420, 400),
                 Node("MessagesParent", {Rect(0, 50, 780, 700), {{"type", "VerticalLayoutGroup"}}}, {message}),
                 InputAt("MessageInput", -100, -400, 500, 60), ButtonAt("MessageButton", 250, -400, 100, 60),
                 ButtonAt("Deletebutton", 300, 420, 100, 40), menu},
                false);
}

inline json FriendsPanel() {
    // One row template stands beside the two lists instead of inside either. Its three buttons
    // leave gaps of 10, so keep the spacing when changing a width.
    json row = Node("FriendListGO", {Rect(0, 0, 380, 50), {{"type", "ZC_FriendSlot"}}},
                    {Text("friendNameTxt", -110, 0, 160), ButtonAt("accept", 20, 0, 60, 40), ButtonAt("decline", 90, 0, 60, 40),
                     ButtonAt("sendMessage", 155, 0, 50, 40), Mark("StatusIMG", -185, 0), Text("channel", 0, 20, 40, 10),
                     Mark("sent", 90, 0)},
                    false);
    json addBox = Node("AddFriendPanel", {Rect(0, -350, 400, 60)},
                       {InputAt("nameTo", -60, 0, 250, 50), ButtonAt("SendRequestButton", 130, 0, 100, 50)}, false);
    // Both panels cover the same rectangle, so the requests start inactive; with both active, taps
    // could land in the wrong list.
    return Node("Friends", {Rect(650, 0, 450, 900), {{"type", "ZC_FriendSystem"}}},
                {ButtonAt("FriendsButton", -100, 400, 150, 50), ButtonAt("RequestsButton", 100, 400, 150, 50), row,
                 Node("FriendsPanel", {Rect(0, 100, 400, 500)}, {List("FriendListParent")}),
                 Node("RequestsPanel", {Rect(0, 100, 400, 500)}, {List("FriendRequestsParent")}, false),
                 ButtonAt("AddFriendButton", 0, -250, 150, 50), addBox, Mark("newRequestNotif", 200, 430)});
}

inline json ChatPanel() {
    json startBox = Node("startDmPanel", {Rect(-350, -480, 400, 60)},
                         {InputAt("startDmName", -60, 0, 250, 50), ButtonAt("StartDmSend", 130, 0, 100, 50)}, false);
    // The channel and conversation lists share one rectangle too, and only the channel list starts
    // active. "closeButton" is a Mark, without a Button, so taps pass through it.
    return Node("ZunChat",
                {Rect(0, 0, 1900, 1000), {{"type", "ZunChat"}}},
                {ButtonAt("ChannelsButton", -800, 450, 150, 50), ButtonAt("DirectMessagesButton", -620, 450, 150, 50),
                 Mark("ChannelsNotification", -800, 485), Mark("DMNotification", -620, 485),
                 Node("GeneralListPanel", {Rect(-700, 50, 300, 700)}, {List("ChannelsTransform", {ChannelRow("ChannelsObject")})}),
                 Node("DirectMessageListPanel", {Rect(-700, 50, 300, 700)}, {List("DMListParent", {ChannelRow("DMListSlot")})},
                      false),
                 ButtonAt("StartDmButton", -700, -400, 150, 50), startBox,
                 Node("ChatAreaParent", {Rect(0, 0, 800, 900)}, {ChatArea()}), Mark("closeButton", 900, 480, true),
                 FriendsPanel()},
                false);
}

inline json HudMarkers() {
    // A tree of its own outside ChatPanel, and active, so the markers can show while the panel is
    // hidden. The three marks start inactive through Mark's default.
    return Node("Markers", {Rect(0, -500, 100, 40), {{"type", "ZC_IsThereNotification"}}},
                {Mark("MainNotificationIcon"), Mark("InNotificationIcon"), Mark("FriendsNotificaitonIcon")});
}

}  // namespace laid

}  // namespace zunchat_double
