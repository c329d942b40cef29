/*
 * Runs the name, class and nation changes against a real database and compares three places after
 * each: the player object, the stored rows and the calls sent to the client. Each scene test first
 * walks through the refusals, checking that they send no TargetNationChanged, and only then lets
 * one change succeed, so the counts of 1 at the end also prove that the earlier attempts did
 * nothing. Settings and rows are edited with plain SQL between the steps to open or close one
 * condition at a time.
 */
#include <gtest/gtest.h>

#include "social/nation/nation_test_fixture.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace Nation;

using Change = NationScene;

// The limit is inclusive: the name ending in u has 21 characters and passes, the one ending in v
// has 22 and fails. The empty name fails because the pattern wants at least one character, and the
// accented letter because only ASCII letters, digits and the underscore match.
TEST(NameRule, LengthAndCharacters) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"abcdefghijklmnopqrstu", true}, {"abcdefghijklmnopqrstuv", false}, {"A_b9", true}, {"", false},
        {"two words", false},            {"na\xc3\xafve", false},            {"x", true},    {"semi;colon", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(IsAllowedName(name), ok) << name;
}

TEST_P(Change, RenameRulesAndWhatMovesWithTheName) {
    Player& p = Stored("Oldname");
    Stored("Taken");
    // A deleted character still occupies its name, and so does a king's name in KING_SETTINGS;
    // both are tried below in another letter case.
    Database::ExecuteNonQuery("UPDATE characters_new SET deleted=1 WHERE name='Taken'");
    Database::ExecuteNonQuery("UPDATE KING_SETTINGS SET king2='Kingsname'");
    // The scroll is looked up before the name is judged, so even a good name gets no answer here.
    CmdNameChange(p, "Fresh");
    EXPECT_EQ(Calls(p, "TargetNationChanged"), 0) << "no scroll: nothing";
    Give(p, "kc_nameChangeScroll", 3);
    struct Case {
        const char* name;
        const char* popup;
    };
    // An empty popup text marks a silent refusal: a name that is short enough but breaks the
    // character rule returns without a message. Only the length and the name in use are answered.
    for (const Case& c : std::vector<Case>{{"abcdefghijklmnopqrstuv", "max_name_lenght_21"},
                                           {"bad name", ""},
                                           {"", ""},
                                           {"TAKEN", "name_is_already_in_use"},  // deleted, other case
                                           {"kingsname", "name_is_already_in_use"}}) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the popups counted below belong to this name alone.
        CallTrace::Clear();
        CmdNameChange(p, c.name);
        EXPECT_EQ(PopupsOf(p).size(), *c.popup ? 1u : 0u);
        if (*c.popup) {
            EXPECT_EQ(Popups(p, c.popup), 1);
        }
        EXPECT_EQ(p.InventoryCountWithName("kc_nameChangeScroll"), 1) << "kept on a refusal";
    }
    // A letter waiting under the old name; the rename has to move it in the same transaction, or
    // it would no longer reach its owner.
    Database::ExecuteNonQuery(
        "INSERT INTO CHARACTER_LETTERS (itemID, amount, sender, sentDate, character) VALUES ('x', 1, 'GM', '', 'Oldname')");
    CmdNameChange(p, "Newname_21");
    EXPECT_EQ(Calls(p, "TargetNationChanged"), 1);
    EXPECT_EQ(p.entityName(), "Newname_21");
    EXPECT_EQ(p.oldName, "Oldname");
    EXPECT_EQ(Player::FindOnline("Newname_21"), &p);
    // The registry is keyed by name, so the old key must be gone and not merely joined by the new
    // one.
    EXPECT_EQ(Player::FindOnline("Oldname"), nullptr);
    EXPECT_EQ(p.InventoryCountWithName("kc_nameChangeScroll"), 0);
    EXPECT_EQ(Text("SELECT name FROM characters_new WHERE id=@id", {{"@id", p.CharacterID}}), "Newname_21");
    EXPECT_EQ(Text("SELECT inventory FROM characters_new WHERE id=@id", {{"@id", p.CharacterID}}).find("IT0000003"),
              std::string::npos)
        << "the scroll left the stored bag with the rename";
    EXPECT_EQ(Text("SELECT character FROM CHARACTER_LETTERS"), "Newname_21");
    EXPECT_EQ(std::count(logs_.begin(), logs_.end(), "NAME CHANGE Oldname>Newname_21 / 0"), 1);
    // Two servers past the check at once: the index refuses the second row of one name.
    EXPECT_ANY_THROW(Database::ExecuteNonQuery(
        "INSERT INTO characters_new (name, account, class) VALUES ('NEWNAME_21', 'x', 'Warrior')"));
}

