#pragma once
// Helpers of the end-to-end tests: a working folder with its server.ini (SQLite file or a fresh
// PostgreSQL database), the real game program as a child process, and a frame pump for the
// in-process client.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/value.h"
#include "tests/support/child_exec.h"

namespace e2e {

enum class Driver { SQLite, PostgreSQL };

// A private data folder; for PostgreSQL also a private database, dropped at the end.
class WorkFolder {
public:
    explicit WorkFolder(Driver driver);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string prefsFile() const { return (path_ / "prefs.db").string(); }
    Driver driver() const { return driver_; }
    // Opens the process's Database on this folder's database (for checks from the test).
    void OpenDatabase() const;

private:
    Driver driver_;
    std::filesystem::path path_;
    std::string pgAdmin_, pgDatabase_;
};

// The game program as a child; standard error is collected.
class GameProcess {
public:
    GameProcess() = default;
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Starts GAME_BINARY with the arguments; env entries "KEY=VALUE" are added; stdinText is
    // written to its standard input, which is then closed.
    void Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               const std::string& stdinText = "");
    // The same with another program of the build (the web stand-in).
    void StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, const std::string& stdinText = "");
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit);
    // Exit status (128 + signal when killed), or -1 on time-out (then it is killed).
    int Wait(std::chrono::milliseconds limit);
    void Signal(int sig);
    bool running() const { return pid_ > 0; }
    // Everything it wrote so far (reads what is waiting first).
    const std::string& output() {
        Drain();
        return output_;
    }
    // Reads what is there without waiting.
    void Drain();

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string output_;
};

// A map server on the folder: "-doruvida -zone ZONE -ch CH -port 0"; returns the port it
// listens on, or 0 when it did not start. Waits until its channel reports open and, unless told
// otherwise, opens its entrance with the operator command.
uint16_t StartServer(GameProcess& p, const WorkFolder& folder, const std::string& zone = "rizador", int ch = 1,
                     bool openEntrance = true);
// Lines added to the folder's server.ini (settings a road needs beyond the driver's).
void AppendServerIni(const WorkFolder& folder, const std::string& lines);
// The folder's admin account and character: the operator's words from "boss"/"Admin".
inline void AppendAdminToServerIni(const WorkFolder& folder) {
    AppendServerIni(folder, "admin_account=boss\nadmin_character=Admin\n");
}
// The web API a map server of the folder calls (a test double on 127.0.0.1), and further lines.
inline void AppendWebApiToServerIni(const WorkFolder& folder, const std::string& host, const std::string& caFile,
                                    const std::string& more = "") {
    AppendServerIni(folder, "web_api_host=" + host + "\nweb_api_ca_file=" + caFile + "\n" + more);
}
// A number read from the folder's database, opened and closed around the read; `ifNone` when
// there is no row or the value is null.
std::int64_t Scalar(const WorkFolder& folder, const std::string& sql, std::int64_t ifNone = -1);
// A write that stands for a party outside the game servers: the election that fills its candidates
// and names the kings, the operator editing settings or content by hand, letters mailed from
// outside. Each use says which party it is; a road makes every other row through the protocol.
void OutsideTheServers(const WorkFolder& folder, const std::string& sql, const sql::Params& args = {});
// Pieces of an item (by name) in a character's stored bag.
int StoredPieces(const WorkFolder& folder, const std::string& character, const std::string& item);

// The operator command; returns its exit status.
int CreateAccount(const WorkFolder& folder, const std::string& name, const std::string& password);

// Runs frames of this process (real clock) until the condition holds or the time runs out.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The in-process client's engine: components registered, an empty select scene.
void PrepareClientProcess(const std::string& sceneName = "serverSec");

std::string DriverName(Driver d);

}  // namespace e2e
