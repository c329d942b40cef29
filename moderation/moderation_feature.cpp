// Moderation's one registration: the rank grants and every GM and sheriff command word.
#include "moderation/moderation_feature.h"

#include <algorithm>
#include <stdexcept>

#include "chat/chat.h"
#include "chat/chat_hooks.h"
#include "chat/chat_wire.h"
#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/extensions.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_mall.h"
#include "moderation/detectors.h"
#include "moderation/fair_play.h"
#include "moderation/gm_commands.h"
#include "moderation/gm_effect_spawn.h"
#include "moderation/verification.h"
#include "net/fast_sync.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "platform/engine/application.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/prefs/prefs.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"
#include "server/db/shared_bus.h"
#include "social/whispers.h"
#include "world/spawning/spawning.h"
#include "world/travel/travel.h"

ModerationSettings& ModerationSettings::Current() {
    static ModerationSettings s;
    if (!s.loaded) {
        // Set before the file is read, so a failed read is not tried again on each call. Whatever
        // was not read keeps its default until the process restarts.
        s.loaded = true;
        try {
            MyProg::IniFile ini(Application::dataPath() + "/server.ini");
            s.adminAccount = ini.Read("admin_account");
            s.adminCharacter = ini.Read("admin_character");
        } catch (const std::exception& e) {
            Log::Warning(std::string("administrator setting not read: ") + e.what());
        }
    }
    return s;
}

void ModerationSettings::ResetForTests() {
    Current() = ModerationSettings{};
    Current().loaded = true;
}

namespace Moderation {

// With either setting empty nobody is the administrator, so a server without these entries in
// server.ini hands out no ranks through Grant.
bool IsAdministrator(const Player& p) {
    const ModerationSettings& s = ModerationSettings::Current();
    // A rename could take the name alone: the account must match too.
    return !s.adminCharacter.empty() && !s.adminAccount.empty() && p.entityName() == s.adminCharacter &&
           p.account == s.adminAccount;
}

namespace {
// Serves both rank commands. It does nothing, without a reply, when the sender is not the
// administrator or the named player is not online here. The level is assigned whatever it was
// before, so making a game master a sheriff lowers 2 to 1.
void Grant(Player& sender, const std::string& name, uint8_t level) {
    if (!IsAdministrator(sender)) return;
    if (Player* p = Player::FindOnline(name)) p->GM = level;
}
}  // namespace

void CmdMakeGM(Player& sender, std::string playerName) { Grant(sender, playerName, 2); }
void CmdMakeSheriff(Player& sender, std::string playerName) { Grant(sender, playerName, 1); }

void CloseConnection(Player& p) {
    if (NetworkConnectionToClient* c = p.connectionToClient())
        c->Disconnect();
    else
        Log::Warning(p.entityName() + " has no connection to close");
}

// Packs the end day of a mute into one integer, day first, then month, then year. A day below 10
// loses its leading zero, which leaves seven digits instead of eight. Because the day leads, a
// larger number is not a later day: these values must be unpacked before they are compared.
int32_t MuteUntil(int32_t days) {
    return std::stoi(Dates::Format(Dates::AddDays(Dates::Now(), days), "ddMMyyyy", Dates::Zone::Local));
}

}  // namespace Moderation

