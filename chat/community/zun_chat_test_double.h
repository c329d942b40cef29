#pragma once
// The web API double of the community chat (users, channels with their send rights, messages;
// the signed web identity checked against the writer) and the chat panel as the scenes build
// it, for the panel's unit tests and the end-to-end road.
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
