/*
 * Runs the client's connection to a map server and the character screen that depends on it.
 * ClientNetwork opens a ClientConnection and watches it for a close or a missing answer, while
 * CharLoad polls the same connection each frame for a new character list. A list becomes slot
 * cards, a click on a card sets hedef, and creating, deleting and starting act on that slot.
 * Starting a character stores its zone and then its id in the encrypted preferences, closes the
 * connection quietly and loads mainScene, so the preferences carry the choice over the scene
 * change.
 */
#include "client/entry/character_screen.h"

#include "client/entry/account_panels.h"
#include "client/entry/client_web.h"
#include "client/entry/zone_entry.h"
#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/ui_utils.h"
#include "net/network_identity.h"
#include "network_manager/client_connection.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/widgets.h"

namespace {
// One handle for the whole process, refilled by Instance() when it no longer yields a usable
// object.
Handle<ClientNetwork>& CachedNetwork() {
    static Handle<ClientNetwork> h;
    return h;
}
}  // namespace

// ---------------------------------------------------------------- the client network manager

ClientNetwork::ClientNetwork(const nlohmann::json& j)
    : HOST(j.value("HOST", false)), gameConnectDelay(j.value("gameConnectDelay", 4.0f)) {}

// Defined here, where ClientConnection is a complete type, as the unique_ptr holding it needs for
// deletion.
ClientNetwork::~ClientNetwork() = default;

// Returns null when no tagged object carries the component, so callers check the result. A miss is
// not final: the next call finds the handle empty and searches again.
ClientNetwork* ClientNetwork::Instance() {
    if (ClientNetwork* n = CachedNetwork().Get(); n && !n->IsDestroyRequested()) return n;
    ClientNetwork* found = nullptr;
    if (SceneObject* o = Scene::FindWithTag("ClientNetwork")) found = o->GetComponent<ClientNetwork>();
    CachedNetwork() = found;
    return found;
}

// The screen is recognised by its scene name alone; renaming the scene would turn its connection
// into a game connection.
bool ClientNetwork::onCharacterSelect() const { return Scene::activeSceneName() == "serverSec"; }

void ClientNetwork::Start() {
    // A map server loads the same scene files and never starts a client.
    if (Application::HasArg("-doruvida")) {
        SetEnabled(false);
        return;
    }
    // The character screen is left out here because Update() starts its connection after counting
    // frames. With HOST set, neither way starts one.
    if (!onCharacterSelect() && !HOST) After(gameConnectDelay, [this] { StartClient(); }, "Yukle");
}

// Connects at most once in the life of this component: connection_ is kept after a loss and given
// up only in OnDestroy(), so a later call returns at once. Another attempt needs a newly loaded
// scene.
void ClientNetwork::StartClient() {
    if (connection_) return;
    // Only a scene loaded outside the chain has no address (a tool, a test's own client); it
    // makes no connection object at all, which would take part in the process's network state.
    if (EncryptedPrefs::GetString("serverIP").empty()) {
        Log::Warning("game connection: no map server address is stored; not connecting");
        return;
    }
    connection_ = std::make_unique<ClientConnection>();
    ClientConnection& c = *connection_;
    std::string host;
    uint16_t port = 0;
    const bool ok = c.LoadFromPreferences(static_cast<uint16_t>(ClientSettings::Current().basePort), host, port);
    c.onCharacterSelect = onCharacterSelect();
    // If the scene has no disconnect panel, the disconnect text falls through to the ordinary
    // popup like any other message.
    c.ShowPopup = [](const std::string& text) {
        // The disconnect panel says it, with its way back; the popup would only cover it.
        if (text == "Disconnected from server.")
            if (auto* w = DisconnectedFromServer::Instance()) return w->ShowPanel();
        if (PopupManager* p = PopupManager::Instance()) p->ShowPopup(text);
    };
    c.LoadZone = [](int32_t) { Scene::LoadScene("mainScene"); };
    c.ShowAccountSuspended = [] {
        if (SceneObject* o = Scene::Find("AccountSuspended")) o->SetActive(true);
    };
    // An address that is stored but unusable is reported with the panel, unlike the absent one
    // above, which only leaves a log line.
    if (!ok || host.empty()) {
        Lost("the stored map server address is not usable");
        return;
    }
    // Scene objects are registered before Connect(), so the client knows them before the first
    // message can arrive. Identities with sceneId 0 are passed over, and the character screen
    // registers none.
    if (!c.onCharacterSelect)
        for (NetworkIdentity* id : Scene::FindComponents<NetworkIdentity>(true))
            if (id->sceneId != 0) c.client().RegisterSceneObject(*id);
    Log::Info("connecting to " + host + ":" + std::to_string(port) +
              (c.onCharacterSelect ? " (character screen)" : " (game)"));
    // The start time and the disconnect count are both taken before Connect(), so a close counted
    // during that call still differs from disconnectsSeen_ in the next Update().
    connectStartedAt_ = Time::realtimeSinceStartup();
    disconnectsSeen_ = c.disconnects;
    c.Connect(host, port);
}