namespace {

using Ctx = GmContext;
constexpr CommandLine GM = CommandLine::GM;
constexpr CommandLine SHR = CommandLine::Sheriff;

// Used by openOX alone. The words that call WriteBus spell out their own scene lists, so a new map
// has to be added there as well.
const char* const kMaps[] = {"cz", "rizador", "zerararo", "emc", "vuvoda"};

std::string RemoveAll(std::string text, const std::string& what) {
    // The search starts again from the front after each cut, so a match formed by the cut goes
    // too: taking "abc" out of "aabcbc" leaves first "abc", then nothing. The searched text must
    // not be empty, since an empty one is found at 0 forever and the loop would not end.
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
    return text;
}

// Keys other map servers read go through the shared bus, whichever store it uses.
void WriteBus(std::initializer_list<const char*> scenes, const std::string& suffix, const std::string& value) {
    // The key is the scene name followed by the suffix: "cz" and "_notice" give "cz_notice". Each
    // scene has its own key, so one command makes one write per scene.
    for (const char* s : scenes) SharedBus::Current().Write(std::string(s) + suffix, value);
}

void Audit(const Ctx& c, const std::string& receiver, const std::string& itemId, const std::string& itemName) {
    Database::InsertLog(c.gm.entityName(), receiver, "GM", itemId, itemName, 0);
}

// Collects the players into a separate vector, without null entries. Words such as
// disconnectallonly close connections while they loop, and this way they do not walk the online
// list itself while doing so.
std::vector<Player*> OnlineHere() {
    std::vector<Player*> out;
    for (Player* p : Player::onlinePlayersList())
        if (p) out.push_back(p);
    return out;
}

// The GM-mode flags; the component applies speed and invincibility within 51 frames. An object
// without the component (a sheriff's flag changes nothing anyway) keeps only the damage flag.
void SetGMMode(Player& p, bool on) {
    if (GMEffectSpawn* fx = GMEffectSpawn::Of(p)) fx->GMMode = on;
    p.GMModeEffect = on;
}

// Builds the item for giveitem and senditem. The count has two meanings: for an upgradable item it
// becomes arti and the amount is 1, for any other item it is the amount. A count of 7 thus gives
// one sword with arti 7, or 7 potions. The amount goes back through the reference, because the
// Item itself does not carry it.
Item MakeItem(const std::string& name, int32_t count, int32_t& amount) {
    Item item(ScriptableItem::GetItem(Extensions::GetStableHashCode(name)));
    if (item.data().IsUpgradable) {
        item.arti = count;
        amount = 1;
    } else {
        amount = count;
    }
    item.IdentifyID = Utils::RandomIdenfier(7);
    return item;
}

// Returns a reference so that callers need no null check. Without a target it throws, and the
// fault guard around the body ends the command.
Entity& TargetOf(const Ctx& c) {
    Entity* t = c.gm.target();
    if (!t) throw std::runtime_error("no target");
    return *t;
}

// Finds an entity by walking the whole scene and comparing the id as text. "007" therefore does
// not match id 7, and a word that is no number simply finds nothing. Entities without a network
// identity are passed over.
Entity* EntityById(const std::string& id) {
    for (Entity* e : Scene::FindComponents<Entity>(false))
        if (NetworkIdentity* ni = e->netIdentity(); ni && std::to_string(ni->netId()) == id) return e;
    return nullptr;
}

void RegisterVisibility() {
    GmCommands::Add(GM, "showeffect", [](Ctx&) {});
    // One body serves both lines. Only "+" shows the sender; any other word hides it, and a
    // missing word is a fault that changes nothing.
    auto showplayer = [](Ctx& c) {
        if (c.Word(1) == "+")
            c.gm.Show();
        else
            c.gm.Hide();
    };
    auto gmmode = [](Ctx& c) { SetGMMode(c.gm, c.Word(1) == "+"); };
    GmCommands::Add(GM, "showplayer", showplayer);
    GmCommands::Add(SHR, "showplayer", showplayer);
    GmCommands::Add(GM, "gmmode", gmmode);
    GmCommands::Add(SHR, "gmmode", gmmode);
    GmCommands::Add(GM, "targetable", [](Ctx& c) {
        if (GMEffectSpawn* fx = GMEffectSpawn::Of(c.gm)) fx->Targetable = c.Word(1) == "+";
    });
}

void RegisterMessages() {
    GmCommands::Add(GM, "notice", [](Ctx& c) {
        // The text is cut from the whole line instead of being joined from the words, so double
        // blanks in the message survive.
        const std::string text = RemoveAll(c.line, "notice ");
        for (Player* p : OnlineHere()) ChatWire::ToClient(*p, ChatWire::kTargetMsgInfo, "TargetMsgInfo", text);
    });
    GmCommands::Add(GM, "noticeAll", [](Ctx& c) {
        // Unlike notice, this sends nothing to players directly: it writes one key per scene, the
        // dungeons included.
        WriteBus({"cz", "rizador", "zerararo", "emc", "vuvoda", "dungeons"}, "_notice", RemoveAll(c.line, "noticeAll "));
    });
    GmCommands::Add(GM, "pm", [](Ctx& c) {
        const std::string text = RemoveAll(c.line, "pm ");
        for (Player* p : OnlineHere()) Whispers::SendWhisperFromServer(*p, text, "[Kaldrith]");
    });
    GmCommands::Add(GM, "pmAll", [](Ctx& c) {
        WriteBus({"cz", "rizador", "zerararo", "emc", "vuvoda", "dungeons"}, "_pm", RemoveAll(c.line, "pmAll "));
    });
}

void Kick(Ctx& c) {
    // The reference points into the context's own words, which outlive the command, so it stays
    // good after the player is gone.
    const std::string& name = c.Word(1);
    if (Player* p = Player::FindOnline(name)) {
        Moderation::CloseConnection(*p);
    } else {
        // Reached when the name is not in the online list: the tagged scene objects are searched
        // by object name instead. The loop does not stop at the first match, and each object has
        // its own try, so a failure on one does not keep the next from being closed.
        for (SceneObject* o : Scene::FindAllWithTag("Player")) {
            if (!o || o->name() != name) continue;
            try {
                if (Player* q = o->GetComponent<Player>()) Moderation::CloseConnection(*q);
            } catch (const std::exception& e) {
                Log::Warning(std::string("kick of an object skipped: ") + e.what());
            }
        }
    }
    c.Announce(" has_kicked ", name);
}

void RegisterDisconnects() {
    GmCommands::Add(GM, "kick", &Kick);
    // The ordinary disconnect saves the player and marks it offline before the object goes.
    GmCommands::Add(GM, "kickHard", [](Ctx& c) {
        // A missing name does not raise a fault here. In contrast to kick, there is no search
        // through the scene and no announcement.
        if (Player* p = Player::FindOnline(c.Has(1) ? c.words[1] : std::string())) Moderation::CloseConnection(*p);
    });
    GmCommands::Add(GM, "disconnectall", [](Ctx&) {
        WriteBus({"cz", "rizador", "zerararo", "emc", "vuvoda"}, "_disconnect", "disconnect");
    });
    GmCommands::Add(GM, "disconnectallonly", [](Ctx&) {
        // Only level 0 is disconnected; sheriffs and game masters stay on the map.
        for (Player* p : OnlineHere())
            if (p->GM.Get() == 0) Moderation::CloseConnection(*p);
    });
}

void SendCaptcha(Player& p, bool ban) {
    CallTrace::Record(p.entityName(), ban ? "TargetShowCaptchaManuel(true)" : "TargetShowCaptchaManuel(false)");
    // The call name must equal the one RegisterModerationFeature registers for the client, where
    // the flag arrives as isBan.
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetShowCaptchaManuel", ban);
}

void RegisterSanctions() {
    GmCommands::Add(GM, "sendCaptcha", [](Ctx& c) {
        // The cast is made on the address, so a monster as target gives null and a clear message
        // instead of a bad_cast.
        Player* p = dynamic_cast<Player*>(&TargetOf(c));
        if (!p) throw std::runtime_error("the target is no player");
        SendCaptcha(*p, true);
    });
    GmCommands::Add(GM, "sendCaptchaAll", [](Ctx& c) {
        // Only the word "1" sends the ban form; a missing or different word sends the plain one.
        // sendCaptcha, for a single target, sends the ban form every time.
        const bool ban = c.Has(1) && c.Word(1) == "1";
        for (Player* p : OnlineHere()) SendCaptcha(*p, ban);
    });
    GmCommands::Add(GM, "ban", [](Ctx& c) {
        const std::string name = c.Word(1);
        // The reason is required: without word 2 this line throws before anything is banned. The
        // log row is written first, so it also exists when the name turns out to be unknown.
        Audit(c, name, "Banned", c.Word(2));
        if (Player* p = Player::FindOnline(name)) {
            c.Announce(" has_banned ", name);
            // The account is read from the player before the connection is closed, because the
            // player object can go away with the connection.
            Database::BanPlayer(p->account);
            Moderation::CloseConnection(*p);
            return;
        }
        // A character that is not on this map is banned through the account stored for its name.
        // If the database has it online, another map server holds the connection, so the request
        // to drop it goes over the shared bus.
        auto account = Database::GetCharactersssAccount(name);
        if (!account) throw std::runtime_error("no character named " + name);
        c.Announce(" has_banned ", name);
        Database::BanPlayer(*account);
        if (Database::IsCharacterOnline(name)) {
            SharedBus::Current().Write("disconnectChar", name);
        }
    });
    // Takes the account name itself, not a character. It writes the ban only and closes no
    // connection.
    GmCommands::Add(GM, "banAccount", [](Ctx& c) {
        Database::BanPlayer(c.Word(1));
        c.Announce(" has_banned ", c.Word(1));
    });
    GmCommands::Add(GM, "jail", [](Ctx& c) {
        const std::string name = c.Word(1);
        Audit(c, name, "Jail", "");
        // The database entry comes first and needs nobody online. A player on this map is also
        // given zone 7 and sent there at once.
        Database::AddPlayerToJail(name);
        c.Announce(" has_sended_jail ", name);
        if (Player* p = Player::FindOnline(name)) {
            p->zone = 7;
            Travel::TargetTeleportTo(*p, 7);
        }
    });
    GmCommands::Add(GM, "mute", [](Ctx& c) {
        const std::string name = c.Word(1);
        c.Announce(" has_muted ", name);
        // The stored date is kept by every save, so the mute can end at a later load.
        int32_t value = c.words.size() >= 3 ? Moderation::MuteUntil(c.Int(2)) : 1;
        Database::MutePlayer(name, std::to_string(value));
        // The live player gets the same value as the database row, so the mute holds at once and
        // not only after the next load.
        if (Player* p = Player::FindOnline(name)) p->Muted = value;
    });
    GmCommands::Add(GM, "unmute", [](Ctx& c) {
        const std::string name = c.Word(1);
        c.Announce(" has_unmuted ", name);
        Database::MutePlayer(name, "0");
        if (Player* p = Player::FindOnline(name)) p->Muted = 0;
    });
}

void RegisterGifts() {
    GmCommands::Add(GM, "givemoney", [](Ctx& c) {
        const std::string name = c.Word(1);
        const std::string amountText = c.Word(2);
        // The log row is written before the player is looked up and the amount is parsed, so
        // refused attempts are on record as well. The amount is kept as typed for the log and the
        // message, and parsed separately for the sum.
        Audit(c, name, "Give Money", amountText);
        Player& p = c.Online(1);
        const int32_t amount = c.Int(2);
        if (!p.onlyOwnerSync) throw std::runtime_error(name + " has no gold");
        // The amount is added to the current gold, so a negative one takes gold away.
        p.onlyOwnerSync->gold = p.onlyOwnerSync->gold.Get() + amount;
        const std::string text = c.gm.entityName() + " give " + amountText + " coins to " + name + " for gift.";
        for (Player* r : OnlineHere()) ChatWire::ToClient(*r, ChatWire::kTargetMsgInfo, "TargetMsgInfo", text);
    });
    GmCommands::Add(GM, "givecoins", [](Ctx& c) {
        // A refusal is reported to the GM alone; the target's map sees no message from this word.
        if (!ItemMall::CreditCoins(c.Word(1), c.Int(2), c.gm.entityName())) c.Reply("givecoins refused " + c.Word(1));
    });
    GmCommands::Add(GM, "giveitem", [](Ctx& c) {
        const std::string name = c.Word(1);
        Audit(c, name, "Give Item", c.Word(2));
        Player& p = c.Online(1);
        int32_t amount = 0;
        Item item = MakeItem(c.Word(2), c.Int(3), amount);
        // A full bag keeps nothing: the GM is told instead of a silent loss.
        if (!p.InventoryAdd(item, amount)) c.Reply("inventory_full " + name);
    });
    GmCommands::Add(GM, "senditem", [](Ctx& c) {
        const std::string name = c.Word(1);
        Audit(c, name, "Send Item", c.Word(2));
        int32_t amount = 0;
        Item item = MakeItem(c.Word(2), c.Int(3), amount);
        // The receiver need not be online: the item is turned into its code and listed for the
        // character and account under the name "GIFT". An unknown character throws here, before
        // the listing is made.
        auto account = Database::GetAccountFromCharacterName(name);
        if (!account) throw std::runtime_error("no character named " + name);
        const std::string code = Utils::GetItemCodeFromItem(ItemSlot(item, amount));
        Database::ListAnItemOnTradingShackWithName(code, "GIFT", 0, 0, name, *account, c.gm.entityName());
    });
    GmCommands::Add(GM, "givelevel", [](Ctx& c) {
        const std::string name = c.Word(1);
        Audit(c, name, "Give Level", c.Word(2));
        Player& p = c.Online(1);
        p.level = c.Int(2);
    });
    GmCommands::Add(GM, "clearInventory", [](Ctx& c) {
        if (!c.gm.onlyOwnerSync) return;
        auto& inv = c.gm.onlyOwnerSync->inventory;
        for (size_t i = 0; i < inv.size(); ++i) {
            // The slot is copied, emptied and put back with Set instead of being changed in place.
            // Only the amount drops to 0; the slot keeps its position, and slots that are already
            // empty are not written again.
            ItemSlot slot = inv[i];
            if (slot.amount < 1) continue;
            slot.amount = 0;
            inv.Set(i, slot);
        }
    });
    GmCommands::Add(GM, "size", [](Ctx& c) {
        auto v = c.TryInt(2);
        // A number outside the 8-bit range is ignored without a reply, while one inside it is
        // pulled to the nearest allowed code: 100 becomes 3, -50 becomes -7, and 200 does nothing.
        if (!v || *v < -128 || *v > 127) return;
        // Codes past these give a vanished, mirrored or giant character.
        c.Online(1).ScaleCof = static_cast<int8_t>(std::clamp(*v, -7, 3));
    });
}

void RegisterInformation() {
    // Asks the database, so it also covers characters on other map servers. The online words below
    // count this server's players only.
    GmCommands::Add(GM, "isOnline", [](Ctx& c) { c.Reply(Database::IsCharacterOnline(c.Word(1)) ? "True" : "False"); });
    GmCommands::Add(GM, "online", [](Ctx& c) {
        c.MapNotice("Haritadaki çevrimiçi oyuncu sayısı: " + std::to_string(OnlineHere().size()));
    });
    GmCommands::Add(GM, "onlineNations", [](Ctx& c) {
        int elves = 0, orcs = 0;
        // Nation 1 counts as elf and every other value as orc, so the two numbers add up to all
        // players here.
        for (Player* p : OnlineHere()) (p->nation.Get() == 1 ? elves : orcs)++;
        c.MapNotice("Online Orc: " + std::to_string(orcs) + " - Online Elven: " + std::to_string(elves));
    });
    GmCommands::Add(GM, "onlinePlayers", [](Ctx& c) {
        std::string names;
        for (Player* p : OnlineHere()) names += (names.empty() ? "" : ",") + p->entityName();
        c.MapNotice("Online Players: " + names);
    });
    // Stale online markers (a crashed map server) are cleared; a character online here keeps its own.
    // A live server's claim is never cleared: the character plays there.
    GmCommands::Add(GM, "clearIP", [](Ctx& c) {
        const std::string name = c.Word(1);
        if (Player::FindOnline(name)) return;
        auto account = Database::GetCharactersssAccount(name);
        if (!account) throw std::runtime_error("no character named " + name);
        if (!Database::ClearStaleAccount(*account)) {
            c.Notice("Player " + name + " is online on another map server");
            return;
        }
        c.Notice("Player " + name + " setted offline");
    });
    GmCommands::Add(GM, "clearIPaccount", [](Ctx& c) {
        const std::string account = c.Word(1);
        // FindOnline takes a character name, so an account has to be searched for player by
        // player. If one of its characters is on this map, the marker is left alone and no reply
        // is sent.
        for (Player* p : OnlineHere())
            if (p->account == account) return;
        if (!Database::ClearStaleAccount(account)) {
            c.Notice("Account " + account + " is online on another map server");
            return;
        }
        c.Notice("Account " + account + " setted offline");
    });
    GmCommands::Add(GM, "getObsZone", [](Ctx& c) {
        Player& p = c.Online(1);
        PlayerCalls::Send(c.gm, PlayerComp::PlayerScripts, "TargetShowPopupMessage",
                          "Observer zone: " + std::to_string(p.ObserverZone()));
    });
}

// Brings the GM to a character in the widest step available. On this map it goes straight to the
// position. Otherwise the database supplies zone and channel: on the GM's own channel it moves to
// the zone, on another one it only changes the channel. The exact position is used only when both
// are on the same map server.
void Tpto(Ctx& c) {
    const std::string name = c.Word(1);
    if (Player* p = Player::FindOnline(name)) {
        Travel::TeleportPlayer(c.gm, p->position());
        return;
    }
    if (!Database::IsCharacterOnline(name)) {
        c.Reply("Character is not online");
        return;
    }
    const int32_t zone = Database::CharacterZone(name);
    const int32_t ch = Database::CharacterCH(name);
    // Channel 0 is refused before the comparison, so it is not taken for a match even if the GM's
    // own channel is 0.
    if (ch == 0) {
        c.Reply("cant_teleport_to_channel " + std::to_string(ch));
    } else if (ch == c.gm.channel) {  // this process's own channel, held by the GM on it
        // A zone of -1 is treated as no zone to go to.
        if (zone == -1)
            c.Reply("cant_teleport_to_zone");
        else
            Travel::TargetTeleportTo(c.gm, zone);
    } else {
        Travel::ChangePlayerCH(c.gm, ch);
    }
}

void RegisterMovement() {
    GmCommands::Add(GM, "tpto", &Tpto);
    GmCommands::Add(GM, "tpZone", [](Ctx& c) { Travel::TargetTeleportTo(c.gm, c.Int(1)); });
    GmCommands::Add(GM, "tp", [](Ctx& c) {
        // The two words are x and z, whole numbers only; the height is passed as 0.
        Travel::TeleportPlayer(c.gm, Vector3{static_cast<float>(c.Int(1)), 0, static_cast<float>(c.Int(2))});
    });
    GmCommands::Add(GM, "summon", [](Ctx& c) { Travel::Teleport(c.Online(1), c.gm.position()); });
    GmCommands::Add(GM, "chChange", [](Ctx& c) { Travel::ChangePlayerCH(c.gm, c.Int(1)); });
    GmCommands::Add(GM, "changeObsZone", [](Ctx& c) { Travel::ChangeObserverZone(c.Online(1), c.Int(2)); });
}

void RegisterMonsters() {
    // Shared by spawn and spawnBoss, and both log the action as "Spawn Boss". It runs after the
    // spawn call, so a spawn that throws leaves no row.
    auto spawnRow = [](Ctx& c) { Database::InsertLog(c.gm.entityName(), "All Players", "GM", "Spawn Boss", c.Word(1), 0); };
    GmCommands::Add(GM, "spawn", [spawnRow](Ctx& c) {
        SpawnCommands::Spawn(c.gm, c.Word(1));
        spawnRow(c);
    });
    GmCommands::Add(GM, "spawnBoss", [spawnRow](Ctx& c) {
        SpawnCommands::SpawnBoss(c.gm, c.Word(1));
        spawnRow(c);
    });
    GmCommands::Add(GM, "spawnGroup", [](Ctx& c) {
        SpawnCommands::SpawnGroup(c.gm, c.Word(1), c.Word(2), c.Int(3), c.Int(4));
    });
    GmCommands::Add(GM, "destroySpawnedGroup", [](Ctx& c) { SpawnCommands::DestroySpawnedGroup(c.Word(1)); });
    GmCommands::Add(GM, "getSpawnedMonstersName", [](Ctx& c) { c.Reply(SpawnCommands::GetSpawnedMonstersName(c.gm)); });
    GmCommands::Add(GM, "changeGroupObsZone", [](Ctx& c) { SpawnCommands::ChangeGroupObsZone(c.Word(1), c.Int(2)); });
    GmCommands::Add(GM, "startBossTimer", [](Ctx& c) { SpawnCommands::StartBossTimer(c.Int(1), c.Int(2)); });
    GmCommands::Add(GM, "stopBossTimer", [](Ctx&) { SpawnCommands::StopBossTimer(); });
    // Builds the body for both words, with the flag stored by value because the lambda outlives
    // this call. It changes the monsters present at that moment and leaves bosses as they are; one
    // that spawns later is not touched.
    auto mobs = [](bool invincible) {
        return [invincible](Ctx&) {
            for (Monster* m : Scene::FindComponents<Monster>(false))
                if (m && !m->BOSS) m->invincible = invincible;
        };
    };
    GmCommands::Add(GM, "closeMobs", mobs(true));
    GmCommands::Add(GM, "openMobs", mobs(false));
    GmCommands::Add(GM, "getSelectedEntityId", [](Ctx& c) {
        NetworkIdentity* ni = TargetOf(c).netIdentity();
        // A target without a network identity is reported as 0.
        c.Reply(std::to_string(ni ? ni->netId() : 0));
    });
    GmCommands::Add(GM, "summonSelectedEntity", [](Ctx& c) { TargetOf(c).transform().SetPosition(c.gm.position()); });
    GmCommands::Add(GM, "killSelectedEntity", [](Ctx& c) { TargetOf(c).SetHealth(0); });
    GmCommands::Add(GM, "healSelectedEntity", [](Ctx& c) {
        Entity& t = TargetOf(c);
        // Health is set to the entity's current maximum, read at the moment of the command.
        t.SetHealth(t.healthMax.Get());
    });
    // The return type is spelled out because a deduced one would drop the reference and return a
    // copy. The commands below capture byId by value: it is a local of this function, which has
    // long returned when they run.
    auto byId = [](Ctx& c) -> Entity& {
        Entity* e = EntityById(c.Word(1));
        if (!e) throw std::runtime_error("no entity " + c.Word(1));
        return *e;
    };
    GmCommands::Add(GM, "summonEntityById", [byId](Ctx& c) { byId(c).transform().SetPosition(c.gm.position()); });
    GmCommands::Add(GM, "killEntityById", [byId](Ctx& c) { byId(c).SetHealth(0); });
    GmCommands::Add(GM, "healEntityById", [byId](Ctx& c) {
        Entity& e = byId(c);
        e.SetHealth(e.healthMax.Get());
    });
    GmCommands::Add(GM, "addLog", [](Ctx& c) { Log::Info(c.Word(1)); });
}

void RegisterServerSettings() {
    // Looks up the bus on each call instead of keeping a reference from registration time.
    auto flag = [](const char* key, int32_t v) { SharedBus::Current().WriteInt(key, v); };
    GmCommands::Add(GM, "closeEnterance", [](Ctx&) {
        WriteBus({"cz", "rizador", "zerararo", "emc", "vuvoda", "event", "dungeons"}, "_closeEnterance", "closeEnterance");
    });
    GmCommands::Add(GM, "openEnterance", [](Ctx&) {
        WriteBus({"cz", "rizador", "zerararo", "emc", "vuvoda", "event", "dungeons"}, "_openEnterance", "openEnterance");
    });
    GmCommands::Add(GM, "setGlobalExp", [flag](Ctx& c) {
        // The value is word 2, but word 1 must be there too, although its content is not used:
        // "setGlobalExp x 3" writes 3. A value that is missing or no number is ignored without a
        // message. setGlobalNp works the same way.
        if (!c.Has(1)) throw std::out_of_range("command word 1 is missing");
        if (auto v = c.TryInt(2)) flag("expKatsayi", *v);
    });
    GmCommands::Add(GM, "setGlobalNp", [flag](Ctx& c) {
        if (!c.Has(1)) throw std::out_of_range("command word 1 is missing");
        if (auto v = c.TryInt(2)) flag("npKatsayi", *v);
    });
    GmCommands::Add(GM, "setPvpLimit", [](Ctx& c) { Travel::SetPvpLimit(c.Word(1) == "1" ? 1 : 0); });
    GmCommands::Add(GM, "setPvpLimitCount", [](Ctx& c) { Travel::SetPvpLimitCount(c.Int(1)); });
    // Only "1" switches the limit on; any other word writes 0.
    GmCommands::Add(GM, "setPvpBossLimit", [flag](Ctx& c) { flag("pvpBossLimit", c.Word(1) == "1" ? 1 : 0); });
    GmCommands::Add(GM, "openOnePlusOneLevelEvent", [flag](Ctx&) { flag("isOnePlusOneLevelEventActive", 1); });
    GmCommands::Add(GM, "closeOnePlusOneLevelEvent", [flag](Ctx&) { flag("isOnePlusOneLevelEventActive", 0); });
    GmCommands::Add(GM, "changeVerTime", [](Ctx& c) {
        const int32_t seconds = c.Int(1);
        Verification* v = Verification::Find();
        if (!v) throw std::runtime_error("this scene has no verification system");
        v->VerificationTime = seconds;
        c.MapNotice("The verification time was changed by the administration.");
    });
    GmCommands::Add(GM, "openOX", [](Ctx&) {
        // The notice goes to each map in kMaps before the two flags are raised. closeOX lowers the
        // same two flags but tells only rizador.
        for (const char* s : kMaps) SharedBus::Current().Write(std::string(s) + "_notice", "ox_will_be_started_in_10");
        SharedBus::Current().WriteInt("isOXOpen", 1);
        SharedBus::Current().WriteInt("OpenOXForRizador", 1);
    });
    GmCommands::Add(GM, "closeOX", [](Ctx&) {
        SharedBus::Current().Write("rizador_notice", "ox_enter_ended");
        SharedBus::Current().WriteInt("isOXOpen", 0);
        SharedBus::Current().WriteInt("OpenOXForRizador", 0);
    });
    GmCommands::Add(GM, "startLunarWar", [](Ctx&) {
        // The two flags are kept as opposites. The old state is cleared before the new one is set,
        // so a server that reads between the two writes finds both at 0 and not both at 1.
        // closeLunarWar keeps the same order, and a change here should keep it too.
        SharedBus::Current().WriteInt("isLunarClosed", 0);
        SharedBus::Current().WriteInt("isLunarOpen", 1);
    });
    GmCommands::Add(GM, "closeLunarWar", [](Ctx&) {
        SharedBus::Current().WriteInt("isLunarOpen", 0);
        SharedBus::Current().WriteInt("isLunarClosed", 1);
    });
    // Returns the body for closeGate and openGate, which differ only in the stored flag. Zone and
    // transform must both match, and each matching area is changed, with both block flags set to
    // the same value. On a map without gates the command does nothing.
    auto gate = [](bool block) {
        return [block](Ctx& c) {
            const int32_t zone = c.Int(1), transform = c.Int(2);
            TeleportGate* g = Travel::Gates();
            if (!g) return;
            for (TeleportArea& t : g->teleports)
                if (t.zoneID == zone && t.transformID == transform) t.BlockHuman = t.BlockVazez = block;
        };
    };
    GmCommands::Add(GM, "closeGate", gate(true));
    GmCommands::Add(GM, "openGate", gate(false));
    GmCommands::Add(GM, "saveall", [](Ctx&) { Chat::SaveAll(); });
    GmCommands::Add(GM, "saveExpForLevelToDB", [](Ctx&) {
        const auto& exp = EntitySettings::Current().ExpForLevel;
        // The rows are numbered by table index, starting at 0.
        for (size_t i = 0; i < exp.size(); ++i) Database::InsertExpForLevel(static_cast<int32_t>(i), exp[i]);
    });
    GmCommands::Add(GM, "getExps", [](Ctx& c) {
        const auto& exp = EntitySettings::Current().ExpForLevel;
        for (size_t i = 0; i < exp.size(); ++i) c.Reply("Level: " + std::to_string(i + 1) + std::to_string(exp[i]));
    });
    GmCommands::Add(GM, "refreshMemory", [](Ctx&) {});
    GmCommands::Add(GM, "updateAllCofientsToDB", [](Ctx&) {});
}

// Sheriffs act on players of this map only, and never on a sheriff or a game master.
Player& SheriffTarget(Ctx& c) {
    Player& p = c.Online(1);
    // The sender is a sheriff too, so a sheriff's own name is refused here as well.
    if (p.GM.Get() >= 1) throw std::runtime_error("a sheriff cannot act on " + p.entityName());
    return p;
}

void RegisterSheriff() {
    GmCommands::Add(SHR, "kick", [](Ctx& c) {
        Player& p = SheriffTarget(c);
        Moderation::CloseConnection(p);
        c.Announce(" has_kicked ", c.Word(1));
    });
    GmCommands::Add(SHR, "ban", [](Ctx& c) {
        Player& p = SheriffTarget(c);
        // The account is copied first, because the connection is closed before the ban is written
        // and the player may no longer exist by then. The name for the announcement comes from the
        // command's words and does not depend on the player.
        const std::string account = p.account;
        Moderation::CloseConnection(p);
        c.Announce(" has_banned ", c.Word(1));
        Database::BanPlayer(account);
    });
}

}  // namespace

