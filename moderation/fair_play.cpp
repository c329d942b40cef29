/*
 * Measures the pace of client reports on the server, bans a player whose client sends the item-add
 * command, and lets a jailed character out in return for four symbols. The client side sends the
 * reports, and the server keeps the running window and the flag count on the Player itself, so
 * each CmdControlTime call picks up where the last one stopped. Release from jail is split:
 * CmdExitFromJail checks and takes the symbols at once, then starts the ExitFromJail routine for
 * the part that has to wait. RegisterFairPlay binds the command names to these bodies.
 */
#include "moderation/fair_play.h"

#include <vector>

#include "chat/chat.h"
#include "chat/chat_wire.h"
#include "entities/entity_types.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_scripts_client.h"
#include "foundation/quest.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "moderation/moderation_feature.h"
#include "net/fast_sync.h"
#include "net/network_client.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/database.h"
#include "world/quests/player_quests.h"
#include "world/travel/travel.h"

namespace FairPlay {

namespace {

void RestartWindow(Player& p, float now) {
    p.gelenCount = 1;
    p.ilkGelmeZamani = now;
}

// N reports span N - 1 intervals, so at least two reports must be counted; a count of one would
// divide by zero.
float Mean(const Player& p, float now) { return (now - p.ilkGelmeZamani) / (p.gelenCount - 1); }

}  // namespace

void CmdControlTime(Player& p) {
    const float now = Time::time();
    // Zero stands for a window that has not begun, so the first report sets its start.
    if (p.ilkGelmeZamani == 0) p.ilkGelmeZamani = now;
    p.gelenCount += 1;
    if (p.gelenCount > 5) {
        // Six reports 4.5 s apart span 22.5 s over five intervals; the mean of 4.5 is below 4.6
        // and raises a flag. At 5 s apart nothing is raised.
        if (Mean(p, now) < kFastMean) {
            if (++p.SpeedHackLog >= kFlagsBeforeNotice) {
                p.SpeedHackLog = 0;
                ChatWire::ToClient(p, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage",
                                   std::string("SpeedHack Detected!"));
                Database::InsertLog(p.entityName(), p.entityName(), "SPEEDHACK", "", "", 0);
            }
        }
        // Fast or not, the current report becomes the first of the next window, so five more
        // reports bring the next verdict.
        RestartWindow(p, now);
    }
    // A long honest window is restarted so that old reports cannot hide a later burst.
    if (p.gelenCount > 30) {
        float mean = Mean(p, now);
        if (mean > kReportPeriod - 0.1f && mean < kReportPeriod + 0.1f) RestartWindow(p, now);
    }
}

void CmdItemAdd(Player& p) {
    // No client sends this in play; the item is never added.
    StateEnum s = p.state();
    if (s == StateEnum::PAZAR || s == StateEnum::TRADING) return;
    const std::string name = p.entityName();
    if (Chat* chat = Chat::Of(p)) {
        chat->NoticeOnlyChat("System has banned " + name);
        chat->PlayerBan(name, "2");
    }
    // Stands outside the chat block, so the account is banned even when there is no chat object.
    Database::BanPlayer(p.account);
    Log::Warning("item-add trap: banned " + name + " (" + p.account + ")");
    Moderation::CloseConnection(p);
}

void CmdBanPlayer(Player& p, const std::string& days) {
    // The self-ban request of an expired captcha: accepted and ignored (no timed ban store).
    if (Chat* chat = Chat::Of(p)) chat->PlayerBan(p.account, days);
}

namespace {
const char* const kSymbols[] = {"gorev_JailSymbol1", "gorev_JailSymbol2", "gorev_JailSymbol3", "gorev_JailSymbol4"};

void Popup(Player& p, const char* key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}
}  // namespace

void CmdExitFromJail(Player& p) {
    if (!Database::IsPlayerInJail(p.entityName())) return;  // only a jailed character leaves the jail
    // All four symbols are checked before one is taken, so a refused request costs the player
    // nothing.
    for (const char* s : kSymbols)
        if (p.InventoryCountWithName(s) < 1) {
            Popup(p, "finish_quests_and_get_symbols");
            return;
        }
    OnlyOwnerSync* o = p.onlyOwnerSync;
    if (!o) return;
    for (const char* s : kSymbols)
        for (size_t i = 0; i < o->inventory.size(); ++i) {
            // The slot is edited as a copy and stored through Set. The loop goes on after a match,
            // so further stacks of the same symbol are emptied too, whatever their amount.
            ItemSlot slot = o->inventory[i];
            if (slot.amount > 0 && slot.item.name() == s) {
                slot.amount = 0;
                o->inventory.Set(i, slot);
            }
        }
    Popup(p, "please_wait");
    if (p.scripts) p.scripts->StartRoutine(ExitFromJail(p));
}

// Holds a reference to the player across its waits, so the player must outlive the routine.
Routine ExitFromJail(Player& p) {
    std::vector<std::string> jailQuests;
    if (p.onlyOwnerSync)
        for (const Quest& q : p.onlyOwnerSync->quests) {
            try {
                if (q.name().find("Jail") != std::string::npos) jailQuests.push_back(q.name());
            } catch (const std::exception&) {
                // a quest without a definition is no jail quest
            }
        }
    // The names were copied out first because cancelling removes entries from the quest list,
    // which must not change while it is walked.
    for (const std::string& name : jailQuests) {
        p.StartRoutine(PlayerQuests::DeclineQuest(p, name, true));
        while (PlayerQuests::HasQuest(p, name)) co_await WaitSeconds(1);
    }
    co_await WaitSeconds(1);
    p.zone = 0;
    Database::RemovePlayerFromJail(p.entityName());
    Travel::TeleportDizedaro(p);
}

}  // namespace FairPlay

