/*
 * Binds the workshop's calls by name: commands go to the server bodies of the workshop services,
 * and their answers come back through the small client bodies here. An answer does not say which
 * window it belongs to. It finds the window through a handle in the player's WorkshopState, or for
 * the anvil by a tagged scene search, and the window's part is dropped when there is none.
 * Registration also fills two drag hooks, without which a drop cannot reach the element panel or
 * the crafting grid.
 */
#include "items/workshop/workshop_feature.h"

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "items/drag_routing.h"
#include "items/workshop/anvil.h"
#include "items/workshop/anvil_panel.h"
#include "items/workshop/break_panel.h"
#include "items/workshop/craft_panel.h"
#include "items/workshop/crafting.h"
#include "items/workshop/element_change.h"
#include "items/workshop/element_panels.h"
#include "items/workshop/item_break.h"
#include "items/workshop/item_lock.h"
#include "items/workshop/lock_panel.h"
#include "items/workshop/symbol_market.h"
#include "items/workshop/workshop_common.h"
#include "platform/engine/fault.h"
#include "platform/engine/scene.h"

namespace {

// Client bodies report their faults like the server's.
template <class F> void OnClient(Player& p, F&& f) { Fault::Guard(p.entityName(), NetSide::sceneName, std::forward<F>(f)); }

// Keeps the panel it found in a static handle, so the scene is searched again once that panel no
// longer exists. With no match the result is nullptr and the next call searches again.
MagicAnvil* AnvilPanel() {
    static Handle<MagicAnvil> kept;
    if (MagicAnvil* a = kept.Get()) return a;
    // The true takes inactive panels in as well. The loop does not stop at a match, so of several
    // tagged panels the last one is kept.
    for (MagicAnvil* a : Scene::FindComponents<MagicAnvil>(true))
        if (a->sceneObject().tag() == "MagicAnvilNpc") kept = Handle<MagicAnvil>(a);
    return kept.Get();
}

// An upgrade to level 3 arrives as (true, 3); a refused request arrives as (true, 999), so the
// flag alone does not mean that the item was upgraded.
void TargetUpgradeSonucClient(Player& p, bool gecti, int32_t kaca) {
    OnClient(p, [&] {
        if (MagicAnvil* a = AnvilPanel()) a->ArtiSonuc(gecti, kaca);
    });
}

// The two steps are independent: without the break panel the player still gets the chat line with
// the item's name.
void TargetKirildiItemClient(Player& p, std::string itemName) {
    OnClient(p, [&] {
        if (ItemKirdir* k = WorkshopState::Of(p).itemKirdir.Get()) k->itemKirildi(itemName);
        if (Chat* c = Chat::Of(p)) c->AddLogLocal(0, itemName, "");
    });
}

void TargetLockItemResponseClient(Player& p) {
    OnClient(p, [&] {
        if (LockItemUI* u = WorkshopState::Of(p).lockItemUI.Get()) u->Answered();
    });
}

void TargetLoadCraftSetsClient(Player& p, std::vector<std::string> names, std::vector<std::string> rewards) {
    OnClient(p, [&] {
        if (UICraft* u = WorkshopState::Of(p).uiCraft.Get()) u->LoadCraftSets(names, rewards);
    });
}

void TargetLoadCraftSetClient(Player& p, std::string reward, std::vector<std::string> gathered, int64_t fee) {
    OnClient(p, [&] {
        if (UICraft* u = WorkshopState::Of(p).uiCraft.Get()) u->LoadCraftSet(reward, gathered, fee);
    });
}

void TargetCraftSuccessClient(Player& p) {
    OnClient(p, [&] {
        if (UICraft* u = WorkshopState::Of(p).uiCraft.Get()) u->CraftedSuccess();
    });
}

void TargetAddElementToItemResponseClient(Player& p, bool succesfull) {
    OnClient(p, [&] {
        // On a refusal the panel keeps its chosen item and scroll.
        if (UIElementalBonusPanel* u = WorkshopState::Of(p).elementalBonusPanel.Get(); u && succesfull) u->Reset();
    });
}

void TargetResponseSymbolMarketItemsClient(Player& p, std::vector<std::string> items) {
    OnClient(p, [&] {
        if (UISymbolMarket* u = WorkshopState::Of(p).symbolMarket.Get()) u->ShowMarketItems(items);
    });
}

void TargetDisableAverdGahSymbolLoadingClient(Player& p) {
    OnClient(p, [&] {
        if (UISymbolMarket* u = WorkshopState::Of(p).symbolMarket.Get()) u->DisableLoading();
    });
}

}  // namespace

void RegisterWorkshopFeature() {
    using PlayerCalls::Client;
    using PlayerCalls::Command;
    const auto P = PlayerComp::Player;
    const auto S = PlayerComp::PlayerScripts;
    Command(P, "CmdArtiBas", &Anvil::CmdArtiBas);
    Command(P, "CmdBonusBas", &Anvil::CmdBonusBas);
    Command(P, "CmdCursedToNormalTaki", &Anvil::CmdCursedToNormalTaki);
    Command(P, "CmditemKirdir", &ItemBreak::CmditemKirdir);
    Command(P, "CmdCraft", &Crafting::CmdCraft);
    Command(P, "CmdLockItem", &ItemLock::CmdLockItem);
    Client(P, "TargetUpgradeSonuc", &TargetUpgradeSonucClient);
    Client(P, "TargetKirildiItem", &TargetKirildiItemClient);
    Client(P, "TargetLockItemResponse", &TargetLockItemResponseClient);

    Command(S, "CmdLoadCraftSets", &Crafting::CmdLoadCraftSets);
    Command(S, "CmdGetCraftSet", &Crafting::CmdGetCraftSet);
    // The component is part of the key. CmdCraft on Player takes bag slots and looks for a recipe,
    // while the same name on PlayerScripts takes the name of a craft set.
    Command(S, "CmdCraft", &Crafting::CmdCraftSet);
    Command(S, "CmdChangeElementOfItem", &ElementChange::CmdChangeElementOfItem);
    Command(S, "CmdRequestSymbolMarketItems", &SymbolMarket::CmdRequestSymbolMarketItems);
    Command(S, "CmdBuyAverdGahSymbolMarket", &SymbolMarket::CmdBuyAverdGahSymbolMarket);
    Command(S, "CmdMonsterSummonItemUsed", &SymbolMarket::CmdMonsterSummonItemUsed);
    Client(S, "TargetLoadCraftSets", &TargetLoadCraftSetsClient);
    Client(S, "TargetLoadCraftSet", &TargetLoadCraftSetClient);
    Client(S, "TargetCraftSuccess", &TargetCraftSuccessClient);
    Client(S, "TargetAddElementToItemResponse", &TargetAddElementToItemResponseClient);
    Client(S, "TargetResponseSymbolMarketItems", &TargetResponseSymbolMarketItemsClient);
    Client(S, "TargetDisableAverdGahSymbolLoading", &TargetDisableAverdGahSymbolLoadingClient);
    DragRoutingHooks::Current().OpenElementPanel = &UIElementalBonusPanel::OpenByDrop;
    // Hands out a pointer into the grid itself, so a drop changes the laid slots in place. The
    // pointer is good only while that grid lives and should be fetched anew for each drop; nullptr
    // means no grid is open.
    DragRoutingHooks::Current().CraftingIndices = [](Player&) -> std::vector<int32_t>* {
        UICrafting* grid = Scene::FindComponent<UICrafting>();  // the open grid only
        return grid ? &grid->indices : nullptr;
    };
}
