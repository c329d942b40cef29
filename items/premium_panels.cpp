/*
 * Builds the client's windows for paid content and turns their clicks into server commands or web
 * requests. The coin mall draws its offer from the player's PlayerMallState and sends category and
 * item indexes, while PUS fills its list, ranks and balance from text replies split at "|" and
 * "/". Web replies arrive later, so their callbacks hold a Handle and do nothing once the
 * component is gone. Checks made before sending spare the player a pointless request and show a
 * popup; they don't replace the checks in the server commands. LocalCommands opens a panel for a
 * used item and remembers the player for the button pressed afterwards.
 */
#include "items/premium_panels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "foundation/dil.h"
#include "foundation/panels.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/text_replace.h"
#include "foundation/utils.h"
#include "items/drag_routing.h"
#include "items/inventory.h"
#include "items/premium.h"
#include "net/fast_sync.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

// One set of hooks for the whole process, returned by reference so that callers can assign to it.
MallWebHooks& MallWebHooks::Current() {
    static MallWebHooks h;
    return h;
}
void MallWebHooks::ResetForTests() { Current() = MallWebHooks{}; }

namespace {

void Popup(const std::string& key) {
    if (auto& f = PlayerClientHooks::Current().ShowPopup) f(key);
}

// With no Post set, nothing is sent and done is never called, so no caller may depend on an answer
// arriving.
void Web(const std::string& path, WebForm form, std::function<void(bool, const std::string&)> done) {
    if (auto& f = MallWebHooks::Current().Post) f(path, std::move(form), std::move(done));
}

// A UTF-8 byte order mark in front of a reply would become part of its first field and make a
// number unreadable for Int32.
std::string WithoutBom(std::string t) {
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);
    return t;
}

// Keeps empty parts and always returns at least one: "a||b" gives "a", "" and "b", and an empty
// text gives a single empty part.
std::vector<std::string> SplitAt(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// The whole text must be a number that fits: "12" gives 12, while "", "12 ", "+5" and values
// beyond 32 bits give nothing.
std::optional<int32_t> Int32(const std::string& t) {
    int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
// Puts the RectTransform first and the extra components after it, and creates the object directly
// under the parent.
SceneObject& Node(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, json extra = json::array()) {
    json comps = json::array({Rect(pos, size)});
    for (auto& c : extra) comps.push_back(c);
    return Scene::CreateFromJson({{"name", name}, {"components", comps}}, &parent);
}
// Captions take no raycasts, so a text lying on a button doesn't catch the click meant for the
// button.
UIText& TextNode(Transform& parent, const std::string& name, Vector2 pos = {}, Vector2 size = {200, 30}) {
    return *Node(parent, name, pos, size, json::array({{{"type", "Text"}, {"text", ""}, {"raycastTarget", false}}})).GetComponent<UIText>();
}

}  // namespace

namespace PremiumClient {

// Types 0 and 1 lead to the premium command and 3 to the chest command. Owning the box is checked
// first, so a player without one hears that and not that premium is already running.
void CrackPremiumItem(Player& local, int32_t itemType) {
    static const char* const boxes[] = {"kc_GoldPremium", "kc_silverPremium", "kc_pathosGlove", "kc_HalvexGlobeCracable"};
    if (itemType < 0 || itemType > 3 || Inventory::InventorySearch(local, boxes[itemType]) < 0)
        return Popup("<color=#ff0000> dont_have_pre_item </color>");
    if (itemType == 0 || itemType == 1) {
        if (local.PremiumType != 0) return Popup("<color=#ff0000> already_have_pre </color>");
        ItemCommands::Send(local, "CmdCrackPremiumItem", itemType);
    } else if (itemType == 3) {
        ItemCommands::Send(local, "CmdCrackHalvexGlobeChest");
    }
}

void CrackOldJeweleryCoupon(Player& local) {
    if (!local.onlyOwnerSync) return;
    const auto& bag = local.onlyOwnerSync->inventory;
    // Looks through the same page in the same order as the server command, so both settle on the
    // same first coupon as long as the bags agree.
    for (size_t i = 0; i < bag.size() && i < static_cast<size_t>(Inventory::kMainPage); ++i) {
        if (bag[i].amount <= 0 || bag[i].item.name().find("crackable_old_taki_") == std::string::npos) continue;
        if (!local.InventoryCanAdd(Item(bag[i].item.data()), 1)) return Popup("<color=#ff0000> dont_have_space_in_bag </color>");
        return ItemCommands::Send(local, "CmdCrackOldJeweleryCoupon");
    }
    Popup("<color=#ff0000> dont_have_coupon </color>");
}

}  // namespace PremiumClient

UIItemMall& UIItemMall::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "UIItemMall", {}, {1000, 700});
    auto& m = root.AddComponent<UIItemMall>();
    m.panel = &Node(root.transform(), "panel", {}, {1000, 700});
    Transform& t = m.panel->transform();
    m.categoryContent = &Node(t, "categoryContent", {-400, 0}, {180, 600});
    m.itemContent = &Node(t, "itemContent", {0, 0}, {560, 600});
    m.nameText = &TextNode(t, "nameText", {380, 280});
    m.levelText = &TextNode(t, "levelText", {380, 240});
    m.currencyAmountText = &TextNode(t, "currencyAmountText", {380, 200});
    auto button = [](Transform& parent, const std::string& name, Vector2 pos, const std::string& caption) {
        SceneObject& o = Node(parent, name, pos, {160, 44}, json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
        TextNode(o.transform(), "Text", {}, {160, 44}).SetText(caption);
        return o.GetComponent<Button>();
    };
    m.buyButton = button(t, "buyButton", {380, 120}, Dil::Get("buy"));
    // The listener may hold a plain reference: the button sits below the object that carries the
    // mall and goes away with it.
    m.buyButton->onClick.AddListener([&m] { m.OpenBuyPage(); });
    m.couponInput = Node(t, "couponInput", {380, 40}, {200, 44}, json::array({{{"type", "Image"}}, {{"type", "InputField"}}}))
                        .GetComponent<InputField>();
    m.couponButton = button(t, "couponButton", {380, -20}, Dil::Get("ok"));
    m.couponButton->onClick.AddListener([&m] { m.EnterCoupon(); });
    // Starts hidden, and Update does nothing while it is, so the lists are first built in a frame
    // in which the panel is shown.
    m.panel->SetActive(false);
    return m;
}

