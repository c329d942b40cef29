// The tooltip's lines by where the item is shown: pack contents, the expiry line, the untradable
// note and the use button only for usable bag items.
#include "items/item_tooltip.h"

#include <nlohmann/json.hpp>

#include "entities/entity_test_fixture.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

namespace {

// Gives each test a local player and a tooltip on its own canvas. Commands land in sent_ as "name
// index" instead of going out as remote calls, so a click can be compared as text. The UI types
// are registered before Create builds its widgets from JSON.
class TooltipTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        NetSide::clientActive = true;
        RegisterUIComponents();
        p_ = &MakePlayer("Looker");
        Utils::ClientLocalPlayerHook() = [this] { return p_; };
        Transform& canvas = Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}}}}).transform();
        tip_ = &ItemTooltip::Create(canvas);
        tip_->SendCommand = [this](Player&, const std::string& cmd, int32_t i) { sent_.push_back(cmd + " " + std::to_string(i)); };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is cleared before the fixture goes away.
        Utils::ClientLocalPlayerHook() = nullptr;
        NetSide::clientActive = false;
        EntityScene::TearDown();
    }
    ItemSlot Slot(const std::string& name, int32_t amount = 1, uint8_t bound = 0, std::string expiry = "") {
        Item item(ScriptableItem::GetItem(name));
        item.cantTradable = bound;
        item.lastTime = std::move(expiry);
        return ItemSlot(item, amount);
    }
    bool UseShown() const { return tip_->UseButton->sceneObject().activeSelf(); }
    std::string Body() const { return tip_->tooltipPanelText->text(); }

    Player* p_ = nullptr;
    ItemTooltip* tip_ = nullptr;
    std::vector<std::string> sent_;
};

// The same bound potion lies in bag slot 3 and bank slot 0, so the difference in the text comes
// from kategori alone: 0 runs on to the label and the note, 4 returns after the expiry line.
TEST_F(TooltipTest, BagPotionHasTheUseButtonAndTheBoundNoteTheBankCopyNeither) {
    const std::string note = "\n<color=#ff0000>" + Dil::Get("cannot_tradeable") + "</color>";
    p_->onlyOwnerSync->inventory.Set(3, Slot("potion_health", 5, 1));
    p_->bank = {Slot("potion_health", 5, 1)};
    tip_->showMyToolTip(3, 0, nullptr, {});
    EXPECT_TRUE(UseShown());
    EXPECT_EQ(tip_->UseButtonText->text(), Dil::Get("use"));
    EXPECT_TRUE(Body().ends_with(note)) << Body();
    EXPECT_EQ(tip_->tooltipPanelHeader->text(), "<size=45><color=#dec257>" + Dil::Get("potion_health") + "</color></size>");
    // The click sends the slot shown, 3, and closes the panel.
    tip_->UseButton->onClick.Invoke();
    EXPECT_EQ(sent_, (std::vector<std::string>{"CmdUseInventoryItem 3"}));
    EXPECT_FALSE(tip_->tooltipPanel->activeSelf());

    tip_->showMyToolTip(0, 4, nullptr, {});
    EXPECT_FALSE(UseShown());
    EXPECT_FALSE(Body().ends_with(note));
    // Tradable in the bag: no note.
    p_->onlyOwnerSync->inventory.Set(3, Slot("potion_health", 5, 0));
    tip_->showMyToolTip(3, 0, nullptr, {});
    EXPECT_FALSE(Body().ends_with(note));
    // A sword in the bag is not usable there.
    p_->onlyOwnerSync->inventory.Set(4, Slot("sword_warrior"));
    // A definition that is neither pack nor potion nor one of the two named keys ends TextFor
    // before the label.
    tip_->showMyToolTip(4, 0, nullptr, {});
    EXPECT_FALSE(UseShown());
}

TEST_F(TooltipTest, PackContentsAndItsButton) {
    p_->onlyOwnerSync->inventory.Set(0, Slot("pack_starter"));
    tip_->showMyToolTip(0, 0, nullptr, {});
    EXPECT_EQ(tip_->UseButtonText->text(), Dil::Get("open_pack"));
    // All three gifts are expected with a count, the form PackLines uses when arti is not above 0.
    const std::string lines = Dil::Get("pack_contents") + "\n<size=24><color=#80FF33>" + Dil::Get("potion_health") +
                              " (x10) \n" + Dil::Get("potion_mana") + " (x10) \n" + Dil::Get("sword_warrior") +
                              " (x1) \n</color></size>";
    // Searched as a part, because the item's card comes before these lines.
    EXPECT_NE(Body().find(lines), std::string::npos) << Body();
}

// The expected header and body are those of NameCard, the text used when no builder answers; the
// "kc_" prefix brings the red title.
TEST_F(TooltipTest, NameCardsExpiryAndSplitting) {
    p_->equipment.Set(2, Slot("kc_sword_premium", 1, 0, "01.02.2027 10:00"));
    tip_->showMyToolTip(2, 1, nullptr, {});
    EXPECT_EQ(tip_->tooltipPanelHeader->text(), "<size=45><color=#ff3030>" + Dil::Get("kc_sword_premium") + "</color></size>");
    EXPECT_EQ(Body(), Dil::Get("kc_sword_premium_desc") + "\n<color=#ffff00>" + Dil::Get("expiry_date") +
                          ": (TSI)01.02.2027 10:00</color>");
    EXPECT_FALSE(UseShown());

    std::string header, body;
    ItemTooltip::Split("plain text", header, body);
    // Joined so that one check proves both parts empty.
    EXPECT_EQ(header + body, "");
    ItemTooltip::Split("head|a|b", header, body);
    EXPECT_EQ(header, "head");
    EXPECT_EQ(body, "ab");

    tip_->ShowTooltipWithItemId("scroll_upgrade");
    EXPECT_TRUE(tip_->tooltipPanel->activeSelf());
    EXPECT_EQ(Body(), Dil::Get("scroll_upgrade_desc"));
    // Unknown categories and empty or out-of-range slots show nothing.
    for (auto [slot, kategori] : {std::pair{0, 9}, std::pair{27, 0}, std::pair{-1, 0}, std::pair{1 << 30, 1}}) {
        // 9 falls into the default case; the other pairs end at the bounds or the amount check.
        // Show("") still runs, so the scroll's text from before is replaced.
        tip_->showMyToolTip(slot, kategori, nullptr, {});
        EXPECT_EQ(Body(), "");
    }
}

}  // namespace
