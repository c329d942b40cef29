/*
 * Drives three HUD parts: the panel offered after the local player dies, the shortcut buttons and
 * the message popup. UIRespawn::Update notices zero health, starts a countdown and schedules
 * PanelAc to open the panel, and it hides the panel once health is back. UIShortcuts waits for a
 * local player and then wires its buttons a single time through yap. UIPopup acts only when Show
 * is called.
 */
#include "client/hud/respawn_panel.h"

#include "client/hud/hud_refs.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

UIRespawn::UIRespawn(const nlohmann::json& j)
    : panel_(Json::GetString(j, "panel")),
      button_(Json::GetString(j, "button")),
      buttonRespawnHere_(Json::GetString(j, "buttonRespawnHere")),
      respawnHereText_(Json::GetString(j, "respawnHereText")) {}

// Once the panel is open, its visible state keeps Update from scheduling another opening, so
// aciliyor can be cleared here.
void UIRespawn::PanelAc() {
    HudRefs::Show(HudRefs::Object(*this, panelO_, panel_), true);
    aciliyor = false;
}

void UIRespawn::Update() {
    auto* here = HudRefs::Get<Button>(*this, buttonRespawnHereO_, buttonRespawnHere_);
    auto* caption = HudRefs::Get<UIText>(*this, respawnHereTextO_, respawnHereText_);
    // The countdown subtracts the frame time, so it has to run each frame, ahead of the player
    // check and the ten-call gate. The cast cuts the fraction: 8.7 reads as 8s. The button is
    // freed when less than 0.1 is left.
    if (respanwHereSayac > 0) {
        if (here) here->SetInteractable(false);
        respanwHereSayac -= Time::deltaTime();
        if (caption) caption->SetText(Dil::Get("respawn_here") + "(" + std::to_string(static_cast<int>(respanwHereSayac)) + "s)");
        if (respanwHereSayac < 0.1f) {
            if (here) here->SetInteractable(true);
            if (caption) caption->SetText(Dil::Get("respawn_here"));
        }
    }
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    if (++i < 10) return;
    i = 0;
    SceneObject* panel = HudRefs::Object(*this, panelO_, panel_);
    const bool shown = panel && panel->activeSelf();
    // aciliyor marks an opening already scheduled; without it, later checks during the 1.5 second
    // delay would schedule more. The countdown starts here and not with the panel, so about 8.5 of
    // its 10 seconds remain when the panel appears.
    if (!shown && p->health() == 0 && !aciliyor) {
        respanwHereSayac = 10;
        aciliyor = true;
        After(1.5f, [this] { PanelAc(); }, "PanelAc");
    }
    if (shown && p->health() > 0) HudRefs::Show(panel, false);
    if (auto* b = HudRefs::Get<Button>(*this, buttonO_, button_))
        Extensions::SetListener(b->onClick, [p] { PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdRespawn"); });
    if (here) Extensions::SetListener(here->onClick, [p] { PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdRespawnHere"); });
}

UIShortcuts::UIShortcuts(const nlohmann::json& j)
    : inventoryButton_(Json::GetString(j, "inventoryButton")),
      skillsButton_(Json::GetString(j, "skillsButton")),
      characterInfoButton_(Json::GetString(j, "characterInfoButton")),
      sitButton_(Json::GetString(j, "sitButton")),
      inventoryPanel_(Json::GetString(j, "inventoryPanel")),
      skillsPanel_(Json::GetString(j, "skillsPanel")),
      characterInfoPanel_(Json::GetString(j, "characterInfoPanel")) {}

void UIShortcuts::Update() {
    // From the twentieth call on the gate stays open, so the player is looked for each frame until
    // there is one.
    if (yapildi || ++updatesayac < 20) return;
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    player = Handle<Player>(*p);
    yap();
    yapildi = true;
}

void UIShortcuts::SIT() {
    if (Player* p = player.Get()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdSit");
}

// Has to run once only, because AddListener stacks: wired twice, one click would open a panel and
// close it again. The lambdas refer to this component's handle members but copy the paths.
void UIShortcuts::yap() {
    auto toggle = [this](Handle<SceneObject>& cached, const std::string& path) {
        return [this, &cached, path] {
            if (SceneObject* o = HudRefs::Object(*this, cached, path)) o->SetActive(!o->activeSelf());
        };
    };
    if (auto* b = HudRefs::Get<Button>(*this, inventoryButtonO_, inventoryButton_))
        b->onClick.AddListener(toggle(inventoryPanelO_, inventoryPanel_));
    if (auto* b = HudRefs::Get<Button>(*this, skillsButtonO_, skillsButton_)) b->onClick.AddListener(toggle(skillsPanelO_, skillsPanel_));
    if (auto* b = HudRefs::Get<Button>(*this, characterInfoButtonO_, characterInfoButton_)) {
        b->onClick.AddListener(toggle(characterInfoPanelO_, characterInfoPanel_));
        b->onClick.AddListener([this] {
            if (Player* p = player.Get()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdSyncNationalPoints");
        });
    }
    if (auto* b = HudRefs::Get<Button>(*this, sitButtonO_, sitButton_)) b->onClick.AddListener([this] { SIT(); });
}

UIPopup::UIPopup(const nlohmann::json& j) : panel_(Json::GetString(j, "panel")), messageText_(Json::GetString(j, "messageText")) {}

void UIPopup::Show(const std::string& message) {
    SceneObject* panel = HudRefs::Object(*this, panelO_, panel_);
    auto* text = HudRefs::Get<UIText>(*this, messageTextO_, messageText_);
    // The open state is read before the panel is shown below; in the other order a new message
    // would be appended to old text from a closed popup.
    if (text) text->SetText(panel && panel->activeSelf() ? text->text() + ";\n" + message : message);
    HudRefs::Show(panel, true);
}

void RegisterRespawnPanel() {
    if (!Scene::IsRegistered("UIRespawn")) Scene::RegisterComponent<UIRespawn>("UIRespawn");
    if (!Scene::IsRegistered("UIShortcuts")) Scene::RegisterComponent<UIShortcuts>("UIShortcuts");
    if (!Scene::IsRegistered("UIPopup")) Scene::RegisterComponent<UIPopup>("UIPopup");
}