// Throws away all buttons and rows and builds them again for the current category. The vectors are
// cleared at once because they would otherwise keep pointers to destroyed components.
void UIItemMall::Rebuild(Player& p) {
    for (Button* b : categoryButtons) Scene::Destroy(b->sceneObject());
    for (UIItemMallSlot* s : slots) Scene::Destroy(s->sceneObject());
    categoryButtons.clear();
    slots.clear();
    const auto& cats = PlayerMallState::Of(p).itemMallCategories;
    Handle<UIItemMall> self(this);
    for (size_t i = 0; i < cats.size(); ++i) {
        // Buttons run downwards in steps of 56: y is 270, 214, 158 and so on.
        SceneObject& o = Node(categoryContent->transform(), "category" + std::to_string(i),
                              {0, 270.0f - 56.0f * static_cast<float>(i)}, {170, 48},
                              json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
        TextNode(o.transform(), "Text", {}, {170, 48}).SetText(cats[i].category);
        Button* b = o.GetComponent<Button>();
        b->onClick.AddListener([self, i] {
            if (UIItemMall* m = self.Get()) m->SelectCategory(static_cast<int32_t>(i));
        });
        categoryButtons.push_back(b);
    }
    // An offer that has become shorter can leave the selection outside it; the first category is
    // then taken.
    if (currentCategory < 0 || currentCategory >= static_cast<int32_t>(cats.size())) currentCategory = 0;
    if (!cats.empty()) {
        const auto& items = cats[static_cast<size_t>(currentCategory)].items;
        for (size_t k = 0; k < items.size(); ++k) {
            const ScriptableItem& found = ScriptableItem::GetItem(items[k]);
            // An unknown name still gets a row, without picture or price, so that k stays equal to
            // the item index the server expects.
            const ScriptableItem* def = found.name == items[k] ? &found : nullptr;
            SceneObject& row = Node(itemContent->transform(), "item" + std::to_string(k),
                                    {0, 270.0f - 64.0f * static_cast<float>(k)}, {540, 60});
            auto& slot = row.AddComponent<UIItemMallSlot>();
            slot.image = Node(row.transform(), "image", {-240, 0}, {56, 56}, json::array({{{"type", "Image"}, {"raycastTarget", false}}}))
                             .GetComponent<Image>();
            slot.nameText = &TextNode(row.transform(), "nameText", {-80, 0});
            slot.priceText = &TextNode(row.transform(), "priceText", {100, 0}, {120, 30});
            SceneObject& unlock = Node(row.transform(), "unlockButton", {220, 0}, {100, 48},
                                       json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
            slot.unlockButton = unlock.GetComponent<Button>();
            if (def) {
                slot.image->SetSprite(def->image);
                slot.nameText->SetText(def->name);
                slot.price = Item(*def).itemMallPrice();
                slot.priceText->SetText(std::to_string(slot.price));
            }
            slot.unlockButton->onClick.AddListener([self, k] {
                if (UIItemMall* m = self.Get()) m->Unlock(static_cast<int32_t>(k));
            });
            slots.push_back(&slot);
        }
    }
    // Records what was built; Update compares against these two values to decide on the next
    // rebuild.
    shownCategory_ = currentCategory;
    shownCount_ = cats.size();
}

void UIItemMall::Update() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p || !panel->activeSelf()) return;
    const auto& cats = PlayerMallState::Of(*p).itemMallCategories;
    if (shownCategory_ != currentCategory || shownCount_ != cats.size()) Rebuild(*p);
    for (size_t i = 0; i < categoryButtons.size(); ++i)
        categoryButtons[i]->SetInteractable(static_cast<int32_t>(i) != currentCategory);
    const int64_t coins = p->onlyOwnerSync ? p->onlyOwnerSync->mallCoins.Get() : 0;
    // Buyable only for a living player, with a real price and enough coins: at 80 coins a price of
    // 80 is open and 81 is not. Set every frame, so the buttons follow the balance.
    for (UIItemMallSlot* s : slots) s->unlockButton->SetInteractable(p->health() > 0 && s->price > 0 && coins >= s->price);
    nameText->SetText(p->entityName());
    levelText->SetText("Lv. " + std::to_string(p->level.Get()));
    currencyAmountText->SetText(std::to_string(coins));
    // Follows the same time that the server's coupon command tests, so the field opens again when
    // an entry would be accepted.
    const bool couponOpen = Time::time() >= p->nextRiskyActionTime.Get();
    couponInput->SetInteractable(couponOpen);
    couponButton->SetInteractable(couponOpen);
}

