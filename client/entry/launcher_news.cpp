#include "client/entry/launcher_news.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/entry/client_web.h"
#include "foundation/dil.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/quality.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace LauncherLinks {

bool Open(const std::string& url) {
    // Links come from the web API: only web pages are handed to the browser.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        Log::Warning("link not opened: " + Log::Quote(url, 200));
        return false;
    }
    Services::DeviceService().OpenUrl(url);
    return true;
}

}  // namespace LauncherLinks

namespace {

SceneObject* Child(SceneObject* o, const char* name) {
    if (!o) return nullptr;
    Transform* t = o->transform().Find(name);
    return t ? &t->sceneObject() : nullptr;
}

// Removes the copies made from the template under the container, keeping the template.
void ClearCopies(SceneObject* container, SceneObject* original) {
    if (!container) return;
    std::vector<SceneObject*> old;
    for (Transform* t : container->transform().children())
        if (&t->sceneObject() != original) old.push_back(&t->sceneObject());
    for (SceneObject* o : old) Scene::DestroyImmediate(*o);
}

// A PNG whose header names a sensible size; what arrives otherwise is not kept.
bool PlausiblePng(const std::string& bytes) {
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 33 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
               (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
               (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    const std::uint32_t w = be32(16), h = be32(20);
    return w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

}  // namespace

// ---------------------------------------------------------------- news

void UINews::Start() {
    yer = EntryRef(*this, settings_, "yer");
    original = EntryRef(*this, settings_, "original");
    OnClick(EntryRef(*this, settings_, "refresh"), [this] { GetNews(); });
    GetNews();
}

void UINews::GetNews() {
    ClientWeb::Call(*this, "/getNewsForNewsUI.php", {}, [this](const ClientWeb::Reply& r) {
        if (r.failed) return;
        // A refresh shows the list once, as it stands now.
        ClearCopies(yer, original);
        for (const std::string& rec : ClientWeb::Split(ClientWeb::Clean(r.text), "|")) {
            if (rec.size() <= 5) continue;
            const std::vector<std::string> f = ClientWeb::Split(rec, "/");
            if (f.size() < 4) return;
            SceneObject* e = MakeFrom(original, yer);
            if (!e) return;
            e->SetName("News_" + f[0]);
            auto* slot = e->GetComponent<NewsSlot>();
            if (!slot) slot = &e->AddComponent<NewsSlot>();
            slot->id = f[0];
            SetText(Child(e, "Header"), f[1]);
            SetText(Child(e, "Description"), f[2]);
            SetText(Child(e, "Date"), f[3]);
            OnClick(e, [slot] { slot->OpenLink(); });
        }
    });
}

void NewsSlot::OpenLink() {
    LauncherLinks::Open(ClientWeb::Url(EncryptedPrefs::GetString("server"), "/openNew.php?id=" + id));
}

// ---------------------------------------------------------------- notice pictures

void LauncherNotice::Start() {
    image = EntryRef(*this, settings_, "image");
    simdiSayfa = EntryRef(*this, settings_, "simdiSayfa");
    OnClick(EntryRef(*this, settings_, "left"), [this] { Sol(); });
    OnClick(EntryRef(*this, settings_, "right"), [this] { Sag(); });
    OnClick(image, [this] { OpenLink(); });
    OnClick(EntryRef(*this, settings_, "refresh"), [this] { GetNews(); });
    GetNews();
}

void LauncherNotice::GetNews() {
    const int round = ++round_;
    ClientWeb::Call(*this, "/launcherImageCount.php", {}, [this, round](const ClientWeb::Reply& r) {
        if (round != round_) return;
        // The web API's count is capped: each picture is a download of its own.
        std::optional<std::int32_t> n = Numbers::TryParseInt(r.failed ? std::string() : r.text);
        count = n && *n > 0 ? std::min(*n, kMaxPictures) : 0;
        if (simdi >= count) simdi = 0;
        if (count > 0) Fetch(0, round);
    });
    ClientWeb::Call(*this, "/launcherImageLinks.php", {}, [this, round](const ClientWeb::Reply& r) {
        if (round != round_ || r.failed) return;
        links = ClientWeb::Split(r.text, "|");
    });
}

void LauncherNotice::Fetch(int n, int round) {
    ClientWeb::Call(*this, "/launcher/" + std::to_string(n) + ".png", {}, [this, n, round](const ClientWeb::Reply& r) {
        if (round != round_) return;
        if (!r.failed && PlausiblePng(r.text)) {
            const std::filesystem::path folder = std::filesystem::path(Application::dataPath()) / "launcher";
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            const std::filesystem::path file = folder / (std::to_string(n) + ".png");
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << r.text;
            if (out) launcherSprites[n] = file.string();
        } else {
            Log::Warning("launcher picture " + std::to_string(n) + " is missing or no PNG");
        }
        if (n < count - 1) Fetch(n + 1, round);
    });
}

void LauncherNotice::Update() {
    auto it = launcherSprites.find(simdi);
    if (it != launcherSprites.end())
        if (auto* img = image ? image->GetComponent<Image>() : nullptr; img && img->sprite() != it->second)
            img->SetSprite(it->second);
    SetText(simdiSayfa, std::to_string(simdi + 1) + "/" + std::to_string(count));
}

void LauncherNotice::Sol() {
    if (simdi > 0) --simdi;
}

void LauncherNotice::Sag() {
    if (simdi < count - 1) ++simdi;
}

void LauncherNotice::OpenLink() {
    if (simdi >= 0 && simdi < static_cast<int>(links.size())) LauncherLinks::Open(links[static_cast<std::size_t>(simdi)]);
}

// ---------------------------------------------------------------- notice text and display settings

std::string StartNotice2::NoticeOf(const std::string& reply) {
    const std::size_t first = reply.find('/');
    const std::size_t second = first == std::string::npos ? first : reply.find('/', first + 1);
    return second == std::string::npos ? std::string() : reply.substr(second + 1);
}

void StartNotice2::ApplyDisplaySettings() {
    if (!Prefs::HasKey("screenHeight")) {
        Prefs::SetInt("screenHeight", Screen::height());
        Prefs::SetInt("screenWidth", Screen::width());
        Prefs::Save();
    }
    // Stored values are checked first: a broken store falls back to the defaults.
    int dpi = Prefs::GetInt("DPIFactor", 5);
    if (dpi < 1 || dpi > 30) dpi = 5;
    QualitySettings::SetResolutionScalingFixedDPIFactor(static_cast<float>(dpi) / 10.0f);
    int texture = EncryptedPrefs::GetInt("textureQuality", 2);
    if (texture < 0 || texture > 3) texture = 2;
    QualitySettings::SetGlobalTextureMipmapLimit(texture);
    if (!Prefs::HasKey("ResolutionCarpan")) return;
    const float carpan = Prefs::GetFloat("ResolutionCarpan", 1.0f);
    const int height = Prefs::GetInt("screenHeight"), width = Prefs::GetInt("screenWidth");
    if (!(carpan >= 0.1f && carpan <= 1.0f) || height < 1 || height > 16384 || width < 1 || width > 16384) {
        Log::Warning("stored resolution ignored");
        return;
    }
    const float h = carpan * static_cast<float>(height);
    const float w = static_cast<float>(width) / static_cast<float>(height) * h;
    Display::SetResolution(static_cast<int>(w), static_cast<int>(h), true);
}

void StartNotice2::Start() {
    ApplyDisplaySettings();
    if (Prefs::GetInt("ShowTutorial") == 0) {
        Prefs::SetInt("ShowTutorial", 1);
        Prefs::Save();
        SetActive(EntryRef(*this, settings_, "tutorial"), true);
    }
    ClientWeb::Call(*this, "/startNotice2.txt", {}, [this](const ClientWeb::Reply& r) {
        if (r.failed) return;
        SetText(EntryRef(*this, settings_, "noticeText3"), NoticeOf(r.text));
    });
}

// ---------------------------------------------------------------- update notes

void UpdateNotes::Start() {
    ButtonOriginal = EntryRef(*this, settings_, "ButtonOriginal");
    ButtonTransform = EntryRef(*this, settings_, "ButtonTransform");
    NotesTXT = EntryRef(*this, settings_, "NotesTXT");
    ClientWeb::Call(*this, "/updateNotes.php", {}, [this](const ClientWeb::Reply& r) {
        Notes = ClientWeb::Split(r.failed ? std::string() : r.text, "|");
        bodies_ = true;
        // The titles may have come first: the open note is shown now.
        if (!NotesName.empty()) OpenNote(0);
    });
    ClientWeb::Call(*this, "/updateNotesName.php", {}, [this](const ClientWeb::Reply& r) {
        NotesName = ClientWeb::Split(r.failed ? std::string() : r.text, "|");
        ClearCopies(ButtonTransform, ButtonOriginal);
        for (std::size_t j = 0; j < NotesName.size(); ++j) {
            if (NotesName[j].find("BOSLUKYERI") != std::string::npos || NotesName[j].empty()) continue;
            SceneObject* b = MakeFrom(ButtonOriginal, ButtonTransform);
            if (!b) break;
            b->SetName("Note_" + std::to_string(j));
            SetText(Child(b, "Text"), NotesName[j]);
            const int i = static_cast<int>(j);
            OnClick(b, [this, i] { OpenNote(i); });
        }
        OpenNote(0);
    });
}

void UpdateNotes::OpenNote(int i) {
    if (!bodies_ || i < 0 || i >= static_cast<int>(Notes.size())) return;
    SetText(NotesTXT, Notes[static_cast<std::size_t>(i)]);
}

void UpdateNotesGuncelleme::Start() {
    ClientWeb::Call(*this, "/updateNotesKey.php", {}, [this](const ClientWeb::Reply& r) {
        // Without an answer there is no edition to compare: the notes wait for the next start.
        if (r.failed) return;
        if (r.text == EncryptedPrefs::GetString("UpdateNotesKey")) return;
        EncryptedPrefs::SetString("UpdateNotesKey", r.text);
        EncryptedPrefs::Save();
        SetActive(EntryRef(*this, settings_, "UpdateNotes"), true);
    });
}

void OpenWebPage::Start() {
    OnClick(&sceneObject(), [this] { LauncherLinks::Open(ClientWeb::Url(EncryptedPrefs::GetString("server"), path)); });
}

// ---------------------------------------------------------------- registration

namespace {
template <class T> void Register(const char* name) {
    if (!Scene::IsRegistered(name)) Scene::RegisterComponent<T>(name);
}
}  // namespace

void RegisterLauncherNewsComponents() {
    Register<UINews>("UINews");
    Register<NewsSlot>("NewsSlot");
    Register<LauncherNotice>("LauncherNotice");
    Register<StartNotice2>("StartNotice2");
    Register<UpdateNotes>("UpdateNotes");
    Register<UpdateNotesGuncelleme>("UpdateNotesGuncelleme");
    Register<OpenWebPage>("OpenWebPage");
}