// Both flags have to be set before Disconnect(), or the close could still bring up a message. The
// connection object stays; if its count moves, Update() still calls Lost(), which logs and then
// stops at the flag.
void ClientNetwork::CloseSilently() {
    if (!connection_) return;
    connection_->DontShowPopUp = true;
    if (auto* w = DisconnectedFromServer::Instance()) w->DontShowPopUp = true;
    connection_->Disconnect();
}

void ClientNetwork::Lost(const std::string& why) {
    Log::Warning("game connection: " + why);
    if (connection_ && connection_->DontShowPopUp) return;
    if (auto* w = DisconnectedFromServer::Instance()) w->ShowPanel();
}

void ClientNetwork::Update() {
    if (onCharacterSelect() && !setEt) {
        // The character-select login starts on the 11th frame, once.
        ++i;
        // With HOST set this return is taken each frame, so setEt stays false and nothing below
        // runs on the character screen.
        if (i <= 10 || HOST) return;
        setEt = true;
        StartClient();
    }
    if (!connection_) return;
    ClientConnection& c = *connection_;
    // A counter is compared instead of a state, so a close is noticed even if it happened between
    // two frames, and several closes are reported once. Clearing the start time keeps the timeout
    // from reporting the same loss again.
    if (c.disconnects != disconnectsSeen_) {
        disconnectsSeen_ = c.disconnects;
        connectStartedAt_ = -1;
        Lost("the connection was closed");
        return;
    }
    // A negative start time means that no attempt is waiting for an answer.
    if (connectStartedAt_ >= 0) {
        // Ready means the map server answered: the character list, or the game login's answer.
        if (c.clientConnectReceived || c.isCharactersAvailableOnClient) connectStartedAt_ = -1;
        else if (Time::realtimeSinceStartup() - connectStartedAt_ > ClientSettings::Current().connectTimeoutSeconds) {
            connectStartedAt_ = -1;
            c.DontShowPopUp = true;  // the panel below says it
            c.Disconnect();
            // Takes in the close made just above, so the next frame does not treat it as a new
            // loss. The panel is opened directly because Lost() would stop at DontShowPopUp.
            disconnectsSeen_ = c.disconnects;
            if (auto* w = DisconnectedFromServer::Instance()) w->ShowPanel();
            Log::Warning("game connection: the map server did not answer in time");
            return;
        }
    }
    // The loading screen is told once per component, and only after clientConnectReceived; a
    // character list alone does not trigger it.
    if (!loadingReported_ && c.clientConnectReceived) {
        loadingReported_ = true;
        if (auto* l = Scene::FindComponent<LoadingScreen>(true)) l->yukle();
    }
}

void ClientNetwork::OnDestroy() {
    // A scene load ends the scene's connection without the disconnect panel.
    if (connection_) {
        connection_->DontShowPopUp = true;
        connection_.reset();
    }
}

// ---------------------------------------------------------------- equipment of a listed character

std::vector<std::string> EquipmentOf(const std::string& inventory, std::size_t slots) {
    // The result has one entry per place, and an empty string means nothing to show. Skipped
    // fields therefore never shift the later places.
    std::vector<std::string> equipment(slots);
    if (inventory.size() <= 10) return equipment;
    std::vector<std::string> f = ClientWeb::Split(inventory, ",");
    // Equipment starts at field index 52, so at least 53 fields are needed. With 11 slots the loop
    // reads fields 52 to 62, and a shorter list leaves the remaining places empty.
    if (f.size() < 53) return equipment;
    for (std::size_t k = 0; k < slots && 52 + k < f.size(); ++k) {
        const std::string& field = f[52 + k];
        if (field.empty() || field == "0" || field.size() < 9) continue;
        // The first nine characters are the item id, and the dictionary is keyed by the stable
        // hash of that id. What follows the id depends on the kind of item.
        const std::string id = field.substr(0, 9);
        auto it = ScriptableItem::dictById().find(Extensions::GetStableHashCode(id));
        if (it == ScriptableItem::dictById().end() || !it->second) continue;
        const ScriptableItem& def = *it->second;
        // The amount only decides whether the name is shown. An upgradable item needs three more
        // characters that parse as a number (9 + 3 = 12) and keeps amount 1. Another item whose id
        // starts with "IT" gets 0 and is left out. The rest carry a ten-character count (9 + 10 =
        // 19): an id followed by "0000000003" gives 3 and is shown, while a count of zero is not.
        int64_t amount = 1;
        if (def.IsUpgradable) {
            if (field.size() < 12 || !Numbers::TryParseInt(field.substr(9, 3))) continue;
        } else if (id.rfind("IT", 0) == 0) {
            amount = 0;
        } else {
            if (field.size() < 19) continue;
            auto n = Numbers::TryParseInt64(field.substr(9, 10));
            if (!n) continue;
            amount = *n;
        }
        if (amount > 0) equipment[k] = def.name;
    }
    return equipment;
}