// Only notes the choice. The rebuild waits for the next Update, so a category button isn't
// destroyed in the middle of its own click.
void UIItemMall::SelectCategory(int32_t index) { currentCategory = index; }

void UIItemMall::Unlock(int32_t itemIndex) {
    // Sends positions, not names, so client and server must hold the same offer in the same order.
    if (Player* p = Utils::ClientLocalPlayer()) ItemCommands::Send(*p, "CmdUnlockItem", currentCategory, itemIndex);
}

void UIItemMall::EnterCoupon() {
    const std::string text = couponInput->text();
    // An empty text counts as blank too, since all_of is true for an empty range.
    const bool blank = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    if (Player* p = Utils::ClientLocalPlayer(); p && !blank) ItemCommands::Send(*p, "CmdEnterCoupon", text);
    // Cleared in either case, so a second click can't send the same code again.
    couponInput->SetText("");
}

void UIItemMall::OpenBuyPage() {
    if (!buyUrl.empty()) Services::DeviceService().OpenUrl(buyUrl);
}

void PremiumGosterge::Update() {
    // Counts frames, so the display is refreshed about every 51st one. While no player is known
    // the counter isn't reset, and the lookup repeats each frame until it succeeds.
    if (++sayac <= 50) return;
    if (!player) {
        player = Utils::ClientLocalPlayer();
        return;
    }
    sayac = 0;
    if (player->PremiumType == 0) return;
    if (premium) premium->SetActive(true);
    if (premiumTexT) premiumTexT->SetText(Dil::Get(player->PremiumType == 1 ? "GOLD_PREMIUM" : "SILVER_PREMIUM"));
    // "(gun)" in the translated text is the placeholder for the remaining days.
    if (expire) expire->SetText(ReplaceAll(Dil::Get("premium_expire"), "(gun)", std::to_string(player->PremiumExpire)));
}

