/*
 * Turns an item into rich text and shows it in a panel with a header, a body and a use button.
 * showMyToolTip picks a slot by kategori, TextFor composes the text, and Show splits it and opens
 * the panel. A usable bag item also leaves its slot number in UseButtonIndex, which UseItemButton
 * reads on the click to choose the command. Create has to build the widgets first, because the
 * show calls write straight into them.
 */
#include "items/item_tooltip.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

namespace {

ItemManager* Builder() {
    SceneObject* o = Scene::FindWithTag("ItemManager");
    return o ? o->GetComponent<ItemManager>() : nullptr;
}

// Fallback card in the "header|body" form that Split expects. "kc_" anywhere in the name turns the
// title red.
std::string NameCard(const std::string& name) {
    const char* colour = name.find("kc_") != std::string::npos ? "<size=45><color=#ff3030>" : "<size=45><color=#dec257>";
    return colour + Dil::Get(name) + "</color></size>|" + Dil::Get(name + "_desc");
}

// Empty without an ItemManager in the scene or without the player's owner data; the callers then
// fall back to a name card or the item's own text. The builder receives arti raised by one, so 0
// goes in as 1.
std::optional<std::string> Build(const Player& p, const Item& item) {
    ItemManager* m = Builder();
    if (!m || !p.onlyOwnerSync) return std::nullopt;
    const OnlyOwnerSync& o = *p.onlyOwnerSync;
    const ScriptableItem& d = item.data();
    return m->GetItemToolTip(d.ItemID, item.arti + 1, o.str.Get(), o.dex.Get(), o.intt.Get(), o.mp.Get(), d.ItemClass, d,
                             item);
}

std::string PackLines(const PackItem& pack) {
    std::string t;
    if (pack.IsLevelPack) {
        if (pack.itemName.find("First ") != std::string::npos) {
            t += Dil::GetParcali("<color=#FFFF33><size=35> next_pack_level : Level 10");
        } else {
            // The level is what remains once the fixed suffix is gone: "20th Level Gift Pack"
            // leaves "20" and the line names level 30. A rest that does not parse counts as 0 and
            // gives level 10.
            std::string n = pack.itemName;
            const std::string cut = "th Level Gift Pack";
            if (auto at = n.find(cut); at != std::string::npos) n.erase(at, cut.size());
            int32_t level = 0;
            try {
                level = Numbers::ParseInt(n);
            } catch (...) {
                level = 0;
            }
            t += Dil::GetParcali("<color=#FFFF33><size=35> next_pack_level : Level ") + std::to_string(level + 10);
        }
        t += "</size></color> \n";
    }
    t += Dil::Get("pack_contents") + "\n<size=24><color=#80FF33>";
    for (const PackItemGift& g : pack.PacketContents) {
        if (!g.item) continue;
        t += Dil::Get(g.item->name);
        // arti wins over amount: a gift with arti 2 prints (+3) and its amount is left out.
        if (g.arti > 0) t += " (+" + std::to_string(g.arti + 1) + ") \n";
        else if (g.amount > 0) t += " (x" + std::to_string(g.amount) + ") \n";
    }
    return t + "</color></size>";
}

json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}

}  // namespace

