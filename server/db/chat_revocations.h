#pragma once
// What the chat server must hear from a map server at once: a character kicked from its clan (or
// leaving it), muted or renamed, an account banned. The chat feature sets the sink; until it does,
// or on a process without a chat server, nothing goes.
#include <functional>
#include <string>

namespace ChatRevocations {

enum class Kind { Clan, Muted, Name, Account };

// subject: the character (the old name for Name, the account for Account); detail: the clan.
using SinkFn = std::function<void(Kind kind, const std::string& subject, const std::string& detail)>;
SinkFn& Sink();
void Tell(Kind kind, const std::string& subject, const std::string& detail = "");

}  // namespace ChatRevocations