void UpdateCashText::Update() {
    if (Time::time() <= lastTime) return;
    // Set before the request goes out, so a slow or failed answer doesn't lead to a new request in
    // every frame.
    lastTime = Time::time() + static_cast<float>(RefreshRate);
    WebForm form;
    form.AddField("username", EncryptedPrefs::GetString("username"));
    form.AddField("apiSecret", EncryptedPrefs::GetString("apiSecret"));
    form.AddField("type", "0");
    Handle<UpdateCashText> self(this);
    Web("/pusKcCek.php", std::move(form), [self](bool ok, const std::string& reply) {
        // A failed request leaves the last shown balance standing.
        if (UpdateCashText* me = self.Get(); me && ok && me->cash) me->cash->SetText(WithoutBom(reply));
    });
}

void RentalSystem::RentalPvPPack(int32_t pack) {
    Player* p = Utils::ClientLocalPlayer();
    if (!p || !p->onlyOwnerSync) return;
    // Compares with the constant that the server charges, so both sides agree on who can pay.
    if (p->onlyOwnerSync->gold.Get() < Premium::kRentalPackPrice) return Popup("dont_have_enough_money");
    ItemCommands::Send(*p, "CmdBuyPvPRentalPack", pack);
    // Closes right after sending, without waiting to hear whether the pack was granted.
    if (window) window->SetActive(false);
}

LocalCommands& LocalCommands::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "LocalCommands", {}, {600, 400});
    auto& lc = root.AddComponent<LocalCommands>();
    // Pairs the address of each panel field with its object name, so one loop creates all four and
    // hides them.
    for (auto [field, name] : {std::pair{&lc.NationChangePanel, "NationChangePanel"}, {&lc.NameChangePanel, "NameChangePanel"},
                               {&lc.ClassChangePanel, "ClassChangePanel"}, {&lc.HalvexGlobe, "HalvexGlobe"}}) {
        *field = &Node(root.transform(), name, {}, {600, 400});
        (*field)->SetActive(false);
    }
    lc.NameChangeNewName = Node(lc.NameChangePanel->transform(), "NameChangeNewName", {}, {300, 40},
                                json::array({{{"type", "Image"}}, {{"type", "InputField"}}}))
                               .GetComponent<InputField>();
    lc.ClassDropDown = Node(lc.ClassChangePanel->transform(), "ClassDropDown", {}, {300, 40},
                            json::array({{{"type", "Image"}}, {{"type", "Dropdown"}}}))
                           .GetComponent<Dropdown>();
    // The chosen caption itself is sent by ClassChange as the class name, so these texts are data
    // for the server and must not be translated.
    lc.ClassDropDown->AddOptions(std::vector<std::string>{"Warrior", "Rogue", "Mage", "Priest"});
    return lc;
}

// Dispatches on the command text of the used item. An unknown command opens nothing, though the
// player is still remembered.
void LocalCommands::RunCommand(const std::string& command, Player* who, const std::string& itemName) {
    Player* p = who ? who : Utils::ClientLocalPlayer();
    if (!p) return;
    // Kept for the panel's confirm button, which calls NationChange, NameChange or ClassChange
    // later and without a player argument.
    player = p;
    if (command == "NationChange") {
        if (!p->guildName.Get().empty()) return Popup("exit_clan_before_use");
        NationChangePanel->SetActive(true);
    } else if (command == "NameChange") {
        NameChangePanel->SetActive(true);
    } else if (command == "ClassChange") {
        ClassChangePanel->SetActive(true);
    } else if (command == "HalvexGlobe") {
        HalvexGlobe->SetActive(true);
    } else if (command == "ClanNameChange") {
        // A set callback takes precedence. Otherwise the panel is requested only if a
        // LateLoadPanels component is found, so Instance() isn't called without one.
        if (ShowClanNameChange) ShowClanNameChange();
        else if (!Scene::FindComponents<LateLoadPanels>(true).empty()) LateLoadPanels::Instance()->GetPanel("ClanNameChange");
    } else if (command == "MonsterSummon") {
        // The item's name goes along, because the command alone doesn't tell which summon item was
        // used.
        PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdMonsterSummonItemUsed", itemName);
    }
}

bool LocalCommands::UseItem(Player& local, const ItemSlot& slot) {
    // The amount is tested first, so an empty slot's item data is never looked at.
    const auto* def = slot.amount > 0 ? dynamic_cast<const LocalUsingItem*>(&slot.item.data()) : nullptr;
    if (!def) return false;
    RunCommand(def->CommandName, &local, slot.item.name());
    // True means that the item is of the local kind, even if RunCommand only showed a popup.
    return true;
}

void LocalCommands::NationChange() {
    if (Player* p = player ? player : Utils::ClientLocalPlayer()) ItemCommands::Send(*p, "CmdNationChange");
}

