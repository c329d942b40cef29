// Name, class and nation changes. Each change, the scroll it uses and the character's row are
// written in one transaction, so a crash keeps both or neither; the player object follows the
// commit, and the client then reloads the character from the selection scene.
#include <regex>
#include <stdexcept>

#include "server/db/chat_revocations.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "platform/engine/text.h"
#include "server/db/database.h"
#include "social/character_return.h"
#include "social/guild.h"
#include "social/nation/nation.h"
#include "world/npcs/npc_behaviour.h"

namespace Nation {

namespace {

using C = PlayerComp;

const char* kNameScroll = "kc_nameChangeScroll";
const char* kClassScroll = "kc_ClassChangeScroll";
const char* kNationScroll = "kc_NationChangeScroll";

void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

CharacterRecord RecordOf(const Player& p) {
    auto& f = Hooks::Current().RecordOf;
    if (!f) throw std::logic_error("the nation feature has no character records");
    return f(p);
}

// The record with one item taken from a bag slot, as the bag will hold it after the commit.
void UseOne(CharacterRecord& row, int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= row.inventory.size()) throw std::out_of_range("scroll slot");
    row.inventory[static_cast<size_t>(slot)].DecreaseAmount(1);
}

void Save(const CharacterRecord& row, const Player& p) { Database::CharacterSave(row, true, p.channel, true); }

void Changed(Player& p) { CharacterReturn::SendNationChanged(p); }

// Checks 1 to 3 of both nation changes; false after the refusal was answered.
bool MayChangeNation(Player& p) {
    if (NetSide::sceneName != "rizador") {
        Popup(p, "only_in_dizedaro");
        return false;
    }
    if (!p.guildName.Get().empty()) {
        Popup(p, "cant_do_this_when_in_clan");
        return false;
    }
    if (Database::GetAccountCountInClan(p.account) > 0) {
        Popup(p, "yan_karakter_clanda");
        return false;
    }
    return true;
}

int32_t OtherNation(const Player& p) { return Database::AccountNation(p.account) == 1 ? 2 : 1; }

bool On(const char* setting) { return Database::GetGlobalSettingsString(setting).value_or("") == "1"; }

bool AtNationChangeNpc(Player& p) {
    auto* npc = dynamic_cast<NpcBehaviour*>(p.target());
    return npc && npc->isNationChange && npc->health() > 0 && ClosestDistance(p, *npc) <= p.interactionRange;
}

}  // namespace

bool IsAllowedName(const std::string& name) {
    static const std::regex rule("^[a-zA-Z0-9_]+$");
    return Text::Utf16Length(name) <= static_cast<size_t>(kMaxNameLength) && std::regex_match(name, rule);
}

void CmdNameChange(Player& p, std::string newName) {
    const int32_t slot = Inventory::InventorySearch(p, kNameScroll);
    if (slot < 0) return;
    if (Text::Utf16Length(newName) > static_cast<size_t>(kMaxNameLength)) {
        Popup(p, "max_name_lenght_21");
        return;
    }
    if (!IsAllowedName(newName)) return;
    if (Database::CharacterExists(newName)) {
        Popup(p, "name_is_already_in_use");
        return;
    }
    const std::string oldName = p.entityName();
    CharacterRecord row = RecordOf(p);
    UseOne(row, slot);
    row.name = newName;
    {
        // The unique index on the lower-case name settles two servers renaming to one name: the
        // second commit fails and changes nothing.
        sql::Transaction tx(Database::Connection());
        Save(row, p);
        Database::ExecuteNonQuery("UPDATE CHARACTER_LETTERS SET character = @new WHERE character = @old",
                                  {{"@new", newName}, {"@old", oldName}});
        tx.Commit();
    }
    Inventory::AmountDusur(p, slot);
    if (auto& leave = SocialHooks::Current().PartyLeave) leave(p);
    // The registry is keyed by name: the player is found under the new one only.
    Player::RemoveOnline(p);
    p.oldName = oldName;
    p.sceneObject().SetName(newName);
    Player::AddOnline(p);
    ChatRevocations::Tell(ChatRevocations::Kind::Name, oldName);
    if (GuildOps::InGuild(p)) Database::InsertClanUpdate(p.guild.GuildID);
    p.InsertLog(oldName, newName, "NAME CHANGE", "", "", 0);
    Changed(p);
}

void CmdClassChange(Player& p, std::string className) {
    const int32_t slot = Inventory::InventorySearch(p, kClassScroll);
    if (slot < 0) return;
    auto& classes = Hooks::Current().PlayerClasses;
    std::vector<std::string> names = classes ? classes() : std::vector<std::string>{};
    if (std::find(names.begin(), names.end(), className) == names.end()) return;
    for (size_t i = 0; i < p.equipment.size(); ++i)
        if (i != 23 && i != 24 && p.equipment[i].amount > 0) return;
    CharacterRecord row = RecordOf(p);
    UseOne(row, slot);
    row.className = className;
    Save(row, p);
    Inventory::AmountDusur(p, slot);
    p.className = className;
    Changed(p);
}

void CmdNationChange(Player& p) {
    if (!MayChangeNation(p)) return;
    const int32_t slot = Inventory::InventorySearch(p, kNationScroll);
    if (slot < 0) return;
    CharacterRecord row = RecordOf(p);
    UseOne(row, slot);
    row.zone = 0;
    {
        sql::Transaction tx(Database::Connection());
        Save(row, p);
        Database::SelectNation(p.account, OtherNation(p), p.entityName());
        tx.Commit();
    }
    Inventory::AmountDusur(p, slot);
    p.zone = 0;
    Changed(p);
}

void CmdChangeNationIfActive(Player& p) {
    if (!AtNationChangeNpc(p)) return;
    if (!On("isNationChangeActive")) {
        ChatLogOnly(p, "not_active_atm");
        return;
    }
    const bool elf = p.nation.Get() == 1;
    if (!On(elf ? "NationChangeToOrk" : "NationChangeToElf")) {
        ChatLogOnly(p, elf ? "only_for_orks" : "only_for_elfs");
        return;
    }
    ChangeNation(p);
}

void ChangeNation(Player& p) {
    if (!MayChangeNation(p)) return;
    CharacterRecord row = RecordOf(p);
    row.zone = 0;
    {
        sql::Transaction tx(Database::Connection());
        Save(row, p);
        Database::SelectNation(p.account, OtherNation(p), p.entityName());
        tx.Commit();
    }
    p.zone = 0;
    Changed(p);
}

}  // namespace Nation