void TimeTest::Update() { zaman += Time::deltaTime(); }

void FairPlayClient::Start() {
    Repeat(FairPlay::kReportPeriod, FairPlay::kReportPeriod, [this] { ControlTime(); }, "ControlTime");
}

void FairPlayClient::ControlTime() {
    Player* p = GetComponent<Player>();
    if (!p || !p->isLocalPlayer() || p->isServer()) return;
    // A skipped report can only lengthen the mean the server computes, so an open stall raises no
    // speed flag.
    if (p->state() == StateEnum::PAZAR) return;
    PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdControlTime");
    ++reportsSent;
}

namespace {

void TargetTimeTest(Player& p, float time) {
    TimeTest* t = p.GetComponent<TimeTest>();
    if (!t) throw std::runtime_error("no TimeTest on the local player");
    // A frame-time sum of 160 against a time of 100 gives 1.6 and quits; 150 gives 1.5 and does
    // not. Zero is excluded before the division.
    if (time != 0 && t->zaman / time > 1.5f)
        if (auto& quit = PlayerClientHooks::Current().DisconnectAndQuit) quit();
}

void TargetPlayerIsInJail(Player& p) {
    if (p.scripts) p.scripts->isInJail = true;
}

}  // namespace

void RegisterFairPlay() {
    using C = PlayerComp;
    if (!Scene::IsRegistered("TimeTest")) Scene::RegisterComponent<TimeTest>("TimeTest");
    if (!Scene::IsRegistered("FairPlayClient")) Scene::RegisterComponent<FairPlayClient>("FairPlayClient");
    PlayerCalls::Command(C::Player, "CmdControlTime", &FairPlay::CmdControlTime);
    // The item is part of the command's signature but is dropped here, so its content has no
    // effect.
    PlayerCalls::Command(C::Player, "CmdItemAdd", +[](Player& p, Item) { FairPlay::CmdItemAdd(p); });
    PlayerCalls::Command(C::PlayerScripts, "CmdBanPlayer",
                         +[](Player& p, std::string days) { FairPlay::CmdBanPlayer(p, days); });
    PlayerCalls::Command(C::PlayerScripts, "CmdExitFromJail", &FairPlay::CmdExitFromJail);
    PlayerCalls::Client(C::Player, "TargetTimeTest", &TargetTimeTest);
    PlayerCalls::Client(C::PlayerScripts, "TargetPlayerIsInJail", &TargetPlayerIsInJail);
}
