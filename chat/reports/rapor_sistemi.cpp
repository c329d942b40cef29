/*
 * Fills a report form with details of the local player and posts it together with a typed title
 * and text. Start reads the details once into the panel's strings, shows them and wires the send
 * button. The button leads through RaporGonder, which does the checks, to Upload, which sends
 * those same strings. The uploading flag spans the time from the post to its callback. The
 * registration function at the end also covers the ticket panel's components.
 */
#include "chat/reports/rapor_sistemi.h"

#include "chat/reports/ticket_manager.h"

#include <sstream>

#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

namespace {

// A preference that cannot be read is logged and becomes an empty string, so an exception here
// does not stop Start or Upload halfway.
std::string Enciphered(const char* key) {
    try {
        return EncryptedPrefs::GetString(key);
    } catch (const std::exception& e) {
        Log::Warning(std::string("preference ") + key + ": " + e.what());
        return {};
    }
}

template <class T> T* Child(Component& c, const char* name) {
    Transform* t = c.transform().Find(name);
    return t ? t->sceneObject().GetComponent<T>() : nullptr;
}

}  // namespace

// Only 2 selects the Ork text; every other value, 0 included, gives the Nord one.
std::string RaporSistemi::NationText(int32_t nation) { return nation == 2 ? "Ork Hükümleri" : "Nord İmparatorluğu"; }

// Default stream formatting keeps six significant digits and drops trailing zeros: 12.5 and -3
// give "12.5,-3", and 1234.567 is written as 1234.57.
std::string RaporSistemi::Position(float x, float y) {
    std::ostringstream out;
    out << x << "," << y;
    return out.str();
}

void RaporSistemi::Start() {
    if (auto* b = Child<InputField>(*this, "baslik")) baslik = b;
    if (auto* r = Child<InputField>(*this, "rapor")) rapor = r;
    if (Transform* t = transform().Find("gonderildi")) gonderildi = &t->sceneObject();
    if (auto* send = Child<Button>(*this, "send")) send->onClick.AddListener([this] { RaporGonder(); });
    player = Utils::ClientLocalPlayer();
    // Read outside the player check, so the account name is filled in even when there is no local
    // player; the other five strings then stay empty.
    hesapAdi = Enciphered("id");
    if (player) {
        karakterAdi = player->entityName();
        ulus = NationText(player->nation.Get());
        sinif = player->className;
        Vector3 at = player->transform().position();
        konum = Position(at.x, at.y);
        seviye = std::to_string(player->level.Get());
    }
    const std::pair<const char*, const std::string*> texts[] = {{"hesapAdi", &hesapAdi}, {"karakterAdi", &karakterAdi},
                                                               {"ulus", &ulus},         {"sinif", &sinif},
                                                               {"konum", &konum},       {"seviye", &seviye}};
    for (auto [name, value] : texts)
        if (auto* t = Child<UIText>(*this, name)) t->SetText(*value);
}

void RaporSistemi::RaporGonder() {
    InputField* b = baslik.Get();
    InputField* r = rapor.Get();
    // A missing input, an empty text or a post still under way makes the click do nothing. Upload
    // does not repeat these checks.
    if (!b || !r || b->text().empty() || r->text().empty() || uploading) return;
    Upload(b->text(), r->text());
}

void RaporSistemi::Upload(const std::string& title, const std::string& text) {
    WebForm form;
    form.AddField("hesapAdi", hesapAdi);
    form.AddField("karakterAdi", karakterAdi);
    form.AddField("ulus", ulus);
    form.AddField("sinif", sinif);
    form.AddField("konum", konum);
    form.AddField("seviye", seviye);
    form.AddField("rapor", text);
    form.AddField("baslik", title);
    form.AddField("apiSecret", Enciphered("apiSecret"));
    uploading = true;
    // The panel can be destroyed before the answer comes, so the callback holds a handle and gives
    // up when it resolves to null.
    Handle<RaporSistemi> self(this);
    WebApi::Post("/raporAdd.php", std::move(form), [self](bool ok, const std::string&) {
        RaporSistemi* panel = self.Get();
        if (!panel) return;
        // Reset before the result is looked at; otherwise one failed post would keep RaporGonder
        // blocked for as long as the panel lives.
        panel->uploading = false;
        if (!ok) return;  // the typed report stays for another try
        if (SceneObject* done = panel->gonderildi.Get()) done->SetActive(true);
        if (InputField* b = panel->baslik.Get()) b->SetText("");
        if (InputField* r = panel->rapor.Get()) r->SetText("");
    });
}

void RegisterReportComponents() {
    // RaporSistemi stands for all four registrations, which makes repeated calls harmless. A
    // component added below is registered only together with it.
    if (Scene::IsRegistered("RaporSistemi")) return;
    Scene::RegisterComponent<RaporSistemi>("RaporSistemi");
    Scene::RegisterComponent<TicketManager>("TicketManager");
    Scene::RegisterComponent<TicketTicketName>("TicketTicketName");
    Scene::RegisterComponent<TicketMessage>("TicketMessage");
}
