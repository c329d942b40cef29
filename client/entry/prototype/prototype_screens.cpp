/*
 * Drives the prototype's screens from login to map, with LoginCore as the only way to the server.
 * A screen typically sends a request with DataGonder and polls Take in Update for the reply under
 * its code, so no frame waits on the network. Results pass from scene to scene through
 * EncryptedPrefs: giris stores the account and server list, serverSec the chosen server,
 * kingdomCreate the lord index and chrOlustur the six stats. Requests are fields joined by "/", so
 * typed text has to pass PlainField before it is sent. The map components at the end place
 * structures, labels, a marker and the camera.
 */
#include "client/entry/prototype/prototype_screens.h"

#include <cstdlib>

#include "client/entry/client_web.h"
#include "foundation/ui_utils.h"
#include "client/entry/prototype/login_core.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/presentation/animator.h"
#include "platform/presentation/camera.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace Prototype {

// For "ok/Ada-100-0-1/x" the result is one pair, ("Ada", "0"): the name and the third part. "x"
// has no four parts and is skipped. An answer with "ok" but no usable entry gives an empty list,
// which is different from nullopt.
std::optional<std::vector<std::pair<std::string, std::string>>> ServerEntries(const std::string& answer) {
    std::vector<std::string> fields = Split(answer, '/');
    if (fields[0] != "ok") return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::vector<std::string> parts = Split(fields[i], '-');
        // name, limit, sub, status: an entry of another shape is not a server.
        if (parts.size() != 4 || parts[0].empty()) continue;
        out.emplace_back(parts[0], parts[2]);
    }
    return out;
}

// `fields` does not count the code, which stays at index 0, so the first field is at index 1.
// Extra fields are accepted.
std::optional<std::vector<std::string>> Fields(const std::string& message, std::size_t fields) {
    std::vector<std::string> f = Split(message, '/');
    if (f.size() < fields + 1) return std::nullopt;
    return f;
}

// The whole text must be a number: strtol stops at the first foreign character, so "12a" leaves
// *end at 'a' and is refused. Ten characters are enough for 2147483647.
std::optional<int> WholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
}

void RegisterComponents() {
    Scene::RegisterComponent<LoginCore>("LoginCore");
    Scene::RegisterComponent<giris>("giris");
    Scene::RegisterComponent<serverList>("serverList");
    Scene::RegisterComponent<serverSec>("serverSec");
    Scene::RegisterComponent<kingdomCek>("kingdomCek");
    Scene::RegisterComponent<kingdomCek1>("kingdomCek1");
    Scene::RegisterComponent<lordList>("lordList");
    Scene::RegisterComponent<kingdomCreate>("kingdomCreate");
    Scene::RegisterComponent<chrOlustur>("chrOlustur");
    Scene::RegisterComponent<yapiOzellik>("yapiOzellik");
    Scene::RegisterComponent<yakindakiYapilariCek>("yakindakiYapilariCek");
    Scene::RegisterComponent<isimGoster>("isimGoster");
    Scene::RegisterComponent<tiklananaGit>("tiklananaGit");
    Scene::RegisterComponent<TouchCamera>("TouchCamera");
}

}  // namespace Prototype

using namespace Prototype;

// ---------------------------------------------------------------- login

void giris::Start() {
    id = EntryRef(*this, settings_, "id");
    sifre = EntryRef(*this, settings_, "sifre");
    panel = EntryRef(*this, settings_, "panel");
    button = EntryRef(*this, settings_, "button");
    OnClick(button, [this] { girisYap(); });
}

// Nothing is stored yet, since the server has still to answer. The name is remembered because the
// input field can change before the reply arrives.
void giris::girisYap() {
    const std::string name = TextOf(id), password = TextOf(sifre);
    // A separator inside a field would shift every field after it.
    if (!PlainField(name) || !PlainField(password)) {
        SetActive(panel, true);
        return;
    }
    sentId_ = name;
    // Must come before the send. Otherwise a quick answer could arrive with the flag down and be
    // filed in the table, where Update does not look for it.
    LoginCore::SetGirisBool();
    LoginCore::DataGonder("0x000/" + name + "/" + password);
}

