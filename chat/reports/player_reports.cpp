/*
 * Checks a report command from a player, posts it to one of two web API paths and settles the fee
 * in the post's callback. A command has to pass the size checks, the in-flight set and the
 * one-time clearance kept in PlayerSocial, in that order, before its gold is looked at. The set of
 * names behind InFlight() is shared by the command, the callback and the test reset.
 */
#include "chat/reports/player_reports.h"

#include "chat/reports/rapor_sistemi.h"

#include <set>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "net/remote_calls.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/http/web_request.h"
#include "server/web_api/web_api.h"
#include "social/player_social.h"
#include "social/pm_manager.h"
#include "social/whispers.h"

namespace PlayerReports {

namespace {

// Names of reporters whose post is still unanswered. The callback takes the name out on success
// and on failure alike, so a failed post does not block the next report.
std::set<std::string>& InFlight() {
    static std::set<std::string> s;
    return s;
}

void Refuse(Player& p) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), "dont_have_enought_coins");
    PlayerCalls::Send(p, PlayerComp::Player, "TargetReportaPMNotSuccess");
}

// The limit itself still fits: with kMaxField, 64 units pass and 65 do not.
bool Fits(const std::string& text, std::size_t units) { return Text::Utf16Length(text) <= units; }

}  // namespace

void ResetForTests() { InFlight().clear(); }

void CmdSendPlayerReport(Player& p, bool reportPlayer, std::string reported, std::string message,
                         std::string serverName, std::string mapName, std::string location) {
    if (!p.onlyOwnerSync) return;
    if (reported.empty() || !Fits(reported, kMaxField) || !Fits(serverName, kMaxField) || !Fits(mapName, kMaxField) ||
        !Fits(location, kMaxField) || !Fits(message, kMaxConversation))
        return;
    const std::string reporter = p.entityName();
    // Tested before the clearance is used up, so a command arriving during a post leaves
    // reportFeeCleared as it was.
    if (InFlight().count(reporter)) return;
    // Only after the fee was asked (Player.CmdReportAPM), once per ask.
    bool& cleared = PlayerSocial::Of(p).reportFeeCleared;
    if (!cleared) return;
    cleared = false;
    // At least 1 gold must remain after paying: with a fee of 100000, a balance of 100000 is
    // refused and 100001 goes on. The clearance is already spent here, so a refused player has to
    // ask again.
    if (p.onlyOwnerSync->gold.Get() <= kFee) {
        Refuse(p);
        return;
    }
    WebForm form;
    form.AddField("reporter", reporter);
    form.AddField("reported", reported);
    if (reportPlayer) {
        form.AddField("serverName", serverName);
        form.AddField("mapName", mapName);
        form.AddField("location", location);
    } else {
        form.AddField("message", message);
    }
    form.AddField("time", Dates::Format(Dates::Now(), "dd.MM.yyyy HH:mm:ss", Dates::Zone::Local));
    InFlight().insert(reporter);
    const char* path = reportPlayer ? "/addPlayerReport.php" : "/addAPMReport.php";
    // Captures the name and not the Player, who may be gone when the answer comes; path points at
    // a string literal, so it stays valid.
    ServerWebApi::Post(path, std::move(form), [reporter, path](bool ok, const std::string&) {
        InFlight().erase(reporter);
        Player* p = Player::FindOnline(reporter);
        if (!ok) {
            // Unpaid; the reporter's panel keeps waiting and may send again.
            Log::Warning(std::string("player report of ") + reporter + " to " + path + " failed");
            return;
        }
        if (!p || !p->onlyOwnerSync) return;
        // The balance may have changed while the post ran, so it is read and tested again; this
        // keeps the subtraction from going below zero.
        int64_t gold = p->onlyOwnerSync->gold.Get();
        if (gold <= kFee) {
            Refuse(*p);
            return;
        }
        p->onlyOwnerSync->gold = gold - kFee;
        PlayerCalls::Send(*p, PlayerComp::Player, "TargetReportaPM");
    });
}

void Register() {
    RegisterReportComponents();
    ComponentCalls::Command(kCmdSendPlayerReport, "PlayerScripts",
                            +[](PlayerScripts& s, bool reportPlayer, std::string reported, std::string message,
                                std::string serverName, std::string mapName, std::string location) {
                                if (s.player)
                                    CmdSendPlayerReport(*s.player, reportPlayer, std::move(reported), std::move(message),
                                                        std::move(serverName), std::move(mapName), std::move(location));
                            });
}

}  // namespace PlayerReports