// Three silent refusals come first: no scroll, then a class that is not in the list, then a sword
// worn in slot 0. Slots 23 and 24 are skipped by the worn-item check, which is why the bag in 23
// does not block the last attempt.
TEST_P(Change, ClassChangeNeedsAScrollAClassAndNoWornItems) {
    Player& p = Stored("Shifter");
    CmdClassChange(p, "Mage");
    Give(p, "kc_ClassChangeScroll");
    CmdClassChange(p, "Dragon");
    Item sword(ScriptableItem::GetItem("sword_warrior"));
    p.equipment.Set(0, ItemSlot(sword, 1));
    CmdClassChange(p, "Mage");
    EXPECT_EQ(Calls(p, "TargetNationChanged"), 0);
    EXPECT_EQ(p.className, "Warrior");
    p.equipment.Set(0, ItemSlot());
    p.equipment.Set(23, ItemSlot(Item(ScriptableItem::GetItem("bag_inventory")), 1));  // bag slots may be worn
    CmdClassChange(p, "Mage");
    EXPECT_EQ(Calls(p, "TargetNationChanged"), 1);
    EXPECT_EQ(p.className, "Mage");
    EXPECT_EQ(Text("SELECT class FROM characters_new WHERE name='Shifter'"), "Mage");
    EXPECT_EQ(p.InventoryCountWithName("kc_ClassChangeScroll"), 0);
}

TEST_P(Change, NationChangesByScrollAndAtTheNpc) {
    Player& p = Stored("Wanderer", 1, 0, "wander");
    // Nation 0 means none chosen yet. The other nation is 2 only for an account on 1, so this
    // account goes to 1.
    Database::ExecuteNonQuery("UPDATE accounts SET nation=0 WHERE name='wander'");
    Give(p, "kc_NationChangeScroll");
    NetSide::sceneName = "cz";
    CmdNationChange(p);
    EXPECT_EQ(Popups(p, "only_in_dizedaro"), 1);
    NetSide::sceneName = "rizador";
    Player& alt = Stored("Alt", 1, 0, "wander");
    // The player's own guild name is still empty here, so the refusal can only come from the count
    // over the whole account.
    Database::ExecuteNonQuery("UPDATE characters_new SET clan='Wolves' WHERE name='Alt'");
    CmdNationChange(p);
    EXPECT_EQ(Popups(p, "yan_karakter_clanda"), 1) << "another character of the account is in a clan";
    Database::ExecuteNonQuery("UPDATE characters_new SET clan='' WHERE name='Alt'");
    p.guildName = "Wolves";
    CmdNationChange(p);
    EXPECT_EQ(Popups(p, "cant_do_this_when_in_clan"), 1);
    p.guildName = "";
    // None of the three refusals used up the scroll.
    EXPECT_EQ(p.InventoryCountWithName("kc_NationChangeScroll"), 1);
    CmdNationChange(p);
    EXPECT_EQ(Calls(p, "TargetNationChanged"), 1);
    EXPECT_EQ(Scalar("SELECT nation FROM accounts WHERE name='wander'"), 1) << "from none to 1";
    EXPECT_EQ(p.InventoryCountWithName("kc_NationChangeScroll"), 0);
    EXPECT_EQ(Scalar("SELECT zone FROM characters_new WHERE name='Wanderer'"), 0);
    (void)alt;

    // The free change, at the NPC only, in the directions the settings open.
    SceneObject& n = SceneObject::Create("[Nation] Envoy");
    n.transform().SetPosition({1, 0, 0});
    n.AddComponent<NetworkIdentity>();
    n.AddComponent<FastSync>();
    auto* npc = &n.AddComponent<NpcBehaviour>(nlohmann::json{{"isNationChange", true}});
    npc->OnStartServer();
    FrameLoop::Step(0.02);
    Player& elf = Stored("Elfie", 1, 0, "elfacc");
    Player& ork = Stored("Orkie", 2, 0, "orkacc");
    // No target is set yet, so the NPC check fails before any setting is read.
    CmdChangeNationIfActive(elf);
    EXPECT_TRUE(hooks_.empty()) << "away from the NPC nothing is answered";
    elf.SetTarget(npc);
    ork.SetTarget(npc);
    Database::ExecuteNonQuery("UPDATE GLOBAL_SETTINGS SET value='0' WHERE setting='isNationChangeActive'");
    CmdChangeNationIfActive(elf);
    Database::ExecuteNonQuery("UPDATE GLOBAL_SETTINGS SET value='1' WHERE setting='isNationChangeActive'");
    // Closes only the way from nation 1 to 2. The elf is told the change is for orks, while the
    // ork goes the other way and is let through without a scroll.
    Database::ExecuteNonQuery("UPDATE GLOBAL_SETTINGS SET value='0' WHERE setting='NationChangeToOrk'");
    CmdChangeNationIfActive(elf);
    CmdChangeNationIfActive(ork);
    EXPECT_EQ(hooks_, (std::vector<std::string>{"Elfie only not_active_atm", "Elfie only only_for_orks"}));
    EXPECT_EQ(Calls(ork, "TargetNationChanged"), 1);
    // Both accounts end on 1: the ork's moved there from 2, the elf's never left.
    EXPECT_EQ(Scalar("SELECT nation FROM accounts WHERE name='orkacc'"), 1);
    EXPECT_EQ(Scalar("SELECT nation FROM accounts WHERE name='elfacc'"), 1);
}

// Each scene test runs once per database driver; the plain name rule test needs no database and
// runs once.
INSTANTIATE_TEST_SUITE_P(Drivers, Change, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL),
                         DialectName);

}  // namespace
