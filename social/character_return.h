#pragma once
// Back to character selection after a change that the character load must pick
// up (a clan rename, a name, class or nation change). The server calls
// SendNationChanged; 0.1 s later the client disconnects from the map server and
// loads "serverSec" (girisAc), where the character is selected anew.
class Player;

namespace CharacterReturn {

constexpr float kDelaySeconds = 0.1f;
constexpr const char* kSelectionScene = "serverSec";

// Server: Player.TargetNationChanged on the player's client.
void SendNationChanged(Player& p);
// Client: disconnect and load the character selection.
void girisAc(Player& local);
// Binds the client body of Player.TargetNationChanged.
void RegisterCalls();

}  // namespace CharacterReturn