// ---------------------------------------------------------------- the character screen

CharLoad::CharLoad(const nlohmann::json& j) : selectDelay(j.value("selectDelay", 5.0f)), settings_(j) {
    // At most three flags are read, one per slot; a shorter or absent array leaves the others at
    // their defaults. An entry that is not a boolean makes get<bool>() throw.
    if (j.contains("girisOlsunMu") && j["girisOlsunMu"].is_array())
        for (std::size_t k = 0; k < 3 && k < j["girisOlsunMu"].size(); ++k) girisOlsunMu[k] = j["girisOlsunMu"][k].get<bool>();
}

SceneObject* CharLoad::Ref(const std::string& name) const { return FindSceneReference(*this, name); }

// The pointer leads into characters, which ShowList() replaces, so it must not be kept until a
// later list. Null means the slot is empty.
const CharacterPreview* CharLoad::InSlot(int32_t slot) const {
    for (const CharacterPreview& p : characters)
        if (p.slot == slot) return &p;
    return nullptr;
}

void CharLoad::Start() {
    if (Application::HasArg("-doruvida")) {
        SetEnabled(false);
        return;
    }
    // Stays up until ShowList() hides it with the first list.
    SetActive(Ref("loadin"), true);
    SetActive(Ref("createGO"), false);
    SetActive(Ref("deletePanel"), false);
    SetActive(Ref("NationPanel"), false);
    for (int32_t s = 0; s < 3; ++s) {
        const std::string n = std::to_string(s);
        OnClick(Ref("Slot" + n), [this, s] { selectSlot(s); });
        OnClick(Ref("Create" + n), [this, s] { CreateCharacter(s); });
    }
    // The index in classNames is also the job number that is sent to the server. The arrows below
    // stop at the ends, 0 and 3, and do not wrap round.
    for (int32_t c = 0; c < 4; ++c) OnClick(Ref(classNames[static_cast<std::size_t>(c)]), [this, c] { anaJobSec(c); });
    OnClick(Ref("LeftJob"), [this] { if (selectedJob > 0) anaJobSec(selectedJob - 1); });
    OnClick(Ref("RightJob"), [this] { if (selectedJob <= 2) anaJobSec(selectedJob + 1); });
    OnClick(Ref("createButton"), [this] { CreateChar(); });
    OnClick(Ref("cancelCreate"), [this] { CancelCreate(); });
    OnClick(Ref("start"), [this] { SelectCharacter(); });
    OnClick(Ref("delete"), [this] { ShowDeleteScreen(); });
    OnClick(Ref("deleteConfirm"), [this] { DeleteCharacter(); });
    OnClick(Ref("deleteCancel"), [this] { SetActive(Ref("deletePanel"), false); });
    OnClick(Ref("back"), [] {
        // Closing quietly before the scene change keeps the disconnect panel from appearing when
        // the player leaves on purpose.
        if (auto* n = ClientNetwork::Instance()) n->CloseSilently();
        Scene::LoadScene("oyunGiris");
    });
    // The member pointer lets one loop bind all the plus and minus buttons: this->*b.stat gives
    // StatPoint() a reference to the real field, so the click changes that field and not a copy.
    struct StatButton {
        const char* name;
        int32_t CharLoad::*stat;
    };
    for (StatButton b : {StatButton{"str", &CharLoad::str}, StatButton{"dex", &CharLoad::dex},
                         StatButton{"hp", &CharLoad::hp}, StatButton{"int", &CharLoad::intt},
                         StatButton{"mp", &CharLoad::mp}}) {
        OnClick(Ref(std::string(b.name) + "Plus"), [this, b] { StatPoint(this->*b.stat, 1); });
        OnClick(Ref(std::string(b.name) + "Minus"), [this, b] { StatPoint(this->*b.stat, -1); });
    }
    for (uint8_t n : {uint8_t{1}, uint8_t{2}})
        OnClick(Ref(n == 1 ? "NationHuman" : "NationVazez"), [n] {
            // The connection is looked up at the click, because it does not exist yet when Start()
            // binds the button.
            if (auto* net = ClientNetwork::Instance(); net && net->connection()) net->connection()->selectNat(n);
        });
}

