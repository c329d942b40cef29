// The map server's upload of its top players to the web API.
#include <algorithm>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "platform/engine/scene.h"
#include "server/web_api/web_api.h"
#include "social/nation/king_panels.h"

namespace {
constexpr size_t kTopPlayers = 30;
}

void OnlinePlayerSave::Start() {
    if (!NetSide::serverActive) return;
    Repeat(10, 30, [this] { Upload(); }, "OnlinePlayerSave");
}

std::string OnlinePlayerSave::ListText(std::vector<Player*> players) {
    std::stable_sort(players.begin(), players.end(),
                     [](const Player* a, const Player* b) { return a->level.Get() > b->level.Get(); });
    std::string text;
    for (size_t i = 0; i < players.size() && i < kTopPlayers; ++i)
        text += std::to_string(players[i]->level.Get()) + "/" + players[i]->entityName() + "/" +
                std::to_string(players[i]->nation.Get()) + "|";
    return text;
}

void OnlinePlayerSave::Upload() {
    std::vector<Player*> players;
    for (SceneObject* o : Scene::FindAllWithTag("Player"))
        if (Player* p = o ? o->GetComponent<Player>() : nullptr) players.push_back(p);
    WebForm form;
    form.AddField("players", ListText(std::move(players)));
    // The peer reads its secret from the form; it is the map server's own, from server.ini, and
    // it is never logged (the web client logs only the URL).
    form.AddField("apiSecret", ServerWebApi::Current().secret);
    ServerWebApi::Post("/playerList.php", std::move(form));
}
