/*
 * Carries out the server side of paid content: a command finds what the player pays with, checks
 * that the result can be granted, and only then takes and gives. Where the database is involved,
 * the command describes the bag as it will be in an After, and Commit stores it together with the
 * SQL passed as a callback. Fields such as PremiumType and the coins follow only when Commit
 * reports success, so memory doesn't run ahead of storage. The remaining exchanges change the bag
 * in memory directly. Register binds the commands by name.
 */
#include "items/premium.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/bank_move.h"
#include "items/inventory.h"
#include "items/item_mall.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/database.h"

// Keys that are absent or of the wrong type leave the defaults in place. Items that aren't strings
// are dropped, so the item indexes used later count the kept names only.
PlayerMallState::PlayerMallState(const nlohmann::json& config) {
    if (auto w = config.find("couponWaitSeconds"); w != config.end() && w->is_number()) couponWaitSeconds = w->get<float>();
    if (auto c = config.find("itemMallCategories"); c != config.end() && c->is_array())
        for (const auto& entry : *c) {
            ItemMallCategory cat;
            cat.category = entry.value("category", std::string());
            for (const auto& item : entry.value("items", nlohmann::json::array()))
                if (item.is_string()) cat.items.push_back(item.get<std::string>());
            itemMallCategories.push_back(std::move(cat));
        }
}

// Adds the component when the player has none, so callers need no null check; such a player has an
// empty offer and the default coupon wait.
PlayerMallState& PlayerMallState::Of(Player& player) {
    if (auto* s = player.GetComponent<PlayerMallState>()) return *s;
    return player.sceneObject().AddComponent<PlayerMallState>();
}