void LocalCommands::NameChange() {
    Player* p = player ? player : Utils::ClientLocalPlayer();
    if (!p) return;
    // Static, so the pattern is compiled once. Its "+" requires at least one character, which
    // refuses an empty name as well.
    static const std::regex allowed("^[a-zA-Z0-9_]+$");
    const std::string& name = NameChangeNewName->text();
    // Length is counted in UTF-16 units, so up to 21 letters, digits or underscores pass and a
    // 22nd is refused.
    if (Text::Utf16Length(name) > 21 || !std::regex_match(name, allowed)) return Popup("nickname_not_allowed>");
    ItemCommands::Send(*p, "CmdNameChange", name);
}

void LocalCommands::ClassChange() {
    Player* p = player ? player : Utils::ClientLocalPlayer();
    if (!p) return;
    for (size_t i = 0; i < p->equipment.size(); ++i)
        if (i != 23 && i != 24 && p->equipment[i].amount > 0) return Popup("must_be_no_equipment");
    ItemCommands::Send(*p, "CmdClassChange", ClassDropDown->captionText());
}

// --- the web item mall ---

void PusItem::ButtonBas() {
    if (!PUS || !PUS->dialog) return;
    PusSatinAl& d = *PUS->dialog;
    d.id = id;
    // A quantity that isn't a number becomes 0, which satinAl then refuses to order.
    d.amount = Int32(miktar).value_or(0);
    d.sceneObject().SetActive(true);
    if (d.satinAlIsim) d.satinAlIsim->SetText(isim);
    if (d.satinAlAciklama) d.satinAlAciklama->SetText(aciklama);
    if (d.satinAlMiktar) d.satinAlMiktar->SetText(miktar);
    if (d.satinAlFiyat) d.satinAlFiyat->SetText(fiyat + " MC");
    // The total repeats the record's price as it is; it isn't multiplied by the quantity.
    if (d.satinAlToplam) d.satinAlToplam->SetText(fiyat + " MC");
    if (d.satinAlIcon) d.satinAlIcon->SetSprite(Icon);
}

void PusSatinAl::satinAl() {
    if (loadingBlock) loadingBlock->SetActive(true);
    Player* p = Utils::ClientLocalPlayer();
    if (!p || p->state() == StateEnum::PAZAR || p->state() == StateEnum::TRADING) return;
    if (hata) hata->SetActive(true);
    const ScriptableItem& def = ScriptableItem::GetItem(id);
    // The name comparison catches an unknown id, for which GetItem returns its fallback
    // definition. The order goes out only if the full amount fits in the bag.
    if (def.name == id && amount > 0 && p->InventoryCanAdd(Item(def), amount)) {
        cikti->SetText("Yükleniyor.");
        buton->SetInteractable(false);
        ItemCommands::Send(*p, "CmdBuyPusItem", id);
        // Keeps the button locked for one second, so a double click doesn't order twice.
        enableAt_ = Time::time() + 1.0f;
    } else {
        cikti->SetText("Your inventory is Full!");
    }
}

void PusSatinAl::Update() {
    // A negative enableAt_ means that no order is pending.
    if (enableAt_ < 0 || Time::time() < enableAt_) return;
    enableAt_ = -1;
    buton->SetInteractable(true);
    // Announces that the request was sent, not that it succeeded: the text is shown after the
    // delay, whatever the server decided.
    cikti->SetText("Satın alım talebi gönderildi.\nYeterli bakiyeniz var ise satın alım gerçekleşecektir.");
}