void RegisterModerationComponents() {
    // The check lets this function be called on its own and again through
    // RegisterModerationFeature without registering the component twice.
    if (!Scene::IsRegistered("Verification")) Scene::RegisterComponent<Verification>("Verification");
}

// Sets up moderation as a whole: components, the two rank commands, the command words, the client
// call for the captcha and the chat hooks. Until the hooks at the end are set, this file has not
// connected the chat to Dispatch. A word added twice on one line keeps its last body, so the order
// of the Register calls matters if two of them ever share a word.
void RegisterModerationFeature() {
    if (!Scene::IsRegistered("GMEffectSpawn")) Scene::RegisterComponent<GMEffectSpawn>("GMEffectSpawn");
    RegisterModerationComponents();
    PlayerCalls::Command(PlayerComp::Player, "CmdMakeGM", &Moderation::CmdMakeGM);
    PlayerCalls::Command(PlayerComp::Player, "CmdMakeSheriff", &Moderation::CmdMakeSheriff);
    RegisterVisibility();
    RegisterMessages();
    RegisterDisconnects();
    RegisterSanctions();
    RegisterGifts();
    RegisterInformation();
    RegisterMovement();
    RegisterMonsters();
    RegisterServerSettings();
    RegisterSheriff();
    RegisterGmDataWords();
    RegisterFairPlay();
    RegisterDetectorComponents();
    // The plus turns the lambda into a plain function pointer, so it cannot capture anything. This
    // is the receiving side of SendCaptcha; without a detector in the scene the call has no
    // effect.
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetShowCaptchaManuel", +[](Player&, bool isBan) {
        if (MacroDetector* d = MacroDetector::Find()) d->ShowCaptchaManuel(isBan);
    });
    ChatHooks& h = ChatHooks::Current();
    // The result of Dispatch is dropped here and in the sheriff hook, so an unknown word or a
    // level that does not fit gives the sender no answer from this code.
    h.GmCommand = [](Chat& c, const std::string& m) { GmCommands::Dispatch(CommandLine::GM, c, m); };
    h.SheriffCommand = [](Chat& c, const std::string& m) { GmCommands::Dispatch(CommandLine::Sheriff, c, m); };
    h.DestroyGMEffect = &GMEffectSpawn::DestroyGMEffect;
}
