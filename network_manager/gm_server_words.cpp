// GM words that act on this map server itself: its entrance, realms, settings and load tests.
#include "network_manager/gm_server_words.h"

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "moderation/gm_commands.h"
#include "network_manager/network_manager_mmo.h"
#include "network_manager/player_records.h"
#include "server/db/database.h"

namespace {
constexpr CommandLine GM = CommandLine::GM;
// The start and stop words must use the same name, since Cancel finds the timer by it.
constexpr const char* kBenchmarkTimer = "StartBenchmarkTest";
}  // namespace

void RegisterServerGmWords(NetworkManagerMMO& m) {
    // The words keep this pointer after the function returns, so the manager must outlive them.
    NetworkManagerMMO* mm = &m;
    GmCommands::Add(GM, "closeEnteranceOnly", [mm](GmContext&) { mm->CloseEnterance(); });
    GmCommands::Add(GM, "openEnteranceOnly", [mm](GmContext&) { mm->OpenEnterance(); });
    GmCommands::Add(GM, "closeRealm", [mm](GmContext& c) { mm->CloseRealm(c.Int(1)); });
    GmCommands::Add(GM, "openRealm", [mm](GmContext& c) { mm->CreateRealm(c.Int(1)); });
    // Only "+" turns it on; "-", another word or no word at all turns it off.
    GmCommands::Add(GM, "enterForRealm", [mm](GmContext& c) { mm->EnterForRealm = c.Has(1) && c.Word(1) == "+"; });
    GmCommands::Add(GM, "resetRealms", [mm](GmContext&) { mm->ResetRealms(); });
    GmCommands::Add(GM, "refreshCofis", [mm](GmContext&) { mm->RefreshSettings(); });
    GmCommands::Add(GM, "benchmarkTest", [mm](GmContext& c) { mm->BenchmarkTest(c.Int(1)); });
    GmCommands::Add(GM, "benchmarkTestInvoke", [mm](GmContext& c) {
        const int32_t count = c.Int(1);
        const float seconds = c.Float(2);
        // Written as a negated test so that NaN is refused along with zero and negative intervals.
        if (!(seconds > 0) || !c.gm.scripts) return;
        // The timer lives on the scripts of the GM who typed the word, so stopBenchmark has to
        // come from that same player.
        c.gm.scripts->Repeat(seconds, seconds, [mm, count] { mm->BenchmarkTest(count); }, kBenchmarkTimer);
    });
    GmCommands::Add(GM, "stopBenchmark", [](GmContext& c) {
        if (c.gm.scripts) c.gm.scripts->Cancel(kBenchmarkTimer);
    });
    GmCommands::Add(GM, "saveBenchmark", [](GmContext& c) {
        const int32_t count = c.Int(1);
        // Builds the record anew for each save, so the load includes the conversion; a count of
        // zero or less saves nothing.
        for (int32_t i = 0; i < count; ++i) Database::CharacterSave(PlayerRecords::FromPlayer(c.gm), true, 0, true);
    });
}