// usable can come out true only for kategori 0, and useLabel is written only then, so callers must
// check usable before they read the label. The expiry line is added before the kategori check and
// so appears wherever an item has one.
std::string ItemTooltip::TextFor(const Player& local, const ItemSlot& slot, int32_t kategori, bool& usable,
                                 std::string& useLabel) {
    usable = false;
    const Item& item = slot.item;
    std::optional<std::string> built = Build(local, item);
    std::string text = built ? *built : (kategori == 5 ? item.ToolTip() : NameCard(item.name()));
    if (!item.lastTime.empty())
        text += "\n<color=#ffff00>" + Dil::Get("expiry_date") + ": (TSI)" + item.lastTime + "</color>";
    if (kategori != 0) return text;
    const ScriptableItem& d = item.data();
    const auto* pack = dynamic_cast<const PackItem*>(&d);
    usable = pack || dynamic_cast<const PotionItem*>(&d) || d.name == "gorev_CursedValleyKey" ||
             d.name == "gorev_lotteryTicketSeal";
    if (!usable) return text;
    if (pack) {
        text += PackLines(*pack);
        useLabel = Dil::Get("open_pack");
    } else {
        useLabel = Dil::Get("use");
    }
    if (item.cantTradable != 0 || !item.tradable() || !item.sellable())
        text += "\n<color=#ff0000>" + Dil::Get("cannot_tradeable") + "</color>";
    return text;
}

// Cuts at the first bar and drops later ones: "head|a|b" gives "head" and "ab". Text without a bar
// leaves both parts empty, which is how Show("") blanks the panel. The outputs are cleared before
// text is read, so neither may be the string passed as text.
void ItemTooltip::Split(const std::string& text, std::string& header, std::string& body) {
    header.clear();
    body.clear();
    const auto bar = text.find('|');
    if (bar == std::string::npos) return;
    header = text.substr(0, bar);
    for (char c : text.substr(bar + 1))
        if (c != '|') body += c;
}

ItemTooltip& ItemTooltip::Create(Transform& canvas) {
    SceneObject& root = Scene::CreateFromJson({{"name", "ItemTooltip"}, {"components", json::array({Rect({}, {10, 10})})}}, &canvas);
    auto& t = root.AddComponent<ItemTooltip>();
    t.koruyucu = &Scene::CreateFromJson({{"name", "koruyucu"}, {"components", json::array({Rect({}, {1920, 1080}), {{"type", "Image"}}})}}, &root.transform());
    t.tooltipPanel = &Scene::CreateFromJson({{"name", "tooltipPanel"}, {"components", json::array({Rect({}, {500, 600})})}}, &root.transform());
    auto text = [&](const char* name, Vector2 pos) {
        return Scene::CreateFromJson({{"name", name}, {"components", json::array({Rect(pos, {480, 300}), {{"type", "Text"}, {"text", ""}}})}},
                                     &t.tooltipPanel->transform())
            .GetComponent<UIText>();
    };
    t.tooltipPanelHeader = text("header", {0, 250});
    t.tooltipPanelText = text("body", {0, 0});
    SceneObject& use = Scene::CreateFromJson(
        {{"name", "UseButton"},
         {"components", json::array({Rect({0, -270}, {200, 50}), {{"type", "Image"}}, {{"type", "Button"}}})},
         {"children", json::array({{{"name", "Text"}, {"components", json::array({Rect({}, {200, 50}), {{"type", "Text"}, {"text", ""}, {"raycastTarget", false}}})}}})}},
        &t.tooltipPanel->transform());
    t.UseButton = use.GetComponent<Button>();
    t.UseButtonText = use.transform().children().front()->sceneObject().GetComponent<UIText>();
    t.UseButton->onClick.AddListener([&t] { t.UseItemButton(); });
    t.koruyucu->SetActive(false);
    t.tooltipPanel->SetActive(false);
    return t;
}