void CharLoad::Update() {
    ClientNetwork* net = ClientNetwork::Instance();
    ClientConnection* c = net ? net->connection() : nullptr;
    if (!c) return;
    SetActive(Ref("NationPanel"), c->nationChoiceShown);
    if (!c->isCharactersAvailableOnClient || !c->charactersAvailableMsg) return;
    // Each list is taken in once, when the stored message mark differs from the connection's. The
    // lowest listed slot is then selected, so characters in slots 2 and 0 select slot 0, whatever
    // was selected before.
    if (c->lastCharactersAvailableMessage != lastCharactersAvailableMessage) {
        lastCharactersAvailableMessage = c->lastCharactersAvailableMessage;
        ShowList(*c->charactersAvailableMsg);
        int32_t lowest = -1;
        for (const CharacterPreview& p : characters)
            if (lowest < 0 || p.slot < lowest) lowest = p.slot;
        if (lowest >= 0) selectSlot(lowest);
        // ShowList() only adds cards, so a slot missing from the new list, such as after a
        // deletion, is cleared here.
        for (int32_t s = 0; s < 3; ++s)
            if (!InSlot(s)) {
                MyCharacters.erase(s);
                RefreshSlotCard(s);
            }
    }
    nation = c->nation;
    // A first list comes before the nation is chosen; the choice is the account's nation then.
    if (irk == 0) irk = nation;
    if (CameraStart) sayac += Time::deltaTime();
    // From 0.7 s after the first list the name is checked again each frame, so the create button
    // follows the typing. Once a character has been started the buttons are left alone.
    if (sayac >= 0.7f && !gameStarded) {
        const bool allowed = NetworkManagerMMO::IsAllowedCharacterName(TextOf(Ref("nameInput")));
        SetInteractable(Ref("createButton"), allowed);
        SetActive(Ref("characterNamenotAllowed"), !allowed);
        SetInteractable(Ref("start"), MyCharacters.count(hedef) > 0);
    }
}

void CharLoad::ShowList(const CharactersAvailableMsg& m) {
    CameraStart = true;
    // After a start the loading cover belongs to the scene change, so a late list must not hide
    // it.
    if (!gameStarded) SetActive(Ref("loadin"), false);
    characters = m.characters;
    irk = m.nation;
    for (const CharacterPreview& p : characters) {
        // Slots outside 0 to 2 have no card. A slot that already has one keeps its copy, so its
        // inventory is not parsed again for each list.
        if (p.slot < 0 || p.slot > 2 || MyCharacters.count(p.slot)) continue;
        DisplayCopy copy;
        copy.character = p;
        // Eleven equipment places, as the player templates have them.
        copy.equipment = EquipmentOf(p.inventory, 11);
        MyCharacters[p.slot] = copy;
    }
    for (int32_t s = 0; s < 3; ++s) {
        RefreshSlotCard(s);
        if (MyCharacters.count(s) && !firstSelect) {
            firstSelect = true;
            selectSlot(s);
        }
    }
}

void CharLoad::RefreshSlotCard(int32_t s) {
    const std::string n = std::to_string(s);
    auto it = MyCharacters.find(s);
    const bool has = it != MyCharacters.end();
    SetActive(Ref("Create" + n), !has);
    SetActive(Ref("Slot" + n), has);
    if (!has) return;
    const CharacterPreview& p = it->second.character;
    SceneObject* card = Ref("Slot" + n);
    if (!card) return;
    auto child = [&](const char* name) -> SceneObject* {
        Transform* t = card->transform().Find(name);
        return t ? &t->sceneObject() : nullptr;
    };
    SetText(child("Name"), p.name);
    SetText(child("Level"), "Level " + std::to_string(p.level));
    std::string kit;
    for (const std::string& e : it->second.equipment)
        if (!e.empty()) kit += (kit.empty() ? "" : ", ") + e;
    SetText(child("Equipment"), kit);
}

