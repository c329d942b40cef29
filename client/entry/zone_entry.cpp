/*
 * Drives the client's panels in a zone scene: it moves the loading bar, notices when the local
 * player is lost, and handles channel changes, realm changes and leaving. The channel panel is
 * built from the preferences that the launcher's channel list saved, and a change of channel
 * writes the new choice there before reloading the scene. Leaving on purpose has to silence the
 * disconnect watcher first, because the watcher only sees that the player object has gone and
 * cannot tell why. The registration at the end ties the component classes to their names and
 * passes realm news to the panel.
 */
#include "client/entry/zone_entry.h"

#include "client/hud/hud_panels.h"

#include <cmath>

#include "chat/chat_presentation.h"
#include "client/entry/account_panels.h"
#include "client/entry/character_screen.h"
#include "client/entry/client_web.h"
#include "client/entry/launcher.h"
#include "client/entry/launcher_news.h"
#include "client/entry/server_lists.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "network_manager/client_connection.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"

// ---------------------------------------------------------------- loading bar

void LoadingScreen::Start() {
    yazi = EntryRef(*this, settings_, "yazi");
    bg = EntryRef(*this, settings_, "bg");
}

void LoadingScreen::yukle() {
    // Switches Update to the phase in which the bar may finish, and starts the bar again from zero
    // for it. Update calls this once a local player exists, unless the flag is already set.
    yuklendi = true;
    fill = 0;
    SetText(yazi, "Loading characters...");
}

std::string LoadingScreen::text() const { return TextOf(yazi); }

void LoadingScreen::Update() {
    // A player that entered by another road (a map change) is loading characters too.
    if (!yuklendi && Utils::ClientLocalPlayer()) yukle();
    // Only frames that draw a 1 go further, and the step below is random too, so the bar moves
    // unevenly. Its pace follows the frame count, not the loading work or the clock.
    if (Random::Range(0, 3) != 1) return;
    // Reads fill when called, so the text shows the value after the step. Rounding down keeps "100
    // %" for a full bar: 0.999 still shows 99 %.
    auto percent = [&] { return std::to_string(static_cast<int>(std::floor(fill * 100))) + " %"; };
    // During a teleport the text stays at 0 % and fill is left alone, so this branch never hides
    // the screen.
    if (teleport) {
        SetText(yazi, Dil::GetParcali("loading_map") + " 0 %");
        return;
    }
    fill = std::min(1.0f, fill + 0.01f * static_cast<float>(Random::Range(0, 3)));
    if (bg)
        if (auto* img = bg->GetComponent<Image>()) img->SetFillAmount(fill);
    if (yuklendi) {
        SetText(yazi, Dil::GetParcali("loading_characters") + " " + percent());
        // The screen hides itself here, so Update must have seen the player, or yukle must have
        // been called, before it can go away.
        if (fill >= 1.0f) sceneObject().SetActive(false);
    } else {
        // Without the game connection the bar creeps on but never finishes.
        fill = std::min(fill, 0.99f);
        const char* key = Scene::activeSceneName() == "mainScene" ? "loading_map" : "connecting_game";
        SetText(yazi, Dil::GetParcali(key) + " " + percent());
    }
}

// ---------------------------------------------------------------- the disconnect watcher

DisconnectedFromServer* DisconnectedFromServer::Instance() {
    return Scene::FindComponent<DisconnectedFromServer>(true);
}

void DisconnectedFromServer::Start() {
    Show = EntryRef(*this, settings_, "Show");
    SetActive(Show, false);
    // Back to the launcher: the road starts again at the login.
    OnClick(EntryRef(*this, settings_, "backButton"), [] { Scene::LoadScene("oyunGiris"); });
}

void DisconnectedFromServer::ShowPanel() {
    // Leaves shown false, so the watcher keeps calling this each frame without effect. If the flag
    // were cleared after the player was lost, the panel would appear on the next frame.
    if (DontShowPopUp) return;
    // The panel may be asked for before Start has resolved the reference.
    if (!Show) Show = EntryRef(*this, settings_, "Show");
    SetActive(Show, true);
    shown = true;
}

void DisconnectedFromServer::Update() {
    // Nothing counts as a loss until a local player has been seen on a live connection; otherwise
    // the panel would open while the player is still entering.
    if (!setted) {
        // The player of this scene's own game connection.
        ClientNetwork* net = ClientNetwork::Instance();
        if (!net || !net->connection()) return;
        if (Player* p = Utils::ClientLocalPlayer()) {
            myPlayer = &p->sceneObject();
            setted = true;
        }
        return;
    }
    // The loss is judged from the player object, not from the connection. An object that is gone,
    // inactive or already marked for destruction counts as lost, and shown makes the panel open
    // just once.
    SceneObject* o = myPlayer.Get();
    if (o && o->activeInHierarchy() && !o->IsDestroyRequested()) return;
    if (!shown) ShowPanel();
}

// ---------------------------------------------------------------- channels and realms

