// The Arena of Glory and the Averd-Gah ranking: each nation's national-point ranking is paid
// by the event's gift rows, place by place.
#include <exception>
#include <functional>
#include <stdexcept>

#include "entities/player.h"
#include "events/event_gifts.h"
#include "events/event_settings.h"
#include "events/rankings.h"
#include "foundation/item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/log.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"

namespace {

constexpr const char* kArena = "GLORY_ARENA";
constexpr std::int32_t kArenaClassCount = 4;  // the start kits: warrior, rogue, priest, mage

// For every row, each place it names: the nation-2 player first, then the nation-1 player,
// each only when online here. A row whose rank or gift cannot be read is skipped alone.
void ServeRankedGifts(EventSettings& m, const std::vector<EventGift>& rows,
                      const std::function<void(Player&, const EventGift&)>& serve) {
    const auto vazez = m.kills.PKPlayerNPCountVazez.Ranked();
    const auto human = m.kills.PKPlayerNPCountHuman.Ranked();
    const std::size_t longest = std::max(vazez.size(), human.size());
    for (const EventGift& row : rows) {
        auto places = Rankings::RankPlaces(row.rank, longest);
        if (!places) {
            Log::Error("gift row \"" + row.gift + "\" has the rank \"" + row.rank + "\"; skipped");
            continue;
        }
        for (std::size_t place : *places)
            for (const auto* list : {&vazez, &human}) {
                if (place >= list->size()) continue;
                Player* p = Player::FindOnline((*list)[place].first);
                if (!p) continue;
                try {
                    serve(*p, row);
                } catch (const std::exception& e) {
                    Log::Error("gift \"" + row.gift + "\" to " + p->entityName() + ": " + e.what());
                }
            }
    }
}

void DisconnectPlayers() {
    auto& d = EventHooks::Current().Disconnect;
    if (!d) return;
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList())) {
        if (!p || p->GM.Get() != 0) continue;
        try {
            d(*p);
        } catch (const std::exception& e) {
            Log::Warning(std::string("disconnect: ") + e.what());
        }
    }
}

}  // namespace

void EventSettings::StartArenaofGlory() {
    DisconnectPlayers();
    ResetPlayerCounts();
    sql::Transaction tx(Database::Connection());
    Database::ResetEventEntering(kArena);
    Database::SetEventActive(kArena, 1);
    tx.Commit();
}

void EventSettings::FinishArenaofGlory() {
    const std::vector<EventGift> rows = Database::GetEventGifts(kArena);
    {
        // The rows and the end of the arena together: a second server, or a restart after a
        // kill, finds the arena over and pays nothing again.
        sql::Transaction tx(Database::Connection());
        const std::int64_t ended = Database::Connection().ExecuteNonQuery(
            "UPDATE EVENT_STATUS SET isActive = 0 WHERE event = @event AND isActive = 1", {{"@event", std::string(kArena)}});
        if (ended > 0) {
            ServeRankedGifts(*this, rows, [](Player& p, const EventGift& row) {
                ItemSlot slot = Utils::GetItemFromItemCode(row.gift);
                if (slot.amount <= 0) throw std::invalid_argument("no item code");  // this gift alone is skipped
                EventGifts::ListGiftRow(Utils::GetItemCodeFromItem(slot), p.entityName(), p.account, "Arena of Glory");
            });
            Database::ResetEventEntering(kArena);
            tx.Commit();
        } else {
            Log::Warning("the Arena of Glory was not running; nothing paid");
        }
    }
    DisconnectPlayers();
    ResetPlayerCounts();
}

void EventSettings::AverdGahRankEvent() {
    ServeRankedGifts(*this, Database::GetEventGifts("AverdGahRank"), [](Player& p, const EventGift& row) {
        Item item(ScriptableItem::GetItem(row.gift));
        EventGifts::Give(p, item, row.amount, "Averd-Gah ranking");
    });
    ResetPlayerCounts();
}

void GloryArenaSelectClass(Player& p, std::int32_t sinif) {
    if (Database::GetEventIsActive("GLORY_ARENA") != 1) {
        ChatLogOnly(p, "arena_glory_not_active");
        return;
    }
    if (sinif < 0 || sinif >= kArenaClassCount) return;
    const std::string name = p.entityName();
    bool registered = false;
    {
        // A new pick replaces the player's earlier one.
        sql::Transaction tx(Database::Connection());
        for (int i = 0; i < 16; ++i) {
            std::vector<sql::Value> row = Database::GetEventEntering(name, "GLORY_ARENA");
            if (row.size() < 4) break;
            Database::DeleteEventEntering(row[3].AsInt32());
        }
        registered = Database::SetEventEntering(name, "GLORY_ARENA", sinif, "");
        tx.Commit();
    }
    if (registered)
        if (auto& t = EventHooks::Current().TeleportTo) t(p, 1);
}
