/*
 * Holds the chat's text rules as functions without state of their own, apart from compiled
 * patterns. One group splits the web API's replies into records, another handles links and tags,
 * and BuildSend turns typed text into form fields and push requests. BuildSend wraps links with
 * ConvertUrlsToLinkTags, and SafeReceivedText lets exactly those tags through on the reading side,
 * so the address pattern and the colour must be changed in both places together.
 */
#include "chat/community/zc_messages.h"

#include <algorithm>
#include <regex>

#include "chat/community/community_push.h"

namespace ZunChatRules {

namespace {

// Empty pieces are kept: "a,,b" gives three, and an empty text gives one empty piece. sep must not
// be empty, or at would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        std::size_t next = text.find(sep, at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return out;
        at = next + sep.size();
    }
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // at moves past the inserted text, so doubling a quote mark ends and does not find its own
    // result again.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

const std::regex& UrlPattern() {
    static const std::regex r(R"((http|https):\/\/[a-zA-Z0-9\.\-\/]+)");
    return r;
}

}  // namespace

std::string FirstUnits(const std::string& text, std::size_t units) { return CommunityPush::Cut(text, units); }

std::vector<MessageRecord> ParseMessages(const std::string& reply) {
    std::vector<MessageRecord> out;
    if (reply.size() < 6) return out;
    for (const std::string& record : Split(reply, "{|}")) {
        if (record.size() < 4) continue;
        auto f = Split(record, "{,}");
        if (f.size() < 6) continue;
        try {
            std::size_t used = 0;
            // stoi throws on text that is no number or is too large, and the record is then
            // skipped. It also accepts a numeric start, so "12x" is caught by the next line: 2
            // characters used out of 3.
            int id = std::stoi(f[0], &used);
            if (used != f[0].size()) continue;
            out.push_back({id, f[1], f[2], f[3], f[4], f[5]});
        } catch (const std::exception&) {
        }
    }
    // The result runs in the reverse order of the reply.
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<std::vector<std::string>> ParseRecords(const std::string& reply, char recordSep) {
    std::vector<std::vector<std::string>> out;
    // Empty records are dropped but empty fields stay: with ";" as separator, "a,1;;b," gives a
    // and 1, then b and an empty field.
    for (const std::string& record : Split(reply, std::string(1, recordSep)))
        if (!record.empty()) out.push_back(Split(record, ","));
    return out;
}

std::string ConvertUrlsToLinkTags(const std::string& input) {
    return std::regex_replace(input, UrlPattern(), "<link=\"$&\"><color=#1E90FF>$&</color></link>");
}

// The lazy match ends at the first closing bracket, so the text between two tags survives.
std::string RemoveRichTextTags(const std::string& input) { return std::regex_replace(input, std::regex("<.*?>"), ""); }

std::string SafeReceivedText(const std::string& input) {
    static const std::regex own(R"(^(<link="https?:\/\/[a-zA-Z0-9\.\-\/]+">|</link>|<color=#1E90FF>|</color>))");
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '<') {
            std::smatch m;
            std::string rest = input.substr(i);
            // The pattern is anchored to the start of rest, so only a tag beginning at this very
            // character counts.
            if (std::regex_search(rest, m, own)) {
                out += m.str(0);
                // One less than the tag's length, because the loop adds one itself.
                i += m.length(0) - 1;
                continue;
            }
            // A zero-width space after "<" keeps the rest from reading as a tag.
            out += "<\u200B";
            continue;
        }
        out += input[i];
    }
    return out;
}

// rfind with position 0 can match only at the start, which makes this a prefix test.
bool MayOpen(const std::string& linkId) { return linkId.rfind("https://", 0) == 0 || linkId.rfind("http://", 0) == 0; }

Send BuildSend(std::string text, const std::string& userType, const std::string& channelId, bool isDMChannel) {
    using K = CommunityPush::Kind;
    Send s;
    text = ReplaceAll(text, "'", "''");
    if (text.find("https://") != std::string::npos) text = ConvertUrlsToLinkTags(text);
    // Noted before the word may be erased, since the condition after the message field still needs
    // it.
    const bool everyone = text.find("@everyone") != std::string::npos;
    if (everyone && userType == "9") {
        text = ReplaceAll(text, "@everyone", "");
        s.fields.push_back({"quotes", "@everyone"});
    } else if (!text.empty() && text[0] == '@') {
        // "@Bora#S hello" gives the quote "@Bora#S" and a reply push to "Bora#S". Without a space
        // the whole text is taken as the name. This branch comes before the direct one, so a
        // mention in a direct channel sends a reply push only.
        std::string first = text.substr(0, text.find(' '));
        s.fields.push_back({"quotes", first});
        s.pushes.push_back({static_cast<int32_t>(K::Reply), first.substr(1), FirstUnits(text, 100)});
    } else if (isDMChannel) {
        // In a direct channel the channel id is the name of the other user, so it serves as the
        // recipient.
        s.pushes.push_back({static_cast<int32_t>(K::Direct), channelId, FirstUnits(text, 100)});
    }
    s.fields.push_back({"message", text});
    if (everyone && ((userType == "2" && channelId == "4") || (userType == "1" && channelId == "5")))
        s.fields.push_back({"quotes", "@everyone"});
    // Added besides a push from the branches above. The recipient is empty because it goes to
    // everyone, and the map server checks the sender's level itself.
    if (text.find("@bildirim") != std::string::npos && userType == "9")
        s.pushes.push_back({static_cast<int32_t>(K::Announcement), "", FirstUnits(ReplaceAll(text, "@bildirim", ""), 100)});
    return s;
}

}  // namespace ZunChatRules