void giris::Update() {
    const std::string donut = LoginCore::TakeDonut();
    if (donut.empty()) return;
    // Tests only whether the answer begins with the field "ok". An empty server list still counts
    // as a login, and the raw answer is stored for serverList to parse again.
    if (ServerEntries(donut)) {
        EncryptedPrefs::SetString("servers", donut);
        // The name sent with the request wins. The text field is used only when no name was
        // remembered.
        EncryptedPrefs::SetString("id", sentId_.empty() ? TextOf(id) : sentId_);
        EncryptedPrefs::Save();
        Scene::LoadScene("servers");
        return;
    }
    // Clears a message left under the login code, because Deliver ends the connection when a
    // second one with the same code arrives.
    LoginCore::Remove("0x000");
    SetActive(panel, true);
}

// ---------------------------------------------------------------- servers

void serverList::Start() {
    // Reads the answer that giris stored before it loaded this scene. A missing or unreadable list
    // shows the serverHata object instead of buttons.
    const std::string stored = EncryptedPrefs::GetString("servers");
    auto entries = ServerEntries(stored);
    if (stored.empty() || !entries) {
        SetActive(EntryRef(*this, settings_, "serverHata"), true);
        return;
    }
    const std::string button = settings_.value("button", "ServerButton");
    SceneObject* templ = FindSceneReference(*this, button);
    if (!templ) return;
    // Counts the buttons placed, not the entries read, so the slots fill without gaps. With sub
    // values 0, 1, 0 the first and third entries go to server1 and server2. The first missing slot
    // ends the list.
    int n = 0;
    for (const auto& [name, sub] : *entries) {
        if (sub != "0") continue;
        SceneObject* slot = Scene::Find("server" + std::to_string(n + 1));
        if (!slot) break;
        ++n;
        SceneObject& b = Scene::Instantiate(*templ, &slot->transform());
        b.SetActive(true);
        b.SetName("ServerButton_" + name);
        if (auto* rt = b.GetComponent<RectTransform>()) rt->SetAnchoredPosition({0, 0});
        SetText(&b, name);
        // Until this is set, serverSec::Update returns early, so a copy without a server name
        // never takes a reply.
        if (auto* s = b.GetComponent<serverSec>()) s->server = name;
    }
}

void serverSec::Start() {
    OnClick(&sceneObject(), [this] { serverSecs(); });
}

// The choice is stored at the click, before the reply, because kingdomCreate and chrOlustur read
// it from the preferences in later scenes.
void serverSec::serverSecs() {
    const std::string account = EncryptedPrefs::GetString("id");
    if (!PlainField(account) || !PlainField(server)) return;
    LoginCore::DataGonder("0x002/" + account + "/" + server);
    EncryptedPrefs::SetString(kServerKey, server);
    EncryptedPrefs::Save();
}

void serverSec::Update() {
    // Only a shown button takes the answer; the template stays hidden.
    if (server.empty() || !sceneObject().activeInHierarchy()) return;
    // All shown buttons poll the same code and the first to ask gets the message. That is enough,
    // since the reply is handled without using the button's own server name.
    auto m = LoginCore::Take("0x002");
    if (!m) return;
    auto f = Fields(*m, 1);
    if (!f) return;
    // Only "no" leads to kingdom creation. Any other value goes straight to loading.
    Scene::LoadScene((*f)[1] == "no" ? "imparatorlukYarat" : "loading");
}

// ---------------------------------------------------------------- kingdoms

void kingdomCek::Update() {
    // Expects four "name,color" fields: in "0x003/A,red/B,blue/C,green/D,black" the first becomes
    // kingdomName_1 = "A" and kingdomColor_1 = "red". The labels and lordList notice the change by
    // comparing the stored values.
    auto m = LoginCore::Take("0x003");
    if (!m) return;
    auto f = Fields(*m, 4);
    if (!f) return;
    for (int i = 1; i <= 4; ++i) {
        std::vector<std::string> parts = Split((*f)[i], ',');
        if (parts.size() != 2) return;
        EncryptedPrefs::SetString("kingdomName_" + std::to_string(i), parts[0]);
        EncryptedPrefs::SetString("kingdomColor_" + std::to_string(i), parts[1]);
        EncryptedPrefs::Save();
    }
}

