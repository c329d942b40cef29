/*
 * Keeps the installed mod ids in one comma-separated preference, which the Mods functions read
 * anew on each call. The panel asks the web service about an id, counts through a hundred steps,
 * then stores the id and rebuilds its rows from fresh replies; a row's delete button goes back
 * through Remove and Refresh. The zone components read their preferences in Start, so a later
 * change waits until a component starts again. Web replies arrive when the panel or a row may be
 * gone, so their callbacks hold handles and test them before use.
 */
#include "presentation/mods/mods.h"

#include <algorithm>

#include "client/entry/client_web.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/ui_utils.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/animator.h"
#include "platform/presentation/audio.h"
#include "platform/presentation/rendering.h"
#include "platform/ui/graphics.h"

namespace Mods {

// The alphabet leaves out the comma that separates stored ids and the colon that separates link
// parts, so an id passes through either split whole. "ab" fails on its length, "ko_maps" on its
// underscore.
bool IsValidId(const std::string& id) {
    if (id.size() < 3 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Keeps the first of any duplicates and drops what is not an id:
// "ko-maps,,ab,ko-maps,BAD,ko-musics," gives ko-maps and ko-musics. The preference may therefore
// hold stray parts without any caller seeing them.
std::vector<std::string> Installed(const std::string& stored) {
    std::vector<std::string> out;
    for (const std::string& part : ClientWeb::Split(stored, ","))
        if (IsValidId(part) && std::find(out.begin(), out.end(), part) == out.end()) out.push_back(part);
    return out;
}

std::vector<std::string> Installed() { return Installed(Prefs::GetString("mods")); }

bool Has(const std::string& id) {
    const auto all = Installed();
    return std::find(all.begin(), all.end(), id) != all.end();
}

namespace {
// Writes a comma after the last id as well, so one id is stored as "ko-maps," and an empty list as
// "".
void Store(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) text += id + ",";
    Prefs::SetString("mods", text);
    Prefs::Save();
}
}  // namespace

// A bad or already installed id leaves the preference untouched. Otherwise the new id goes to the
// end, and the rewrite also drops stray parts the old text held, because the list comes from
// Installed.
void Add(const std::string& id) {
    if (!IsValidId(id) || Has(id)) return;
    auto all = Installed();
    all.push_back(id);
    Store(all);
}

// An id that is not installed is no error: the list is then stored again with the same ids.
void Remove(const std::string& id) {
    auto all = Installed();
    all.erase(std::remove(all.begin(), all.end(), id), all.end());
    Store(all);
}

// "zun:mod:ko-maps" gives ko-maps. The first two parts are not compared with anything; only the
// number of parts and the form of the third decide.
std::optional<std::string> IdFromLink(const std::string& link) {
    const auto parts = ClientWeb::Split(link, ":");
    if (parts.size() != 3 || !IsValidId(parts[2])) return std::nullopt;
    return parts[2];
}

// Returns the one shared hook by reference, so callers assign through it as well as call it. It is
// empty until something is bound, and calling an empty std::function throws, hence the test before
// each call in ModManager::Start.
std::function<void(int)>& SetWeather() {
    static std::function<void(int)> fn;
    return fn;
}

void RegisterComponents() {
    Scene::RegisterComponent<ModManager>("ModManager");
    Scene::RegisterComponent<ModCharacterBase>("ModCharacterBase");
    Scene::RegisterComponent<ModsUI>("ModsUI");
    Scene::RegisterComponent<ModSlotUI>("ModSlotUI");
    Scene::RegisterComponent<GraphicSwitcher>("GraphicSwitcher");
    Scene::RegisterComponent<MusicSwitchNostalgia>("MusicSwitchNostalgia");
    Scene::RegisterComponent<MonsterSwitchNostalgia>("MonsterSwitchNostalgia");
}

}  // namespace Mods

namespace {

// Every renderer under the object (itself included) gets the material.
void SetMaterialUnder(SceneObject& root, const std::string& material) {
    for (Renderer* r : root.GetComponentsInChildren<Renderer>(true)) {
        // Only the first material is replaced; a renderer with several keeps the rest, and one
        // without any gets its first.
        if (r->materials.empty()) r->materials.emplace_back(material);
        else r->materials.front().name = material;
    }
}

}  // namespace

// ---------------------------------------------------------------- applying mods

ModManager::ModManager(const nlohmann::json& s)
    : TerrainParent(s.value("TerrainParent", "")), Terrain2Parent(s.value("Terrain2Parent", "")),
      backgroundMusic(s.value("backgroundMusic", "")), ModTerrainMaterial(s.value("ModTerrainMaterial", "")),
      ModTerrain2Material(s.value("ModTerrain2Material", "")), music(s.value("music", "")) {}

// An empty setting or a parent that is not in the scene means no change, so a scene may leave out
// what it does not need.
void ModManager::SetMaterial(const std::string& parent, const std::string& material) {
    if (parent.empty() || material.empty()) return;
    if (SceneObject* o = Scene::Find(parent)) SetMaterialUnder(*o, material);
}

// With "-doruvida" nothing is applied and the weapons preference is not written either.
void ModManager::Start() {
    if (Application::HasArg("-doruvida")) return;
    mods = Mods::Installed();
    // Searches the copy taken just above, so all the choices in this run rest on the same list.
    auto has = [this](const char* id) { return std::find(mods.begin(), mods.end(), id) != mods.end(); };
    const std::string scene = Scene::activeSceneName();
    // The scenes differ in what they take: "cz" gets weather 0 and the first terrain, "zerararo"
    // weather 1 and both terrains, "emc" both terrains and no weather call. In any other scene the
    // mod changes nothing here.
    if (has("ko-maps")) {
        if (scene == "cz") {
            if (Mods::SetWeather()) Mods::SetWeather()(0);
            SetMaterial(TerrainParent, ModTerrainMaterial);
        } else if (scene == "zerararo") {
            if (Mods::SetWeather()) Mods::SetWeather()(1);
            SetMaterial(TerrainParent, ModTerrainMaterial);
            SetMaterial(Terrain2Parent, ModTerrain2Material);
        } else if (scene == "emc") {
            SetMaterial(TerrainParent, ModTerrainMaterial);
            SetMaterial(Terrain2Parent, ModTerrain2Material);
        }
    }
    // Without a clip, a source name, the object or its AudioSource, the scene's own music is left
    // as it was.
    if (has("ko-musics") && !music.empty())
        if (SceneObject* o = backgroundMusic.empty() ? nullptr : Scene::Find(backgroundMusic))
            if (auto* a = o->GetComponent<AudioSource>()) {
                a->clip = music;
                a->Play();
            }
    // Written in both cases, since a 1 left from an earlier start would otherwise outlast the
    // removal of ko-weapons.
    Prefs::SetInt("modsystem1-koweapons", has("ko-weapons") ? 1 : 0);
    Prefs::Save();
}

ModCharacterBase::ModCharacterBase(const nlohmann::json& s)
    : animator(s.value("animator", "")), collider(s.value("collider", "")), pelerin(s.value("pelerin", "")),
      Grade(s.value("Grade", "")), SilahR(s.value("SilahR", "")), SilahL(s.value("SilahL", "")),
      SilahLPremium(s.value("SilahLPremium", "")), SilahRPremium(s.value("SilahRPremium", "")), Wing(s.value("Wing", "")),
      AllMeshVisible_MOD(s.value("AllMeshVisible_MOD", "")) {}

// Returns a reference, so the empty answer has to be a static string that outlives the call. The
// order turns round between the pairs: 6 is right and 8 left, but 17 is the left premium mount and
// 19 the right one.
const std::string& ModCharacterBase::MountOfSlot(int slot) const {
    static const std::string none;
    switch (slot) {
        case 6: return SilahR;
        case 8: return SilahL;
        case 14: return Wing;
        case 17: return SilahLPremium;
        case 19: return SilahRPremium;
        default: return none;
    }
}

// ---------------------------------------------------------------- the panel

void ModSlotUI::DeleteMod() {
    // The id must leave the preference before Refresh, which builds the rows from that list.
    Mods::Remove(modID);
    if (modsUI) {
        // Refresh destroys every row under the parent at once, the one this component sits on
        // included. No member may be read after this call.
        modsUI->Refresh();
        if (PopupManager* p = PopupManager::Instance()) p->ShowPopup("succesfully_deleted");
    }
}

void ModsUI::Start() {
    modlink = settings_.value("modlink", "");
    // Until a mods host of its own is set, the mods live beside the web service.
    if (modlink.empty()) modlink = ClientSettings::Current().webHost;
    parent = EntryRef(*this, settings_, "parent");
    modSlot = EntryRef(*this, settings_, "modSlot");
    modLink = EntryRef(*this, settings_, "modLink");
    downloadText = EntryRef(*this, settings_, "downloadText");
    loading = EntryRef(*this, settings_, "loading");
    installMod = EntryRef(*this, settings_, "installMod");
    installButton = EntryRef(*this, settings_, "installButton");
    panel = EntryRef(*this, settings_, "panel");
    OnClick(installButton, [this] { InstallMod(); });
    OnClick(EntryRef(*this, settings_, "openButton"), [this] {
        SetActive(panel, true);
        Refresh();
    });
    OnClick(EntryRef(*this, settings_, "closeButton"), [this] { SetActive(panel, false); });
    // Fills the list at start as well, apart from the rebuild each time the panel is opened.
    Refresh();
}

std::string ModsUI::Url(const std::string& path) const { return ClientWeb::Url(modlink, path); }

void ModsUI::Popup(const std::string& key) {
    if (PopupManager* p = PopupManager::Instance()) p->ShowPopup(key);
}

// Throws away all rows and asks the service about each installed id again. Rows are added as the
// replies come in, so their order can differ from the stored one, and an id whose request fails
// has no row.
void ModsUI::Refresh() {
    // Raised before anything else, so replies still on their way from an earlier refresh no longer
    // match and cannot add a second row for the same mod.
    ++refresh_;
    // The loop ends only because DestroyImmediate lowers the child count at once; a deferred
    // destroy would keep it running.
    if (parent)
        while (parent->transform().childCount() > 0) Scene::DestroyImmediate(parent->transform().GetChild(0).sceneObject());
    Images.clear();
    // The callbacks capture this copy, not the member, and compare the two when the reply arrives.
    const int round = refresh_;
    for (const std::string& id : Mods::Installed()) {
        WebForm form;
        form.AddField("mod", id);
        Handle<ModsUI> self(this);
        WebRequest::Post(Url("/zunmods/getModInfos.php"), form)->Send([self, round, id](WebRequest& r) {
            ModsUI* ui = self.Get();
            if (!ui || round != ui->refresh_ || !r.succeeded() || !ui->modSlot || !ui->parent) return;
            // The reply is read as id, name, owner: "ko-maps,Classic maps,zun" fills the two texts
            // with "Classic maps" and "zun". Fields after the third are ignored.
            const auto f = ClientWeb::Split(ClientWeb::Clean(r.text()), ",");
            // Rows only for the ids asked for, and only for the mods that are still installed.
            if (f.size() < 3 || f[0] != id || !Mods::Has(id)) return;
            SceneObject& row = Scene::Instantiate(*ui->modSlot, &ui->parent->transform());
            // The copy is switched on explicitly, so the template itself can stay hidden.
            row.SetActive(true);
            row.SetName("Mod_" + id);
            auto* slot = row.GetComponent<ModSlotUI>();
            if (slot) {
                slot->modID = id;
                slot->modsUI = ui;
            }
            if (Transform* t = row.transform().Find("ModName")) SetText(&t->sceneObject(), f[1]);
            if (Transform* t = row.transform().Find("ModOwner")) SetText(&t->sceneObject(), f[2]);
            if (Transform* t = row.transform().Find("DeleteButton"))
                OnClick(&t->sceneObject(), [slot] { if (slot) slot->DeleteMod(); });
            Transform* picture = row.transform().Find("modImage");
            if (!picture) return;
            ui->Images[id] = picture->sceneObject().name();
            // The picture has a handle of its own, because a later Refresh can destroy the row
            // while the panel lives on.
            Handle<SceneObject> image(&picture->sceneObject());
            WebRequest::Get(ui->Url("/zunmods/image/" + id + ".png"))->Send([image, id](WebRequest& p) {
                if (!p.succeeded()) {
                    Log::Info("mods: no picture for " + id + ": " + p.error());
                    return;
                }
                // The atlas draws named sprites: the mod's picture has its own.
                if (SceneObject* o = image.Get())
                    if (auto* img = o->GetComponent<Image>()) img->SetSprite("modimage_" + id);
            });
        });
    }
}

// Two states block a second install: checking_ from the request to its reply, installing_ from the
// approval to the last step. The checks that need no request, link form and installed already,
// come first.
void ModsUI::InstallMod() {
    if (checking_ || !installing_.empty()) return;
    const auto id = Mods::IdFromLink(TextOf(modLink));
    if (!id) {
        Popup("mod_link_invalid");
        return;
    }
    if (Mods::Has(*id)) {
        Popup("already_installed");
        return;
    }
    WebForm form;
    form.AddField("mod", *id);
    // Refresh posts to the same page without this field and expects the mod's details; here the
    // answer is kInstallable or a refusal.
    form.AddField("depencyVersion", 3);
    checking_ = true;
    SetInteractable(installButton, false);
    Handle<ModsUI> self(this);
    const std::string mod = *id;
    WebRequest::Post(Url("/zunmods/getModInfos.php"), form)->Send([self, mod](WebRequest& r) {
        ModsUI* ui = self.Get();
        if (!ui) return;
        // Released before the reply is judged, so a failed request or a refusal also leaves the
        // button usable.
        ui->checking_ = false;
        SetInteractable(ui->installButton, true);
        if (!r.succeeded()) return;
        const std::string reply = ClientWeb::Clean(r.text());
        if (reply != Mods::kInstallable) {
            // The service names its refusal with a language key.
            const bool key = !reply.empty() && reply.size() <= 64 &&
                             std::all_of(reply.begin(), reply.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
            // A reply that does not look like a key, such as an error page with spaces or
            // capitals, is never handed to the popup; "mod_not_found" stands in for it.
            ui->Popup(key ? reply : "mod_not_found");
            return;
        }
        // DownloadMod returns at once while installing_ is empty, so the id has to be set before
        // the call.
        ui->installing_ = mod;
        ui->downloadYuzde = 0;
        SetActive(ui->loading, true);
        SetActive(ui->installMod, false);
        ui->DownloadMod();
    });
}

// Runs once per step and schedules itself again. Nothing is fetched here: calls 1 to 100 raise the
// counter and the text, and call 101 finds 100 and stores the id. At the default pacing the
// hundred waits add up to between 1 and 70 seconds.
void ModsUI::DownloadMod() {
    if (installing_.empty()) return;
    if (downloadYuzde < 100) {
        ++downloadYuzde;
        SetText(downloadText, "Installing... " + std::to_string(downloadYuzde) + "/100");
        After(Random::Range(minStep, maxStep), [this] { DownloadMod(); }, "DownloadMod");
        return;
    }
    Mods::Add(installing_);
    // Cleared only after Add has used it; from here InstallMod accepts the next link.
    installing_.clear();
    SetActive(loading, false);
    SetActive(installMod, true);
    Refresh();
}

// ---------------------------------------------------------------- nostalgia

GraphicSwitcher::GraphicSwitcher(const nlohmann::json& s)
    : newObjects(Json::GetStrings(s, "newObjects")), oldObjects(Json::GetStrings(s, "oldObjects")),
      Material1Objects(Json::GetStrings(s, "Material1Objects")), Material2Objects(Json::GetStrings(s, "Material2Objects")),
      Material1_Old(s.value("Material1_Old", "")), Material1_New(s.value("Material1_New", "")),
      Material2_Old(s.value("Material2_Old", "")), Material2_New(s.value("Material2_New", "")) {}

// Only the value 1 picks the old look; a missing preference reads as 0 and gives the new one.
void GraphicSwitcher::Start() {
    const bool old = EncryptedPrefs::GetInt("Nostlg", 0) == 1;
    auto set = [](const std::vector<std::string>& groups, const std::string& material) {
        if (material.empty()) return;
        for (const std::string& g : groups)
            if (SceneObject* o = Scene::Find(g)) SetMaterialUnder(*o, material);
    };
    set(Material1Objects, old ? Material1_Old : Material1_New);
    set(Material2Objects, old ? Material2_Old : Material2_New);
    // The list destroyed is that of the look not chosen: with the old look on, newObjects go and
    // oldObjects stay.
    for (const std::string& name : old ? newObjects : oldObjects)
        if (SceneObject* o = FindSceneReference(*this, name)) Scene::Destroy(*o);
}

// An empty source means the AudioSource on this very object. If none is found, source_ stays null
// and Update does nothing.
void MusicSwitchNostalgia::Start() {
    SceneObject* o = source.empty() ? &sceneObject() : FindSceneReference(*this, source);
    source_ = o ? o->GetComponent<AudioSource>() : nullptr;
    nostlg = EncryptedPrefs::GetInt("Nostlg", 0) == 1;
    if (!source_) return;
    source_->clip = nostlg ? nostalgia : normal;
    source_->Play();
}

// Tested each frame, so in nostalgia mode a volume of exactly 0.5 is raised to full whenever it is
// set. The equality holds because 0.5 has an exact float form; other volumes are left alone.
void MusicSwitchNostalgia::Update() {
    if (nostlg && source_ && source_->volume() == 0.5f) source_->SetVolume(1);
}

// Unlike the other two switches this one never reads "Nostlg": the new model wins wherever there
// is one, and the old one stays only where it is alone.
void MonsterSwitchNostalgia::Start() {
    Transform* newModel = transform().Find("New");
    Transform* oldModel = transform().Find("Old");
    // Empties the model but keeps its own object, with whatever other components sit on it; only
    // the children and the Animator go.
    auto strip = [](Transform& t) {
        while (t.childCount() > 0) Scene::DestroyImmediate(t.GetChild(0).sceneObject());
        if (auto* a = t.sceneObject().GetComponent<Animator>()) Scene::DestroyImmediate(*a);
    };
    if (Application::HasArg("-doruvida")) {
        // The server keeps the colliders, no visual parts.
        if (newModel) {
            if (oldModel) Scene::DestroyImmediate(oldModel->sceneObject());
            // The object is gone by now, so the pointer must not reach the strip below.
            oldModel = nullptr;
            strip(*newModel);
        }
        if (oldModel) strip(*oldModel);
        return;
    }
    if (newModel && oldModel) Scene::DestroyImmediate(oldModel->sceneObject());
}