void SelectServerParent::Start() {
    parent = EntryRef(*this, settings_, "parent");
    SlotOrginal = EntryRef(*this, settings_, "SlotOrginal");
    realmTransform = EntryRef(*this, settings_, "realmTransform");
    realmSlotOrginal = EntryRef(*this, settings_, "realmSlotOrginal");
    RealmNowText = EntryRef(*this, settings_, "RealmNowText");
    // The label's container stays hidden until SetRealms reports at least two realms.
    if (RealmNowText && RealmNowText->transform().parent())
        RealmNowText->transform().parent()->sceneObject().SetActive(false);
    // These are the keys that SunucuList::ShowChannels wrote: a count of 2 reads "server_0_..."
    // and "server_1_...". The prefixes and suffixes must stay the same in both places.
    const int32_t count = EncryptedPrefs::GetInt("serverCount");
    const std::string current = EncryptedPrefs::GetString("serverIP");
    for (int32_t i = 0; i < count && SlotOrginal && parent; ++i) {
        const std::string key = "server_" + std::to_string(i);
        SceneObject& b = Scene::Instantiate(*SlotOrginal, &parent->transform());
        b.SetActive(true);
        b.SetName("ChannelSwitch_" + std::to_string(i + 1));
        auto* s = b.GetComponent<SelectServerButton>();
        if (!s) s = &b.AddComponent<SelectServerButton>();
        s->port = EncryptedPrefs::GetInt(key + "_port", -1);
        s->ip = EncryptedPrefs::GetString(key + "_ip");
        s->ChannelName = EncryptedPrefs::GetString(key + "_name");
        s->ChannelId = EncryptedPrefs::GetString(key + "_serverId");
        // The channel in use cannot be chosen; the address and its port make a channel here,
        // since the channels of one host share an address.
        const bool inUse = s->ip == current && s->port == EncryptedPrefs::GetInt("serverPort", -1);
        SetInteractable(&b, !inUse);
        OnClick(&b, [s] { s->SelectServer(); });
    }
}

void SelectServerParent::Update() {
    // The buttons get their labels here and not where they are created, so new ones are labelled
    // on the next update and the realm word follows the current language. Realm ids count from 0
    // but are shown from 1.
    for (auto* b : Scene::FindComponents<SelectServerButton>(true)) SetText(&b->sceneObject(), b->ChannelName);
    for (auto* r : Scene::FindComponents<SelectRealmButon>(true))
        SetText(&r->sceneObject(), Dil::Get("realm") + " " + std::to_string(r->realmId + 1));
}

void SelectServerParent::SetRealms(int32_t n, int32_t c) {
    // With fewer than two realms there is nothing to choose, so the panel is left as it is.
    if (n < 2 || !realmTransform) return;
    // The slots are rebuilt on each call, so the old ones go first. The loop walks a local copy of
    // the child list, which destroying the objects cannot disturb.
    std::vector<Transform*> children = realmTransform->transform().children();
    for (Transform* t : children) Scene::Destroy(t->sceneObject());
    SetText(RealmNowText, Dil::Get("realm") + " " + std::to_string(c + 1));
    if (RealmNowText && RealmNowText->transform().parent())
        RealmNowText->transform().parent()->sceneObject().SetActive(true);
    for (int32_t i = 0; i < n && realmSlotOrginal; ++i) {
        SceneObject& b = Scene::Instantiate(*realmSlotOrginal, &realmTransform->transform());
        b.SetActive(true);
        b.SetName("Realm_" + std::to_string(i + 1));
        auto* r = b.GetComponent<SelectRealmButon>();
        if (!r) r = &b.AddComponent<SelectRealmButon>();
        // The button needs its panel because the waiting time between realm changes is kept there,
        // shared by all realm buttons.
        r->parenttt = this;
        r->realmId = i;
        SetInteractable(&b, i != c);
        OnClick(&b, [r] { r->SelectServer(); });
    }
}

void SelectServerButton::SelectServer() {
    // One admission at a time.
    if (waiting) return;
    waiting = true;
    ClientWeb::Call(*this, "/canLogIn.php?id=" + ChannelId, {}, [this](const ClientWeb::Reply& r) {
        // Cleared before the outcome is examined, so a failed or refused request can be tried
        // again.
        waiting = false;
        PopupManager* popup = PopupManager::Instance();
        if (r.failed) {
            if (popup) popup->ShowPopup("Undefined error.");
            return;
        }
        // Full, closed and unknown replies all end here with the same message, and the player
        // stays in the current channel.
        if (!ClientWeb::Has(r.text, "{yes}")) {
            if (popup) popup->ShowPopup("server_is_full_atm");
            return;
        }
        // The order matters: the disconnect command needs the local player, so it is sent while
        // the scene still stands. The new address is then saved, and the reload waits two seconds
        // so that it comes after both.
        LeaveGameSilently();
        EncryptedPrefs::SetInt("serverPort", port);
        EncryptedPrefs::SetString("serverIP", ip);
        EncryptedPrefs::Save();
        Prefs::SetString("channelName", ChannelName);
        Prefs::Save();
        After(2.0f, [this] { Relog(); });
    });
}