// shown_ keeps the exact text that was set. Update builds the same text for its comparison, so
// both expressions must stay alike or the label would be rewritten every frame.
void kingdomCek1::Refresh() {
    const std::string k = std::to_string(kingdomId);
    shown_ = EncryptedPrefs::GetString("kingdomName_" + k) + "\nLord:" + EncryptedPrefs::GetString("kingdomColor_" + k);
    SetText(&sceneObject(), shown_);
}

void kingdomCek1::Update() {
    // The list may arrive after the label started.
    const std::string k = std::to_string(kingdomId);
    if (EncryptedPrefs::GetString("kingdomName_" + k) + "\nLord:" + EncryptedPrefs::GetString("kingdomColor_" + k) != shown_)
        Refresh();
}

// Rebuilds the options from the four stored names, in order, so option 0 is kingdomName_1. The
// selection goes back to 0.
void lordList::Fill() {
    std::vector<std::string> names;
    std::string all;
    for (int i = 1; i <= 4; ++i) {
        names.push_back(EncryptedPrefs::GetString("kingdomName_" + std::to_string(i)));
        all += names.back() + "\n";
    }
    // Recorded before the dropdown is looked up, so a missing dropdown does not make Update call
    // Fill again in every frame.
    filledFrom_ = all;
    SceneObject* o = EntryRef(*this, settings_, "lordlar");
    auto* d = o ? o->GetComponent<Dropdown>() : nullptr;
    if (!d) return;
    d->ClearOptions();
    d->AddOptions(names);
    d->SetValue(0);
}

void lordList::Start() { Fill(); }

// Refills only when a name has changed. Filling every frame would keep resetting the player's
// selection to 0.
void lordList::Update() {
    std::string all;
    for (int i = 1; i <= 4; ++i) all += EncryptedPrefs::GetString("kingdomName_" + std::to_string(i)) + "\n";
    if (all != filledFrom_) Fill();
}

// ---------------------------------------------------------------- kingdom creation

void kingdomCreate::Start() {
    chrName = EntryRef(*this, settings_, "chrName");
    lordID = EntryRef(*this, settings_, "lordID");
    kingdomName = EntryRef(*this, settings_, "kingdomName");
    hata = EntryRef(*this, settings_, "hata");
    hataTxt = EntryRef(*this, settings_, "hataTxt");
    OnClick(EntryRef(*this, settings_, "birinciButton"), [this] { birinciAdim(); });
    OnClick(EntryRef(*this, settings_, "ikinciButton"), [this] { ikinciAdim(); });
    OnClick(EntryRef(*this, settings_, "olusturButton"), [this] { olustur(); });
}

void kingdomCreate::Play(const std::string& state) {
    if (auto* a = GetComponent<Animator>()) a->Play(state);
}

void kingdomCreate::ShowError(const std::string& text) {
    SetActive(hata, true);
    SetText(hataTxt, text);
}

// First of three steps: character name, lord, kingdom name. The name is checked here because it
// later becomes one "/"-separated field, and a bad one keeps the player on this step.
void kingdomCreate::birinciAdim() {
    std::string name;
    if (auto* f = chrName ? chrName->GetComponentInChildren<InputField>(true) : nullptr) name = f->text();
    if (!PlainField(name)) {
        ShowError("An Unknown Error");
        return;
    }
    chrName_string = name;
    SetActive(chrName, false);
    SetActive(lordID, true);
    Play("char_kamera");
}

// Keeps the zero-based option index, or 0 without a dropdown. Update also calls this to return to
// the kingdom name step.
void kingdomCreate::ikinciAdim() {
    auto* d = lordID ? lordID->GetComponentInChildren<Dropdown>(true) : nullptr;
    lordID_int = d ? d->value() : 0;
    SetActive(lordID, false);
    SetActive(kingdomName, true);
    Play("char_kamera_2");
}

// Checks the stored account and server as well as the typed names, since an empty one would leave
// a hole in the request. The screen stays as it is until Update gets the reply.
void kingdomCreate::olustur() {
    std::string name;
    if (auto* f = kingdomName ? kingdomName->GetComponentInChildren<InputField>(true) : nullptr) name = f->text();
    const std::string account = EncryptedPrefs::GetString("id"), server = EncryptedPrefs::GetString(kServerKey);
    if (!PlainField(name) || !PlainField(chrName_string) || !PlainField(account) || !PlainField(server)) {
        ShowError("An Unknown Error");
        return;
    }
    kingdomName_string = name;
    LoginCore::DataGonder("0x004/" + account + "/" + chrName_string + "/" + kingdomName_string + "/" +
                          std::to_string(lordID_int) + "/" + server);
}

