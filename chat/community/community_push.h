#pragma once
// The push relay of the community chat on the map server: the server holds the push
// service's REST key, so a client asks it to notify one user (or, a game master of level 2,
// everyone). The heading is made from the sender's chat user name, the body cut at 100 units,
// and each player is heard at most once per 2 s.
//
// server.ini [game]: "server_name" (the server part of chat user names), "push_host" (scheme
// and host of the push REST interface), "push_rest_key" (never logged), "push_app_id",
// "push_ca_file" (an extra trusted certificate of the push host).
#include <cstdint>
#include <string>

class Player;

namespace CommunityPush {

// The kinds of notification, by the row they take in the table of sent notifications.
enum class Kind : int32_t { Reply = 0, Direct = 1, Announcement = 2, FriendRequest = 3, FriendAccepted = 4 };

inline constexpr const char* kCmdCommunityPush =
    "void PlayerScripts::CmdCommunityPush(int32_t,std::string,std::string)";
inline constexpr float kGapSeconds = 2;
inline constexpr std::size_t kMaxBody = 100;

struct Settings {
    std::string serverName, pushHost, restKey, appId;
    std::string caFile;  // extra trusted certificate of the push host (tests)
    bool loaded = false;
};
// Read from server.ini on first use.
Settings& Current();

// The document the push service takes; recipient empty means everyone.
std::string Document(const std::string& appId, const std::string& heading, const std::string& body,
                     const std::string& pushId);
// The text's first `units` UTF-16 units, never splitting a character.
std::string Cut(const std::string& text, std::size_t units);

void CmdCommunityPush(Player& p, int32_t kind, std::string recipient, std::string body);

void Register();
void ResetForTests();

}  // namespace CommunityPush