void ItemTooltip::showMyToolTip(int32_t itemSlot, int32_t kategori, SceneObject*, const ItemSlot& itemSlotItem) {
    Player* p = Utils::ClientLocalPlayer();
    koruyucu->SetActive(true);
    if (kategori != 0) UseButton->sceneObject().SetActive(false);
    std::optional<ItemSlot> slot;
    // Generic because the bag is a SyncList and the bank on display a vector. Returns a copy, or
    // nothing for an index outside the list.
    auto at = [&](const auto& list) -> std::optional<ItemSlot> {
        if (itemSlot < 0 || static_cast<size_t>(itemSlot) >= list.size()) return std::nullopt;
        return list[static_cast<size_t>(itemSlot)];
    };
    if (p) {
        switch (kategori) {
            case 0:
            case 2: if (p->onlyOwnerSync) slot = at(p->onlyOwnerSync->inventory); break;
            case 1: slot = at(p->equipment); break;
            case 3: slot = itemSlotItem; break;
            case 4: slot = at(bankOnDisplay ? *bankOnDisplay : p->bank); break;
            case 5:
                if (auto* other = dynamic_cast<Player*>(p->target())) slot = at(other->equipment);
                break;
            default: break;
        }
    }
    // Emptiness goes by amount, since a used-up slot can still hold its item. This return also
    // covers a missing local player: slot is filled only inside the check on p, so p can be
    // dereferenced below.
    if (!slot || slot->amount <= 0) {
        Show("");
        return;
    }
    bool usable = false;
    std::string label;
    const std::string text = TextFor(*p, *slot, kategori, usable, label);
    if (kategori == 0) {
        UseButton->sceneObject().SetActive(usable);
        if (usable) {
            UseButtonIndex = itemSlot;
            UseButtonText->SetText(label);
        }
    }
    Show(text);
}

// Works from a definition alone, so there is no slot to use and the button is hidden. The name
// card steps in without a local player, without builder text, or when the builder answers with the
// word "Null".
void ItemTooltip::ShowTooltipWithItemId(const std::string& itemName) {
    Player* p = Utils::ClientLocalPlayer();
    UseButton->sceneObject().SetActive(false);
    koruyucu->SetActive(true);
    std::optional<std::string> built;
    if (p) built = Build(*p, Item(ScriptableItem::GetItem(itemName)));
    Show(!built || *built == "Null" ? NameCard(itemName) : *built);
}

// The slot is read again at the click, so the command follows what the bag holds then, not what
// was shown. An index outside the bag sends nothing, yet the panel closes.
void ItemTooltip::UseItemButton() {
    Player* p = Utils::ClientLocalPlayer();
    if (p && p->onlyOwnerSync && UseButtonIndex >= 0 &&
        UseButtonIndex < static_cast<int32_t>(p->onlyOwnerSync->inventory.size())) {
        const std::string name = p->onlyOwnerSync->inventory[static_cast<size_t>(UseButtonIndex)].item.name();
        const char* cmd = name == "gorev_CursedValleyKey"     ? "CmdTeleportCursedValley"
                          : name == "gorev_lotteryTicketSeal" ? "CmdTeleportPathOfTruth"
                                                              : "CmdUseInventoryItem";
        // SendCommand gets the index with each command, while the default route passes it only for
        // CmdUseInventoryItem and sends the two teleports without it. Going through std::string
        // compares characters, not pointers.
        if (SendCommand) SendCommand(*p, cmd, UseButtonIndex);
        else if (std::string(cmd) == "CmdUseInventoryItem") PlayerCalls::SendCommand(*p, PlayerComp::Player, cmd, UseButtonIndex);
        else PlayerCalls::SendCommand(*p, PlayerComp::Player, cmd);
    }
    tooltipPanel->SetActive(false);
    koruyucu->SetActive(false);
}

void ItemTooltip::Show(const std::string& text) {
    std::string header, body;
    Split(text, header, body);
    tooltipPanelHeader->SetText(header);
    tooltipPanelText->SetText(body);
    tooltipPanel->SetActive(true);
}

void UIGetItemTooltip::OnPointerClick(PointerEventData&) {
    if (ITEMID.empty()) return;
    // The lookup runs only while the handle resolves to nothing; with several tooltips in the
    // scene the first found is used.
    if (!tooltip.Get()) {
        auto all = Scene::FindComponents<ItemTooltip>(true);
        if (all.empty()) return;
        tooltip = Handle<ItemTooltip>(*all.front());
    }
    tooltip.Get()->ShowTooltipWithItemId(ITEMID);
}