void kingdomCreate::Update() {
    auto m = LoginCore::Take("0x004");
    if (!m) return;
    auto f = Fields(*m, 1);
    if (!f) return;
    const std::string& r = (*f)[1];
    if (r == "tamam") {
        // Stored only once the server has accepted the kingdom. chrOlustur sends this value from
        // the loading scene.
        EncryptedPrefs::SetInt("kingdom", lordID_int);
        EncryptedPrefs::Save();
        Scene::LoadScene("loading");
    } else if (r == "hata") {
        ShowError("An Unknown Error");
    } else if (r == "isimVar") {
        // Goes back to the first step. The next birinciAdim replaces chrName_string, and the
        // player passes the lord step again.
        ShowError("This Character Name was Already Taken");
        transform().SetPosition({253, 3, 231});
        SetActive(kingdomName, false);
        SetActive(chrName, true);
    } else if (r == "knVar") {
        ShowError("This Kingdom Name was Already Taken");
        // Shows the lord object only for ikinciAdim to read its selection and hide it again. The
        // player ends up at the kingdom name with the same lord chosen.
        SetActive(lordID, true);
        ikinciAdim();
    }
}

// ---------------------------------------------------------------- loading

void chrOlustur::Start() {
    // Sends the account, the server and the lord index saved by earlier screens. The reply is
    // awaited under another code, 0x006.
    LoginCore::DataGonder("0x005/" + EncryptedPrefs::GetString("id") + "/" + EncryptedPrefs::GetString(kServerKey) +
                          "/" + std::to_string(EncryptedPrefs::GetInt("kingdom")));
}

void chrOlustur::Update() {
    auto m = LoginCore::Take("0x006");
    if (!m) return;
    auto f = Fields(*m, 6);
    if (!f) return;
    // All six values are parsed before any is stored, so one bad field leaves the old stats
    // untouched and the scene unchanged.
    int stats[6];
    for (int i = 1; i <= 6; ++i) {
        auto v = WholeNumber((*f)[i]);
        if (!v) return;
        stats[i - 1] = *v;
    }
    for (int i = 1; i <= 6; ++i) EncryptedPrefs::SetInt("stat_" + std::to_string(i), stats[i - 1]);
    EncryptedPrefs::Save();
    Scene::LoadScene("oyun");
}

// ---------------------------------------------------------------- map

void yakindakiYapilariCek::Start() {
    kale = settings_.value("kale", "Kale");
    koy = settings_.value("koy", "Koy");
    yapilar = EntryRef(*this, settings_, "yapilar");
    const Vector3 p = transform().position();
    // The point asked about is offset from the object's own position: x = 100, z = 100 gives 120
    // and 80. The cast drops the fraction, and the world's z is sent as y.
    bakilanx = static_cast<int>(p.x + 20);
    bakilany = static_cast<int>(p.z - 20);
}

void yakindakiYapilariCek::bakilanCek(int x, int y) {
    LoginCore::DataGonder("0x007/" + std::to_string(x) + "/" + std::to_string(y));
}

void yakindakiYapilariCek::Update() {
    // Asks again only after a move of more than 50 on either axis since the last request, so 50
    // exactly sends nothing. Saving the point below keeps the request from repeating every frame.
    if (std::abs(bakilanx - eskibakilanx) > 50 || std::abs(bakilany - eskibakilany) > 50) {
        bakilanCek(bakilanx, bakilany);
        eskibakilanx = bakilanx;
        eskibakilany = bakilany;
    }
    // The reply is taken before yapilar is tested, so it leaves the table even when there is no
    // parent to hold the structures.
    auto m = LoginCore::Take("0x007");
    if (!m || !yapilar) return;
    std::vector<std::string> f = Split(*m, '/');
    for (std::size_t i = 1; i < f.size(); ++i) {
        // An entry such as "k7|0|Ada|Ali" gives object name "k7", type "0", shown name "Ada" and
        // kimin "Ali". Entries without exactly four parts are skipped.
        std::vector<std::string> parts = Split(f[i], '|');
        if (parts.size() != 4 || parts[0].empty()) continue;
        // The object name serves as the identity: a structure already under yapilar is neither
        // duplicated nor updated when a later reply names it again.
        if (yapilar->transform().Find(parts[0])) continue;
        // Type "0" uses the kale template and any other type the koy one.
        SceneObject* templ = FindSceneReference(*this, parts[1] == "0" ? kale : koy);
        if (!templ) continue;
        SceneObject& s = Scene::Instantiate(*templ, &yapilar->transform());
        s.SetActive(true);
        s.SetName(parts[0]);
        if (auto* y = s.GetComponent<yapiOzellik>()) {
            y->isim = parts[2];
            y->kimin = parts[3];
            y->tip = parts[1];
        }
        SetText(&s, parts[2]);
    }
}

