#pragma once
// The community chat's message rules, shared by its chat areas: the reply formats of the web
// API, the send rules (quotes, links, pushes), and what a received text may do on screen.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZunChatRules {

struct MessageRecord {
    int32_t id = 0;
    std::string sender, text, quotes, date, userType;
};

// Message records: "{|}" between records, "{,}" between fields. A reply shorter than 6
// characters holds none; records shorter than 4 characters, with too few fields or an id that
// is no number are skipped. Returned in the order they are shown (the reply's first last).
std::vector<MessageRecord> ParseMessages(const std::string& reply);
// Plain records: `recordSep` between records, "," between fields; empty records skipped.
std::vector<std::vector<std::string>> ParseRecords(const std::string& reply, char recordSep = '|');

// Every http(s) URL as a link in the link colour.
std::string ConvertUrlsToLinkTags(const std::string& input);
// Every "<...>" removed.
std::string RemoveRichTextTags(const std::string& input);
// A received text for display: tags other than the chat's own link and colour forms show as
// text.
std::string SafeReceivedText(const std::string& input);
// The link id a click may open: only http and https addresses.
bool MayOpen(const std::string& linkId);

// A push the send rules ask for (the map server writes heading and cuts the body).
struct PushAsk {
    int32_t kind = 0;  // CommunityPush::Kind
    std::string recipient, body;
};
struct Send {
    std::vector<std::pair<std::string, std::string>> fields;  // after "imei", "channel", "who"
    std::vector<PushAsk> pushes;
};
// The send rules for a typed text in a channel or conversation.
Send BuildSend(std::string text, const std::string& userType, const std::string& channelId, bool isDMChannel);

// The first `units` UTF-16 units of a text.
std::string FirstUnits(const std::string& text, std::size_t units);

}  // namespace ZunChatRules