namespace Premium {
namespace {

using namespace BankMove;

const ScriptableItem* Definition(const std::string& name) {
    const ScriptableItem& d = ScriptableItem::GetItem(name);
    return d.name == name ? &d : nullptr;  // an unknown name gives the fallback definition
}

// Takes the slot by value, so the live bag stays as it is until the commit.
ItemSlot LessOne(ItemSlot s) {
    s.DecreaseAmount(1);
    return s;
}

}  // namespace

void CmdCrackPremiumItem(Player& p, int32_t itemType) {
    static const char* const boxes[] = {"kc_GoldPremium", "kc_silverPremium", "kc_pathosGlove", "kc_Valkry"};
    if (itemType != 0 && itemType != 1) return;
    const int32_t slot = Inventory::InventorySearch(p, boxes[itemType]);
    if (slot < 0 || p.PremiumType != 0) return;
    const ItemSlot box = Owner(p)->inventory[static_cast<size_t>(slot)];
    const Dates::Time now = Dates::Now();
    int64_t days = kBoxDays;
    // A box without a date grants the full 31 days. A dated one grants the whole days it has left,
    // so 10 days before its expiry it gives 10. A date that can't be parsed refuses and keeps the
    // box.
    if (!box.item.lastTime.empty()) {
        auto expiry = Dates::ParseLocal(box.item.lastTime);
        if (!expiry) return;
        days = Dates::WholeDays(now, *expiry);
    }
    if (days < 1) return;  // an expired box grants nothing
    // Shifted by one because 0 means no premium: the gold box becomes type 1, the silver one type
    // 2.
    const int32_t type = itemType + 1;
    const std::string expire = Dates::Format(Dates::AddDays(now, days), Dates::kDay, Dates::Zone::Local);
    After a = Now(p);
    a.bagSlots = {{slot, LessOne(box)}};
    const bool stored = Commit(p, a, [&] {
        Database::SetAccountPremium(p.account, type, expire);
        // Reads the value back to learn whether an account row was really written; type 1 must
        // read "1/" followed by the date. The throw makes the commit fail, so the box isn't used
        // up for nothing.
        auto v = Database::ExecuteScalar("SELECT premiumExpire FROM accounts WHERE name=@a", {{"@a", p.account}});
        if (!v || v->IsNull() || v->AsText() != std::to_string(type) + "/" + expire)
            throw std::runtime_error("the account row of " + p.account + " is missing");
    });
    if (!stored) return;
    p.PremiumType = type;
    p.PremiumExpire = static_cast<int32_t>(days);
    PlayerCalls::Send(p, PlayerComp::Player, "TargetSetPremium", p.PremiumType, p.PremiumExpire);
}

void CmdCrackHalvexGlobeChest(Player& p) {
    const int32_t slot = Inventory::InventorySearch(p, "kc_HalvexGlobeCracable");
    const ScriptableItem* globeDef = Definition("kc_HalvexGlobe");
    if (slot < 0 || !globeDef) return;
    Item globe(*globeDef);
    globe.lastTime = Dates::FormatLocal(Dates::AddDays(Dates::Now(), kBoxDays));
    // The chest stays unless the globe fits (its own slot counts when it is the last chest).
    const bool lastChest = Owner(p)->inventory[static_cast<size_t>(slot)].amount == 1;
    if (!lastChest && !p.InventoryCanAdd(globe, 1)) return;
    // Removal comes first: with the last chest this frees the slot that the globe may need, a case
    // for which the room check above was skipped.
    Inventory::AmountDusur(p, slot);
    p.InventoryAdd(globe, 1);
}

void CmdCrackOldJeweleryCoupon(Player& p) {
    OnlyOwnerSync* o = Owner(p);
    if (!o) return;
    // Only the main page is searched, and the first coupon found decides: if its jewel is unknown
    // or doesn't fit, the command ends without trying a later one.
    for (int32_t i = 0; i < Inventory::kMainPage && i < static_cast<int32_t>(o->inventory.size()); ++i) {
        const ItemSlot& s = o->inventory[static_cast<size_t>(i)];
        const std::string name = s.amount > 0 ? s.item.name() : std::string();
        if (name.find("crackable_old_taki_") == std::string::npos) continue;
        std::string jewelName = name;
        // The jewel's name is the coupon's without the prefix: "crackable_old_taki_x" gives
        // "old_taki_x".
        jewelName.erase(jewelName.find("crackable_"), std::string("crackable_").size());
        const ScriptableItem* def = Definition(jewelName);
        if (!def) return;
        Item jewel(*def);
        jewel.IdentifyID = Utils::RandomIdenfier(7);
        if (!p.InventoryCanAdd(jewel, 1)) return;
        p.InsertLog(p.entityName(), p.entityName(), "CRACK", jewel.IdentifyID, jewelName, 0);
        Inventory::AmountDusur(p, i);
        p.InventoryAdd(jewel, 1);
        return;
    }
}

// The stored balance pays (ITEM_MALL_COINS; the character row's "coins" column holds the
// national points), in the transaction that stores the bag holding the item.
void CmdUnlockItem(Player& p, int32_t categoryIndex, int32_t itemIndex) {
    const auto& cats = PlayerMallState::Of(p).itemMallCategories;
    // The indexes come from the client, so sign and range are checked before the casts to size_t.
    if (p.health() <= 0 || categoryIndex < 0 || itemIndex < 0 || categoryIndex >= static_cast<int32_t>(cats.size()))
        return;
    const auto& items = cats[static_cast<size_t>(categoryIndex)].items;
    if (itemIndex >= static_cast<int32_t>(items.size())) return;
    const ScriptableItem* def = Definition(items[static_cast<size_t>(itemIndex)]);
    if (!def) return;
    Item item(*def);
    item.IdentifyID = Utils::RandomIdenfier(7);
    const int64_t price = item.itemMallPrice();
    if (price <= 0) return;
    if (price > p.coins) ItemMall::LoadCoins(p);  // credited since the load (another server, the operator)
    if (price > p.coins) return;
    // Works out the slots that would change without touching the bag; no result means that the
    // item doesn't fit.
    auto slots = SlotsAfterAdd(p, item, 1);
    if (!slots) return;
    After a = Now(p);
    a.bagSlots = *slots;
    bool stale = false;
    const bool ok = Commit(p, a, [&] {
        // Check and debit are one statement, so two purchases can't both spend the same coins.
        // With 50 stored and a price of 80 no row changes, n is 0, and Stale abandons the commit.
        const int64_t n = Database::Connection().ExecuteNonQuery(
            "UPDATE ITEM_MALL_COINS SET coins = coins - @price WHERE characterID=@id AND coins >= @price",
            {{"@price", price}, {"@id", p.CharacterID}});
        if (n != 1) throw Stale{};
    }, &stale);
    if (stale) ItemMall::LoadCoins(p);  // the stored balance is short: take it
    if (!ok) return;
    ItemMall::SetCoins(p, p.coins - price);
    Log::Info(p.entityName() + " unlocked " + item.name());
}

void CmdBuyPvPRentalPack(Player& p, int32_t pack) {
    static const char* const packs[] = {"warrior_pk_pack", "rogue_pk_pack", "mage_pk_pack", "priest_pk_pack"};
    OnlyOwnerSync* o = Owner(p);
    if (!o || o->gold < kRentalPackPrice) return;
    if (p.InventorySlotsFree() == 0) return Popup(p, "dont_have_space_in_bag");
    if (pack < 1 || pack > 4) return;
    const ScriptableItem* def = Definition(packs[pack - 1]);
    // The gold is taken only after the item is in the bag, so a failed add costs nothing.
    if (!def || !p.InventoryAdd(Item(*def), 1)) return;
    o->gold = o->gold - kRentalPackPrice;
    ChatLog(p, 0, def->name);
}

// The entry only goes to the engine log: one line, bounded, without control characters.
void CmdEnterCoupon(Player& p, std::string coupon) {
    if (Time::time() < p.nextRiskyActionTime.Get()) return;
    std::string clean;
    // Cut by bytes before filtering, so the logged text never exceeds 64 bytes. The cast keeps
    // bytes from 0x80 up, as UTF-8 letters use them, from counting as negative and being dropped.
    for (char c : coupon.substr(0, kCouponMaxLength))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
    Log::Info("coupon: " + clean + " => " + p.entityName() + "@" + std::to_string(Time::time()));
    // Until this time has passed, further entries are ignored without an answer.
    p.nextRiskyActionTime = Time::time() + PlayerMallState::Of(p).couponWaitSeconds;
}

void TargetSetPremium(Player& p, int32_t premiumType, int32_t remainingTime) {
    p.PremiumType = premiumType;
    p.PremiumExpire = remainingTime;
}

void Register() {
    auto command = [](const char* name, auto body) { PlayerCalls::Command(PlayerComp::Player, name, body); };
    command("CmdCrackPremiumItem", &CmdCrackPremiumItem);
    command("CmdCrackHalvexGlobeChest", &CmdCrackHalvexGlobeChest);
    command("CmdCrackOldJeweleryCoupon", &CmdCrackOldJeweleryCoupon);
    command("CmdUnlockItem", &CmdUnlockItem);
    command("CmdBuyPvPRentalPack", &CmdBuyPvPRentalPack);
    command("CmdEnterCoupon", &CmdEnterCoupon);
    command("CmdBuyPusItem", &ItemMall::CmdBuyPusItem);
    PlayerCalls::Client(PlayerComp::Player, "TargetSetPremium", &TargetSetPremium);
    // The check lets Register run again without registering the component twice.
    if (!Scene::IsRegistered("ItemMall")) Scene::RegisterComponent<PlayerMallState>("ItemMall");
}

}  // namespace Premium