PUS& PUS::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "PUS", {}, {900, 600});
    auto& pus = root.AddComponent<PUS>();
    pus.panel = &Node(root.transform(), "panel", {}, {900, 600});
    pus.KCText = &TextNode(pus.panel->transform(), "KCText", {300, 260});
    for (int i = 0; i < 5; ++i) pus.Ranks.push_back(&TextNode(pus.panel->transform(), "Rank" + std::to_string(i), {300, 200.0f - 40.0f * static_cast<float>(i)}));
    pus.ItemsParent = &Node(pus.panel->transform(), "ItemsParent", {-150, 0}, {500, 500});
    // LoadItems recognises this child by its name and spares it when it empties the list, so the
    // name must stay the same in both places.
    Node(pus.ItemsParent->transform(), "Header", {0, 230}, {500, 40});
    pus.searchBar = Node(pus.panel->transform(), "searchBar", {-150, 270}, {300, 40}, json::array({{{"type", "Image"}}, {{"type", "InputField"}}}))
                        .GetComponent<InputField>();
    // Filters on every change of the text, without a search button.
    pus.searchBar->onValueChanged.AddListener([&pus](const std::string&) { pus.Search(); });
    SceneObject& dlg = Node(pus.panel->transform(), "PusSatinAl", {200, -150}, {400, 260});
    auto& d = dlg.AddComponent<PusSatinAl>();
    d.satinAlIsim = &TextNode(dlg.transform(), "satinAlIsim", {0, 100});
    d.satinAlAciklama = &TextNode(dlg.transform(), "satinAlAciklama", {0, 70});
    d.satinAlMiktar = &TextNode(dlg.transform(), "satinAlMiktar", {0, 40});
    d.satinAlFiyat = &TextNode(dlg.transform(), "satinAlFiyat", {0, 10});
    d.satinAlToplam = &TextNode(dlg.transform(), "satinAlToplam", {0, -20});
    d.satinAlIcon = Node(dlg.transform(), "satinAlIcon", {-150, 60}, {64, 64}, json::array({{{"type", "Image"}}})).GetComponent<Image>();
    d.hata = &Node(dlg.transform(), "hata", {0, -60}, {380, 60});
    d.cikti = &TextNode(*&d.hata->transform(), "cikti", {}, {380, 60});
    d.hata->SetActive(false);
    d.loadingBlock = &Node(dlg.transform(), "loadingBlock", {}, {400, 260});
    d.loadingBlock->SetActive(false);
    d.buton = Node(dlg.transform(), "buton", {0, -110}, {160, 40}, json::array({{{"type", "Image"}}, {{"type", "Button"}}})).GetComponent<Button>();
    d.buton->onClick.AddListener([&d] { d.satinAl(); });
    dlg.SetActive(false);
    // Rows reach the dialog through this pointer, and ButtonBas does nothing without it.
    pus.dialog = &d;
    pus.panel->SetActive(false);
    return pus;
}

void PUS::Show() {
    panel->SetActive(true);
    LoadItems();
    LoadRanks();
    // The first balance request follows two seconds after opening; list and ranks are asked for at
    // once.
    nextBalance_ = Time::time() + 2.0f;
}

void PUS::Update() {
    if (nextBalance_ < 0 || Time::time() < nextBalance_) return;
    // The timer runs on while the panel is hidden; LoadBalance itself then declines to send.
    nextBalance_ = Time::time() + 2.0f;
    LoadBalance();
}

void PUS::LoadItems() {
    // Loops over a copy of the child list, because DestroyImmediate alters the original during the
    // loop.
    for (Transform* t : std::vector<Transform*>(ItemsParent->transform().children()))
        if (t->sceneObject().name() != "Header") Scene::DestroyImmediate(t->sceneObject());
    // The map points at the rows just destroyed, and Search would follow those pointers.
    ItemList.clear();
    Handle<PUS> self(this);
    Web("/pusItemsGet.php", WebForm(), [self](bool ok, const std::string& reply) {
        if (PUS* me = self.Get(); me && ok) me->TakeItems(WithoutBom(reply));
    });
}

