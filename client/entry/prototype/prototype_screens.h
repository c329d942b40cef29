#pragma once
// The kingdom prototype's screens: login, server list, kingdom creation in three steps, the
// character loader and the map with its structures, name labels, tap marker and touch camera.
// Each sends its request through LoginCore and takes its answer from the table by code.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Camera;

namespace Prototype {
// The enciphered preference of the chosen prototype server: its own key, so that choosing a
// prototype server never replaces the live client's web API host ("server").
inline constexpr const char* kServerKey = "prototypeServer";
// The login answer's server entries (name, sub) when the answer is a success ("ok" as its first
// field); nullopt for a refusal.
std::optional<std::vector<std::pair<std::string, std::string>>> ServerEntries(const std::string& answer);
// The fields of a taken message, or nullopt when it has fewer than `fields` data fields.
std::optional<std::vector<std::string>> Fields(const std::string& message, std::size_t fields);
std::optional<int> WholeNumber(const std::string& text);
void RegisterComponents();
}  // namespace Prototype

class giris : public Component {
public:
    explicit giris(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void Update() override;
    void girisYap();

private:
    nlohmann::json settings_;
    SceneObject *id = nullptr, *sifre = nullptr, *panel = nullptr, *button = nullptr;
    std::string sentId_;
};

class serverSec : public Component {
public:
    explicit serverSec(const nlohmann::json& s) : server(s.value("server", "")) {}
    std::string server;
    void Start() override;
    void Update() override;
    void serverSecs();
};

class serverList : public Component {
public:
    explicit serverList(const nlohmann::json& s) : settings_(s) {}
    void Start() override;

private:
    nlohmann::json settings_;
};

class kingdomCek : public Component {
public:
    explicit kingdomCek(const nlohmann::json&) {}
    void Update() override;
};

class kingdomCek1 : public Component {
public:
    explicit kingdomCek1(const nlohmann::json& s) : kingdomId(s.value("kingdomId", 1)) {}
    int kingdomId = 1;
    void Start() override { Refresh(); }
    void Update() override;
    void Refresh();

private:
    std::string shown_;
};

class lordList : public Component {
public:
    explicit lordList(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void Update() override;

private:
    void Fill();
    nlohmann::json settings_;
    std::string filledFrom_;
};

class kingdomCreate : public Component {
public:
    explicit kingdomCreate(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void Update() override;
    void birinciAdim();
    void ikinciAdim();
    void olustur();

    std::string chrName_string, kingdomName_string;
    int lordID_int = 0;

private:
    void ShowError(const std::string& text);
    void Play(const std::string& state);
    nlohmann::json settings_;
    SceneObject *chrName = nullptr, *lordID = nullptr, *kingdomName = nullptr, *hata = nullptr, *hataTxt = nullptr;
};

class chrOlustur : public Component {
public:
    explicit chrOlustur(const nlohmann::json&) {}
    void Start() override;
    void Update() override;
};

class yapiOzellik : public Component {
public:
    explicit yapiOzellik(const nlohmann::json& s) : isim(s.value("isim", "")), kimin(s.value("kimin", "")), tip(s.value("tip", "")) {}
    yapiOzellik(const yapiOzellik&) = default;
    std::string isim, kimin, tip;
};

class yakindakiYapilariCek : public Component {
public:
    explicit yakindakiYapilariCek(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void Update() override;
    void bakilanCek(int x, int y);

    int bakilanx = 0, bakilany = 0, eskibakilanx = 999, eskibakilany = 999;

private:
    nlohmann::json settings_;
    std::string kale, koy;
    SceneObject* yapilar = nullptr;
};

class isimGoster : public Component {
public:
    explicit isimGoster(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void LateUpdate() override;

private:
    nlohmann::json settings_;
    SceneObject* yazi = nullptr;
    Camera* cam = nullptr;
};

class tiklananaGit : public Component {
public:
    explicit tiklananaGit(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void Update() override;

private:
    nlohmann::json settings_;
    SceneObject* isaretci = nullptr;
};

class TouchCamera : public Component {
public:
    explicit TouchCamera(const nlohmann::json& s) : settings_(s) {}
    void Start() override;
    void Update() override;

    std::optional<Vector2> oldTouchPositions[2];
    bool duzenle = false;
    bool moving = false;
    SceneObject* go = nullptr;

private:
    nlohmann::json settings_;
    SceneObject* anaPos = nullptr;
};