// Loading the same scene again runs the Start methods anew, and they pick up the channel saved
// above.
void SelectServerButton::Relog() { Scene::LoadScene(Scene::activeSceneName()); }

void SelectRealmButon::SelectServer() {
    SelectServerParent* panel = parenttt.Get();
    if (!panel) return;
    const float now = Time::time();
    // One change per ten seconds for the whole panel: after a change at 50, clicks are refused up
    // to and including 60. The stored time starts at 0, so clicks while the clock is at 10 or
    // below are refused too.
    if (now > panel->lastRealmChangeTime + 10.0f) {
        panel->lastRealmChangeTime = now;
        if (Player* p = Utils::ClientLocalPlayer())
            PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdChangeRealm", realmId);
        return;
    }
    // The log screen is reached through an interface, so each component of the tagged object is
    // tried with a cast. Without such an object the refusal is silent.
    if (SceneObject* o = Scene::FindWithTag("LogScreen"))
        for (Component* c : o->GetComponents<Component>())
            if (auto* log = dynamic_cast<ILogScreen*>(c)) log->addLog(PlayerScripts::AddLogGUIText(Dil::Get("wait_10_sec"), 0));
}

// ---------------------------------------------------------------- leaving

void ExitGame::Start() {
    OnClick(EntryRef(*this, settings_, "quitButton"), [this] { QuitFromGame(); });
    OnClick(EntryRef(*this, settings_, "characterButton"), [this] { GoToSelectCharacter(); });
}

void ExitGame::QuitFromGame() {
    // The connection is closed before quitting, while its object still exists.
    if (ClientNetwork* net = ClientNetwork::Instance()) net->CloseSilently();
    Application::Quit();
}

void ExitGame::GoToSelectCharacter() {
    // In this scene the request is refused before anything is closed, so the player stays
    // connected.
    if (Scene::activeSceneName() == "cz") {
        if (PopupManager* p = PopupManager::Instance()) p->ShowPopup("cannot_select_char_in_averd_gah");
        return;
    }
    // The player asked for it: no disconnect panel.
    if (ClientNetwork* net = ClientNetwork::Instance()) net->CloseSilently();
    Scene::LoadScene("serverSec");
}

// Read once, which is enough because a channel change reloads the scene.
void serverName::Start() { SetText(&sceneObject(), Prefs::GetString("channelName")); }

void HidePanelButton::Start() {
    SceneObject* target = FindSceneReference(*this, target_);
    // A handle is captured instead of the raw pointer, since the panel may be destroyed before the
    // button is pressed.
    OnClick(&sceneObject(), [target = Handle<SceneObject>(target)] { SetActive(target.Get(), false); });
}

// ---------------------------------------------------------------- registration

namespace {
template <class T> void Register(const char* name) {
    // A name that is already registered is left alone, so registering again does not replace it.
    if (!Scene::IsRegistered(name)) Scene::RegisterComponent<T>(name);
}
}  // namespace

void LeaveGameSilently() {
    // Both flags are set before the command goes out. When the server closes the connection the
    // player object disappears, and the watcher would otherwise open its panel. Unlike the exits
    // above, this leaves the closing to the server.
    if (auto* w = DisconnectedFromServer::Instance()) w->DontShowPopUp = true;
    if (ClientNetwork* net = ClientNetwork::Instance(); net && net->connection()) net->connection()->DontShowPopUp = true;
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::PlayerScripts, "CmdDisconnectFromServer");
}

void RegisterClientEntryComponents() {
    Register<Splash>("Splash");
    Register<LauncherNew>("LauncherNew");
    Register<Giris>("Giris");
    Register<Otp>("Otp");
    Register<versionText>("versionText");
    Register<RegionList>("RegionList");
    Register<RegionSlot>("RegionSlot");
    Register<SunucuList>("SunucuList");
    Register<ChannelInfos>("ChannelInfos");
    Register<ClientNetwork>("ClientNetwork");
    Register<CharLoad>("CharLoad");
    Register<LoadGame>("LoadGame");
    Register<LoadingScreen>("LoadingScreen");
    Register<DisconnectedFromServer>("DisconnectedFromServer");
    Register<SelectServerParent>("SelectServerParent");
    Register<SelectServerButton>("SelectServerButton");
    Register<SelectRealmButon>("SelectRealmButon");
    Register<ExitGame>("ExitGame");
    Register<serverName>("serverName");
    Register<HidePanelButton>("HidePanelButton");
    RegisterAccountComponents();
    RegisterLauncherNewsComponents();
    RegisterHudComponents();
    // The panel is looked up at each call, so the hook keeps working across scene changes. If the
    // scene has no such panel, the news is dropped.
    LoginRoadClientHooks::SetRealms() = [](int32_t count, int32_t current) {
        if (auto* p = Scene::FindComponent<SelectServerParent>(true)) p->SetRealms(count, current);
    };
}