// Builds one row per record of the form id/name key/description key/price/quantity, so
// "a/b/c/50/10" is item a, 10 pieces for 50 MC. Rows built before a short record remain.
void PUS::TakeItems(const std::string& reply) {
    float y = 190;
    for (const std::string& record : SplitAt(reply, '|')) {
        // A "|" at the end of the reply leaves an empty last part, which is skipped here.
        if (record.size() <= 1) continue;
        std::vector<std::string> f = SplitAt(record, '/');
        if (f.size() < 5) return;  // a record that does not parse ends the list here
        // The name key is unique in the list. If two requests overlap, the later reply therefore
        // adds no second copy of a row.
        if (ItemList.count(f[1])) continue;
        SceneObject& row = Node(ItemsParent->transform(), f[1], {0, y}, {480, 60}, json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
        // Moved only for rows really made, so skipped records leave no gap: y is 190, 126, 62 and
        // so on.
        y -= 64;
        auto& it = row.AddComponent<PusItem>();
        it.id = f[0];
        it.isim = Dil::Get(f[1]);
        it.aciklama = Dil::Get(f[2]);
        it.fiyat = f[3];
        it.miktar = f[4];
        it.Icon = ScriptableItem::GetItem(f[0]).image;
        it.PUS = this;
        TextNode(row.transform(), "baslik").SetText(it.isim);
        TextNode(row.transform(), "aciklama").SetText(it.aciklama);
        TextNode(row.transform(), "adet").SetText(Dil::Get("quantity") + ": " + f[4]);
        SceneObject& buy = Node(row.transform(), "Buy", {180, 0}, {100, 40});
        TextNode(buy.transform(), "fiyat").SetText(f[3] + " MC");
        Node(row.transform(), "Icon", {-200, 0}, {48, 48}, json::array({{{"type", "Image"}}})).GetComponent<Image>()->SetSprite(it.Icon);
        // The reference stays valid for the click, since the button and the PusItem are on the
        // same object.
        row.GetComponent<Button>()->onClick.AddListener([&it] { it.ButtonBas(); });
        ItemList[f[1]] = &it;
    }
}

void PUS::LoadRanks() {
    Handle<PUS> self(this);
    Web("/pusRankCek.php", WebForm(), [self](bool ok, const std::string& reply) {
        if (PUS* me = self.Get(); me && ok) me->TakeRanks(WithoutBom(reply));
    });
}

void PUS::TakeRanks(const std::string& reply) {
    std::vector<std::string> records = SplitAt(reply, '|');
    // Bounded by the labels as well as by the records, so a longer ranking is cut off at the last
    // label.
    for (size_t i = 0; i < records.size() && i < Ranks.size(); ++i) {
        if (records[i].size() <= 3) continue;
        std::vector<std::string> f = SplitAt(records[i], '/');
        // "Buyer/500" is shown as "Buyer - 500 MC". A skipped or short record leaves its label
        // unchanged.
        if (f.size() >= 2) Ranks[i]->SetText(f[0] + " - " + f[1] + " MC");
    }
}

void PUS::LoadBalance() {
    if (!panel->activeSelf()) return;
    WebForm form;
    form.AddField("username", EncryptedPrefs::GetString("username"));
    form.AddField("apiSecret", EncryptedPrefs::GetString("apiSecret"));
    Handle<PUS> self(this);
    Web("/pusKcCek.php", std::move(form), [self](bool ok, const std::string& reply) {
        if (PUS* me = self.Get(); me && ok) me->TakeBalance(WithoutBom(reply));
    });
}

// Shows the balance and reports an increase since the last one stored. With "100" stored, a reply
// of "150" logs 50; a drop to "80" logs nothing but becomes the new base.
void PUS::TakeBalance(const std::string& reply) {
    KCText->SetText(reply);
    const std::string last = Prefs::GetString("PusKredi");
    if (Prefs::GetInt("PusKrediCekildi") == 1) {
        // Most polls bring the same value; leaving here avoids writing the preferences every two
        // seconds.
        if (reply == last) return;
        auto now = Int32(reply), before = Int32(last);
        if (now && before && *now > *before) PopupManager::AddLogToFacebook("cash_loaded", int64_t{*now - *before});
    } else {
        // The very first balance only sets the base, as there is nothing to compare it with and
        // the whole sum would count as loaded.
        Prefs::SetInt("PusKrediCekildi", 1);
    }
    Prefs::SetString("PusKredi", reply);
    Prefs::Save();
}

void PUS::Search() {
    const std::string want = Lower(searchBar->text());
    // Matches the untranslated name key, not the caption on the row. An empty search text is found
    // in every key and shows all rows again.
    for (auto& [key, row] : ItemList) row->sceneObject().SetActive(Lower(key).find(want) != std::string::npos);
}

namespace PremiumPanels {
void Register() {
    // The captureless lambdas convert to plain function pointers, so name and registration fit in
    // one table. Names already known are skipped, which allows repeated calls.
    for (auto [name, reg] : {std::pair<const char*, void (*)()>{"PremiumGosterge", [] { Scene::RegisterComponent<PremiumGosterge>("PremiumGosterge"); }},
                             {"UpdateCashText", [] { Scene::RegisterComponent<UpdateCashText>("UpdateCashText"); }},
                             {"RentalSystem", [] { Scene::RegisterComponent<RentalSystem>("RentalSystem"); }},
                             {"UIItemMall", [] { Scene::RegisterComponent<UIItemMall>("UIItemMall"); }}})
        if (!Scene::IsRegistered(name)) reg();
}
}  // namespace PremiumPanels
