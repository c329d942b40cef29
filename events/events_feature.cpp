#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/event_settings.h"
#include "net/network_connection.h"
#include "platform/engine/scene.h"
#include "social/whispers.h"
#include "world/travel/travel.h"

namespace {

// The entering panel's request; the manager of the scene decides.
void CmdEnterEventRequest(Player& p, std::string enteringEventNameGelen) {
    if (EventSettings* m = EventSettings::Find()) m->RequestPlayerEnterAnEvent(p, enteringEventNameGelen);
}

}  // namespace

void RegisterEventsFeature() {
    if (!Scene::IsRegistered("EventSettings")) Scene::RegisterComponent<EventSettings>("EventSettings");
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdEnterEventRequest", &CmdEnterEventRequest);
    EventHooks& h = EventHooks::Current();
    if (!h.TeleportTo) h.TeleportTo = &Travel::TargetTeleportTo;
    if (!h.SendWhisperFromServer) h.SendWhisperFromServer = &Whispers::SendWhisperFromServer;
    if (!h.Disconnect)
        h.Disconnect = [](Player& p) {
            if (NetworkConnectionToClient* c = p.connectionToClient()) c->Disconnect();
        };
}
