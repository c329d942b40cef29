#pragma once
// The client's settings (from "client.ini" in its data folder and its switches) and its calls to
// the game's web API: "https://" + the stored host + the path, a form POST when there are fields,
// a GET otherwise. Every call has a time-out, so a caller always gets an answer.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class UIText;

struct ClientSettings {
    // The web API host (no scheme, no trailing "/") that the splash stores as "server".
    std::string webHost;
    // The fixed second host of a few paths (the one-time code check); empty: webHost.
    std::string fixedWebHost;
    std::string apiSecret = "game-client";
    // Extra trusted certificate (PEM) of the web service; the peer is always verified.
    std::string webCaFile;
    // The map servers' configured base port; a channel's port is base + "serverPort" - 21.
    int basePort = 7770;
    double webTimeoutSeconds = 15;
    // How long a game connection may take to become ready before the disconnect panel shows.
    double connectTimeoutSeconds = 15;

    static ClientSettings& Current();
    // Reads the [client] keys of FOLDER/client.ini when the file exists; throws on a bad value.
    void ReadIni(const std::string& folder);
};

namespace ClientWeb {

using Field = std::pair<std::string, std::string>;
struct Reply {
    bool failed = false;
    std::string text;   // the body as received ("" when no connection could be made)
    std::string error;  // the failure's text
};
using Handler = std::function<void(const Reply&)>;

// "https://" + host + path, the path appended as it stands.
std::string Url(const std::string& host, const std::string& path);
// On the host of the enciphered preference "server".
void Call(Component& caller, const std::string& path, std::vector<Field> fields, Handler done);
// On the fixed web API host.
void CallFixedHost(Component& caller, const std::string& path, std::vector<Field> fields, Handler done);
// Every byte-order mark (U+FEFF) removed.
std::string Clean(const std::string& reply);
inline bool Has(const std::string& reply, const char* token) { return reply.find(token) != std::string::npos; }
std::vector<std::string> Split(const std::string& text, const std::string& separator);

}  // namespace ClientWeb

// A scene reference of a component's settings (a path below its object, else a name anywhere).
SceneObject* EntryRef(const Component& owner, const nlohmann::json& settings, const char* key);
void SetActive(SceneObject* o, bool on);
void SetText(SceneObject* o, const std::string& text);
std::string TextOf(SceneObject* o);  // the text of a UIText or an InputField
void SetInteractable(SceneObject* o, bool on);
// A shown copy of the template object as the parent's last child; nullptr without either.
SceneObject* MakeFrom(SceneObject* original, SceneObject* parent);
// Replaces the click handler of the button on the object.
void OnClick(SceneObject* o, std::function<void()> fn);
