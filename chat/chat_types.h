#pragma once
// The chat's plain records: one channel of the channel table and one chat-panel line.
#include <string>

#include "platform/ui/color.h"

struct ChannelInfo {
    std::string command;        // prefix the user types; the first word of reply prefixes
    std::string identifierOut;  // after the speaker's name on the local player's own lines
    std::string identifierIn;   // after the speaker's name on lines of others
    Color color;
};

struct ChatMessage {
    std::string sender, identifier, message, replyPrefix;
    Color color;
    // The message alone without a sender, else "<b>sender identifier:</b> message".
    std::string Construct() const {
        if (sender.empty()) return message;
        return "<b>" + sender + identifier + ":</b> " + message;
    }
};
