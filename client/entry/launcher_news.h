#pragma once
// What the launcher shows of the operators' web API: the news list, the notice pictures with
// their links, the notice text with the stored display settings, and the update notes.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/scene_object.h"

namespace LauncherLinks {
// Opens the link in the device's browser when it is an http or https URL; false otherwise.
bool Open(const std::string& url);
}  // namespace LauncherLinks

class UINews : public Component {
public:
    explicit UINews(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    void GetNews();

private:
    nlohmann::json settings_;
    SceneObject *yer = nullptr, *original = nullptr;
};

class NewsSlot : public Component {
public:
    explicit NewsSlot(const nlohmann::json& = {}) {}
    std::string id;
    void OpenLink();
};

class LauncherNotice : public Component {
public:
    explicit LauncherNotice(const nlohmann::json& settings) : settings_(settings) {}
    // Pictures by index: the stored file of each one that arrived whole.
    std::map<int, std::string> launcherSprites;
    int simdi = 0;
    int count = 0;
    std::vector<std::string> links;
    static constexpr int kMaxPictures = 20;
    void Start() override;
    void Update() override;
    void GetNews();
    void Sol();
    void Sag();
    void OpenLink();

private:
    void Fetch(int n, int round);
    nlohmann::json settings_;
    SceneObject *image = nullptr, *simdiSayfa = nullptr;
    int round_ = 0;  // a refresh drops the replies of the one before
};

class StartNotice2 : public Component {
public:
    explicit StartNotice2(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    // The notice text of a "/startNotice2.txt" reply: everything after its second "/".
    static std::string NoticeOf(const std::string& reply);

private:
    void ApplyDisplaySettings();
    nlohmann::json settings_;
};

class UpdateNotes : public Component {
public:
    explicit UpdateNotes(const nlohmann::json& settings) : settings_(settings) {}
    std::vector<std::string> Notes, NotesName;
    void Start() override;
    void OpenNote(int i);

private:
    nlohmann::json settings_;
    SceneObject *ButtonOriginal = nullptr, *ButtonTransform = nullptr, *NotesTXT = nullptr;
    bool bodies_ = false;
};

class UpdateNotesGuncelleme : public Component {
public:
    explicit UpdateNotesGuncelleme(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;

private:
    nlohmann::json settings_;
};

// A button that opens a page of the web API's host in the browser (the social sign-in).
class OpenWebPage : public Component {
public:
    explicit OpenWebPage(const nlohmann::json& settings) : path(settings.value("path", std::string())) {}
    std::string path;
    void Start() override;
};

void RegisterLauncherNewsComponents();
