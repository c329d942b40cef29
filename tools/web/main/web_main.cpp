// game-web: the web service stand-in for development and tests (README, "The web service
// stand-in"). It serves HTTPS on its own certificate from a data folder that holds server.ini
// (the database the map servers share), web.json and the certificate.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/engine/application.h"
#include "platform/engine/command_line.h"
#include "platform/engine/log.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"
#include "tools/web/web_service.h"

namespace {

// Declares the switches with their limits, so that main can use parsed values without checking
// ranges again. The last argument of a Text switch lists the characters it accepts, and the last
// two of an Integer switch are its lowest and highest value.
CommandLine Switches() {
    CommandLine cl("game-web",
                   "The web service stand-in: the launcher, login, list and admission paths of the client and the\n"
                   "map servers' calls, over HTTPS on loopback, on the database of server.ini in the data folder.");
    cl.Text("-dataPath", "FOLDER", "data folder with server.ini, web.json and the certificate (default: working folder)")
        .Text("-address", "ADDRESS", "address to listen on (default 127.0.0.1)", "0123456789abcdefABCDEF.:")
        .Integer("-port", "PORT", "port to listen on (default 8443; 0 = any free port)", 0, 65535)
        .Text("-credit", "ACCOUNT", "add -amount to the web mall balance of the account and exit", CommandLine::kNameChars)
        .Integer("-amount", "N", "the amount for -credit", 1, 1000000000)
        .Text("-logLevel", "LEVEL", "debug, info (default), warning or error", CommandLine::kNameChars);
    return cl;
}

// Returns the process exit code: 0 when credited, 1 for an unknown account or a database failure.
int Credit(const std::string& account, std::int64_t amount) {
    try {
        Database::Open(Application::dataPath());
        sql::Transaction t(Database::Connection());
        // Without this check a misspelt name would get a balance row of its own. Nothing has been
        // written yet when it returns.
        if (Database::ExecuteScalar("SELECT count(*) FROM accounts WHERE name=@a", {{"@a", account}})->AsInt64() == 0) {
            Log::Error("no account " + account);
            return 1;
        }
        // The first credit finds no row to update and inserts one. A credit of 500 creates the
        // balance 500, and a later one of 200 makes it 700.
        if (Database::Connection().ExecuteNonQuery("UPDATE WEB_MALL_BALANCE SET balance=balance+@n WHERE account=@a",
                                                   {{"@n", amount}, {"@a", account}}) != 1)
            Database::ExecuteNonQuery("INSERT INTO WEB_MALL_BALANCE (account, balance) VALUES (@a, @n)",
                                      {{"@a", account}, {"@n", amount}});
        t.Commit();
    } catch (const std::exception& e) {
        Log::Error(std::string("balance not credited: ") + e.what());
        return 1;
    }
    Log::Info("web mall balance of " + account + " credited with " + std::to_string(amount));
    return 0;
}

}  // namespace

// Exit codes are 0 for a normal end, 1 for a failure at run time and 2 for -credit without
// -amount; a parse that ends the program supplies its own.
int main(int argc, char** argv) {
    Application::SetCommandLine(argc, argv);
    CommandLine cl = Switches();
    if (auto end = cl.ParseOrExit(Application::GetCommandLineArgs())) return *end;
    if (auto end = cl.ApplyLogLevel()) return *end;
    Log::SetContext("web");
    if (auto dir = cl.Value("-dataPath")) Application::SetDataPath(*dir);
    // An empty path has to become ".", or folder + "/server.ini" below would point at the root of
    // the file system.
    const std::string folder = Application::dataPath().empty() ? "." : Application::dataPath();
    if (auto account = cl.Value("-credit")) {
        // Tested before the dereference below, since -amount has no default. Its lower limit of 1
        // means that -credit can only add.
        if (!cl.Has("-amount")) {
            std::cerr << "game-web: -credit needs -amount\n";
            return 2;
        }
        return Credit(*account, *cl.IntValue("-amount"));
    }
    Application::InstallSignalHandlers();

    WebStandIn::Options o;
    // Made absolute, so that the service does not depend on the working folder later on.
    o.dataFolder = std::filesystem::absolute(folder);
    o.address = cl.Value("-address").value_or("127.0.0.1");
    o.port = static_cast<int>(cl.IntValue("-port").value_or(8443));
    // The database is opened and the configuration read before the service exists, so a failure
    // here ends the program with nothing listening yet.
    try {
        Database::Open(folder);
        MyProg::IniFile ini(folder + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        o.serverSecret = ini.Read("web_api_secret");
    } catch (const std::exception& e) {
        Log::Error(e.what());
        return 1;
    }
    try {
        WebStandIn::WebService service(o);
        service.Start();
        // Under the service's lock: the calls log from its threads.
        service.WithHandlers([&](WebStandIn::Handlers&) {
            // The port is asked of the service, not taken from the options: with -port 0 the real
            // number is known only after Start.
            Log::Info("web stand-in listening on https://" + o.address + ":" + std::to_string(service.port()) +
                      " (certificate " + service.certificate().certificate.string() + ")");
            return 0;
        });
        while (!Application::quitRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Stopped explicitly inside the try block, so an exception from it is logged and gives
        // exit code 1, and the last message follows a completed stop.
        service.Stop();
        Log::Info("web stand-in stopped");
    } catch (const std::exception& e) {
        Log::Error(e.what());
        return 1;
    }
    return 0;
}
