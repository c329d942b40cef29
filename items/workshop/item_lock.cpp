/*
 * Switches an item's lock in two stages around a web request. CmdLockItem remembers the item and
 * posts the pass code; the callback later compares the slot with that memory, applies Switched and
 * answers the client. The lockPending flag in WorkshopState links both stages.
 */
#include "items/workshop/item_lock.h"

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "items/workshop/workshop_common.h"
#include "platform/http/web_request.h"
#include "server/web_api/web_api.h"

namespace ItemLock {
namespace {
using namespace Workshop;

std::string Trimmed(const std::string& s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    // The last position is inclusive, hence the + 1: for " yes " b is 1 and the last is 3, giving
    // length 3.
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
}  // namespace

uint8_t Switched(const Item& item) {
    // The definition is asked first, so an untradable item keeps its value even if that is 0 or 2.
    if (!item.tradable()) return item.cantTradable;
    if (item.cantTradable == 2) return 0;
    if (item.cantTradable == 0) return 2;
    return item.cantTradable;
}

bool Confirmed(const std::string& reply) { return Trimmed(ServerWebApi::StripBom(reply)) == "yes"; }

void CmdLockItem(Player& p, int32_t slot, std::string passcode) {
    if (!Filled(p, slot) || passcode.empty()) return;
    WorkshopState& st = WorkshopState::Of(p);
    if (st.lockPending) return;  // one check at a time per player
    const Item asked = SlotAt(p, slot)->item;
    st.lockPending = true;
    WebForm form;
    form.AddField("username", p.account);
    form.AddField("passcode", passcode);
    // The player may be gone when the reply arrives; the handle then yields null and the callback
    // stops.
    Handle<Player> who(p);
    ServerWebApi::Post("/lockItemPasscode.php", std::move(form), [who, slot, asked](bool ok, const std::string& reply) {
        Player* pl = who.Get();
        if (!pl) return;
        // Cleared before the reply is judged, so a refusal or a failed request does not block the
        // next attempt.
        WorkshopState::Of(*pl).lockPending = false;
        if (!ok || !Confirmed(reply)) return;
        const ItemSlot* now = SlotAt(*pl, slot);
        // The item may have moved while the check was out: only the same instance switches.
        if (!now || now->amount <= 0 || now->item.hash != asked.hash || now->item.IdentifyID != asked.IdentifyID ||
            now->item.cantTradable != asked.cantTradable)
            return;
        ItemSlot s = *now;
        s.item.cantTradable = Switched(s.item);
        // The slot is written only on a real change, but the response goes out either way.
        if (s.item.cantTradable != now->item.cantTradable) SetSlot(*pl, slot, s);
        CallTrace::Record(pl->entityName(), "TargetLockItemResponse()");
        PlayerCalls::Send(*pl, PlayerComp::Player, "TargetLockItemResponse");
    });
}

}  // namespace ItemLock