void isimGoster::Start() {
    yazi = EntryRef(*this, settings_, "yazi");
    cam = Camera::main();
}

// Projects the object's world position to the screen each frame and puts the label 50 units above
// it in y, so the label follows both object and camera.
void isimGoster::LateUpdate() {
    if (!yazi || !cam) return;
    Vector3 sp = cam->WorldToScreenPoint(transform().position());
    yazi->transform().SetPosition({sp.x, sp.y + 50, 0});
}

void tiklananaGit::Start() { isaretci = EntryRef(*this, settings_, "isaretci"); }

// Acts when the first finger is lifted, not while it is down. The ray reaches 500 units, and the
// marker goes to the hit point with its height set to 0.
void tiklananaGit::Update() {
    if (Input::touchCount() < 1 || !isaretci) return;
    Touch t = Input::GetTouch(0);
    if (t.phase != TouchPhase::Ended) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    RaycastHit hit;
    if (Physics::Raycast(cam->ScreenPointToRay(t.position), hit, 500))
        isaretci->transform().SetPosition({hit.point.x, 0, hit.point.z});
}

void TouchCamera::Start() { anaPos = EntryRef(*this, settings_, "anaPos"); }

// Drags the object by the change in finger position between frames. When the stored "duzenle"
// value is not 0, the drag works only if the touch began on the object named "Cube (2)", and it
// has a much smaller range.
void TouchCamera::Update() {
    if (Input::touchCount() == 0) {
        // Forgets the last position when no finger is down. Otherwise the next drag would start
        // with a jump from the old touch point to the new one.
        oldTouchPositions[0].reset();
        return;
    }
    float limit = 90000;
    if (EncryptedPrefs::GetInt("duzenle") != 0) {
        Touch first = Input::GetTouch(0);
        if (first.phase == TouchPhase::Began) {
            if (Camera* cam = Camera::main()) {
                RaycastHit hit;
                moving = Physics::Raycast(cam->ScreenPointToRay(first.position), hit);
                if (moving && hit.transform()) {
                    go = &hit.transform()->sceneObject();
                    Log::Info(go->name());
                    duzenle = go->name() == "Cube (2)";
                }
            }
        }
        if (!duzenle) return;
        limit = 60;
    }
    if (Input::touchCount() != 1) return;
    const Vector2 now = Input::GetTouch(0).position;
    // The first frame of a touch has nothing to compare with, so it only records the position.
    if (!oldTouchPositions[0]) {
        oldTouchPositions[0] = now;
        return;
    }
    const float dx = now.x - oldTouchPositions[0]->x, dy = now.y - oldTouchPositions[0]->y;
    const Vector3 p = transform().position();
    // Turns the screen movement by 45 degrees on the ground plane: dx = 20, dy = 0 moves x and z
    // by +1 each, while dx = 0, dy = 20 moves x by -1 and z by +1. Height is unchanged.
    const Vector3 next{p.x + (dx - dy) / 20, p.y, p.z + (dx + dy) / 20};
    const Vector3 anchor = anaPos ? anaPos->transform().position() : Vector3{0, 0, 0};
    // A step that would reach the limit around anaPos, or around the origin without it, is dropped
    // whole. The touch position is still updated, so refused movement does not add up.
    if (Vector3::Distance(next, anchor) < limit) transform().SetPosition(next);
    oldTouchPositions[0] = now;
}
