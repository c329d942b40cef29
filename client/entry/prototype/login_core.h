#pragma once
// The kingdom prototype's connection to its own server: one TCP stream of short "/"-separated
// UTF-8 messages whose first five characters are their code ("0x003"). Each message travels in a
// frame of its own (a two-byte big-endian length, then the text), so that one read is never taken
// for one message. A receive thread reassembles the frames and leaves every message in a table
// under its code until a screen takes it. The stream is plain only to a loopback address; any
// other server is reached over TLS with its certificate verified.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

namespace Prototype {

inline constexpr std::size_t kMaxMessage = 1024;

// The frame of one message; nullopt when the text is empty, longer than kMaxMessage or not
// whole UTF-8.
std::optional<std::string> Frame(const std::string& message);
// Takes every whole frame from the front of `pending` into `out`. False on a frame that breaks
// the rules (length 0 or above kMaxMessage, text that is not whole UTF-8): the stream is then
// not to be trusted and is closed.
bool Unframe(std::string& pending, std::vector<std::string>& out);
// The parts of a text split at `separator` (an empty text gives one empty part).
std::vector<std::string> Split(const std::string& text, char separator);
// A field value that may travel: not empty and free of the separators "/", "-", "," and "|".
bool PlainField(const std::string& text);
// Loopback addresses (127.0.0.0/8, ::1, "localhost") travel plain.
bool IsLoopback(const std::string& address);

}  // namespace Prototype

class LoginCore : public Component {
public:
    LoginCore() = default;
    explicit LoginCore(const nlohmann::json& settings);

    std::string serverAddress = "127.0.0.1";
    int32_t serverPort = 32211;
    // Extra trusted certificate (PEM) for a TLS server; the system's store is always trusted.
    std::string caFile;
    // TLS to a loopback server too (any other server is spoken to over TLS only).
    bool tls = false;

    void Start() override { SetupConnection(); }
    void OnApplicationQuit() override { CloseConnection(); }

    void SetupConnection();

    // Process-wide: the one connection of the prototype.
    static void DataGonder(const std::string& text);
    static void CloseConnection();
    static bool isConnected();
    // Set before a login request: the next message is its answer.
    static void SetGirisBool();
    // The message waiting under a code, removed from the table; nullopt when none waits.
    static std::optional<std::string> Take(const std::string& code);
    static bool Waiting(const std::string& code);
    static void Remove(const std::string& code);
    // The login answer (giris.donut), emptied by taking it.
    static std::string TakeDonut();
    static std::string receiveMsg();
    // Tests: the server's bytes and everything the thread left behind are forgotten.
    static void ResetForTests();
};
