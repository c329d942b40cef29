#pragma once
// Whispers on this map server: the sender's command, the delivery with its
// audit row and the two keywords ("party " + code, "teleport"), the report fee,
// and the letters loaded at login.
#include <cstdint>
#include <functional>
#include <string>

class Player;

namespace Whispers {

// The longest whisper, in UTF-16 units (the chat input's limit).
constexpr size_t kMaxLength = 700;

// What the chat client does with a whisper the map server cannot deliver
// itself (the chat-server route); unset, the client only logs it.
struct Hooks {
    std::function<void(Player& local, const std::string& to, const std::string& msg)> SendPMThroughChat;
    static Hooks& Current();
};

void CmdSendWhisper(Player& p, std::string msg, std::string whom, std::string to);
// Runs on the receiver; whom names the sender.
void SendWhisperFromServer(Player& receiver, const std::string& msg, const std::string& whom);
void CmdChangeWhisperAllow(Player& p, bool allow);
// A conversation or player report costs more than this much gold: the fee is asked first
// (CmdReportAPM, answered TargetReportaPM or TargetReportaPMNotSuccess); the report that
// follows is taken only once the web API took it.
inline constexpr int64_t kReportFee = 100000;
void CmdReportAPM(Player& p);

// Server: reads this character's letters once per login and sends them.
void GetLetters(Player& p);

// Client bodies.
void TargetPMCameClient(Player& p, std::string msg, std::string whom);
void TargetCanSendAPMClient(Player& p, std::string msg, std::string to);
void TargetSyncLettersClient(Player& p, std::string lettersString);
void TargetReportaPMClient(Player& p);
void TargetReportaPMNotSuccessClient(Player& p);

}  // namespace Whispers