// hedef is set even for an empty slot, since that is where a new character will go. The start and
// delete buttons need both a character and the slot's girisOlsunMu flag.
void CharLoad::selectSlot(int32_t s) {
    if (s < 0 || s > 2) return;
    hedef = s;
    const CharacterPreview* p = InSlot(s);
    if (girisOlsunMu[static_cast<std::size_t>(s)] && p) {
        SetInteractable(Ref("create"), false);
        SetInteractable(Ref("start"), true);
        SetInteractable(Ref("delete"), true);
        SetText(Ref("isim"), p->name);
        SetText(Ref("level"), std::to_string(p->level));
        SetText(Ref("clas"), p->className);
    } else {
        SetInteractable(Ref("create"), true);
        SetInteractable(Ref("start"), false);
        SetInteractable(Ref("delete"), false);
        SetText(Ref("isim"), "");
        SetText(Ref("level"), "");
        SetText(Ref("clas"), "");
    }
}

void CharLoad::CreateCharacter(int32_t slot) {
    hedef = slot;
    SetActive(Ref("createGO"), true);
    SetActive(Ref("selectGO"), false);
    // The current class is applied again so that the preview uses the nation known by now, which
    // may have arrived after the class was last chosen.
    anaJobSec(selectedJob);
}

void CharLoad::anaJobSec(int32_t c) {
    if (c < 0 || c > 3) return;
    selectedJob = c;
    job = c;
    std::string cls = classNames[static_cast<std::size_t>(c)];
    std::string lower = cls;
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The two texts use different keys: a class called Abc is looked up as "abc" for its name and
    // as "Abc_desc" for its description.
    SetText(Ref("className"), Dil::Get(lower));
    SetText(Ref("classDesc"), Dil::Get(cls + "_desc"));
    // The preview wears the account's nation.
    onizleme = cls + (irk == 1 ? " Human" : " Vazez");
    SetText(Ref("classPreview"), onizleme);
}

// Points only move between kalanBonus and the stat, so their sum stays the same, and only the sign
// of change matters. With a stat of 50 and one bonus point, plus gives 51 and 0 and a second plus
// does nothing; minus returns to 50 and 1, and 50 is the floor.
void CharLoad::StatPoint(int32_t& stat, int32_t change) {
    if (change > 0) {
        if (kalanBonus > 0) {
            --kalanBonus;
            ++stat;
        }
    } else if (stat > 50) {
        --stat;
        ++kalanBonus;
    }
}

void CharLoad::CreateChar() {
    onizleme.clear();
    SetActive(Ref("selectGO"), true);
    SetActive(Ref("createGO"), false);
    // The request is sent without waiting for an answer. The slot is shown as it was until
    // Update() picks up a new list with the character in it.
    if (auto* net = ClientNetwork::Instance(); net && net->connection())
        net->connection()->CreateCharacter(TextOf(Ref("nameInput")), job, hedef);
    selectSlot(hedef);
}

void CharLoad::CancelCreate() {
    onizleme.clear();
    SetActive(Ref("selectGO"), true);
    SetActive(Ref("createGO"), false);
    SetText(Ref("classDesc"), "Sol menüden bir sınıf seç!");
    selectSlot(hedef);
}

void CharLoad::SelectCharacter() {
    const CharacterPreview* p = InSlot(hedef);
    if (!p || gameStarded) return;
    // Id and zone are copied because p may dangle once a new list replaces characters during the
    // delay. gameStarded blocks a second start.
    selectedCharId = p->charID;
    selectedZoneId = p->zone;
    gameStarded = true;
    SetActive(Ref("loadin"), true);
    After(selectDelay, [this] {
        EncryptedPrefs::SetInt("zone", selectedZoneId);
        EncryptedPrefs::Save();
        if (auto* y = Scene::FindComponent<LoadGame>(true)) y->LoadScene(selectedCharId);
    });
}

void CharLoad::ShowDeleteScreen() {
    // Hides the error left from an earlier wrong confirmation.
    SetActive(Ref("deletePasswordHata"), false);
    SetActive(Ref("deletePanel"), true);
}

void CharLoad::DeleteCharacter() {
    // The confirmation is checked locally before anything is sent; a wrong one leaves the panel
    // open for another try.
    if (!Account::ConfirmedBy(TextOf(Ref("deletePassword")))) {
        SetActive(Ref("deletePasswordHata"), true);
        return;
    }
    const CharacterPreview* p = InSlot(hedef);
    if (auto* net = ClientNetwork::Instance(); net && net->connection())
        net->connection()->DeleteCharacter(p ? p->charID : -1);
    SetActive(Ref("deletePanel"), false);
}

void LoadGame::LoadScene(int32_t characterId) {
    EncryptedPrefs::SetInt("selectedChr", characterId);
    EncryptedPrefs::Save();
    if (auto* net = ClientNetwork::Instance()) net->CloseSilently();
    // The id is saved and the connection closed before this wait begins. With the default
    // selectDelay of 5 s, mainScene loads about 6 s after the click on start.
    After(1.0f, [] { Scene::LoadScene("mainScene"); });
}
