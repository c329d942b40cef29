/*
 * Turns the web server's delimited text replies into a chain of button lists and takes the player
 * from a region to an admitted channel. A region button asks the server list for that region, a
 * server button asks for its channels, and a channel button asks for admission. ShowChannels also
 * stores the channels in EncryptedPrefs under numbered keys, which the channel panel of the zone
 * scene reads later. A granted admission saves the chosen address, port and channel name before it
 * loads the next scene, because that scene reads them from the preferences.
 */
#include "client/entry/server_lists.h"

#include "client/entry/client_web.h"
#include "foundation/dil.h"
#include "foundation/ui_utils.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

LoadClass LoadClassOf(float load) {
    // Both limits are strict: 96 of 100 is Full, 80 of 100 is Busy, and exactly 0.7 is still
    // Quiet. Players over a capacity of 0 divide to infinity, which is Full.
    if (load > 0.95f) return LoadClass::Full;
    if (load > 0.7f) return LoadClass::Busy;
    return LoadClass::Quiet;  // also a load that is not a number (0 / 0)
}

namespace {

// A copy of a template object of the scene, shown, under the container.
SceneObject* Child(SceneObject* o, const char* path) {
    // Null passes through, so lookups can be chained: ShowChannels looks for "Text" under a
    // "Button" that may not exist.
    if (!o) return nullptr;
    Transform* t = o->transform().Find(path);
    return t ? &t->sceneObject() : nullptr;
}

std::optional<float> Number(const std::string& field) { return Numbers::TryParseFloat(field); }

}  // namespace

// ---------------------------------------------------------------- regions

void RegionList::Start() {
    ClientWeb::Call(*this, "/serverRegionList.php", {}, [this](const ClientWeb::Reply& r) {
        if (!r.failed) Show(ClientWeb::Clean(r.text));
    });
}

void RegionList::Show(const std::string& reply) {
    SceneObject* slot = EntryRef(*this, settings_, "regionSlot");
    SceneObject* parent = EntryRef(*this, settings_, "regionParent");
    SceneObject* listGO = EntryRef(*this, settings_, "sunucuListGO");
    SunucuList* list = listGO ? listGO->GetComponentInChildren<SunucuList>(true) : nullptr;
    // Records look like "EU/Europe/1", which gives an enabled button "Region_EU" labelled "Europe
    // (EU)". Pieces of two characters or fewer are skipped, while a longer record with fewer than
    // three fields ends the list and keeps the buttons already made.
    for (const std::string& rec : ClientWeb::Split(reply, "|")) {
        if (rec.size() <= 2) continue;
        std::vector<std::string> f = ClientWeb::Split(rec, "/");
        if (f.size() < 3) return;
        SceneObject* b = MakeFrom(slot, parent);
        if (!b) return;
        b->SetName("Region_" + f[0]);
        auto* rs = b->GetComponent<RegionSlot>();
        if (!rs) rs = &b->AddComponent<RegionSlot>();
        rs->regionCode = f[0];
        rs->regionList = &sceneObject();
        rs->sunucuListGO = listGO;
        rs->sunucuList = list;
        SetText(b, f[1] + " (" + f[0] + ")");
        SetInteractable(b, f[2] == "1");
        OnClick(b, [rs] { rs->selectRegion(); });
    }
}

void RegionSlot::selectRegion() {
    // The server list is switched on before it is asked to load. getServers does not rely on Start
    // having run by then, since it resolves the references itself if needed.
    SetActive(sunucuListGO.Get(), true);
    if (SunucuList* l = sunucuList.Get()) l->getServers(regionCode);
    SetActive(regionList.Get(), false);
}

// ---------------------------------------------------------------- servers and channels

SunucuList::SunucuList(const nlohmann::json& j) : settings_(j) {
    // A key that is absent, is not a string or does not parse as a colour keeps the fallback, so
    // the settings need to name only the colours they change.
    auto colour = [&](const char* key, Color fallback) {
        Color c = fallback;
        if (j.contains(key) && j[key].is_string())
            if (auto p = Color::ParseHtml(j[key].get<std::string>())) c = *p;
        return c;
    };
    full = colour("full", Color(1, 0.2f, 0.2f));
    busy = colour("busy", Color(1, 0.7f, 0.2f));
    quiet = colour("quiet", Color(0.3f, 1, 0.3f));
    Maintance = colour("Maintance", Color(0.6f, 0.6f, 0.6f));
}

void SunucuList::Start() {
    parent = EntryRef(*this, settings_, "parent");
    serverButton = EntryRef(*this, settings_, "serverButton");
    channelList = EntryRef(*this, settings_, "channelList");
    channelButon = EntryRef(*this, settings_, "channelButon");
    listPosition = EntryRef(*this, settings_, "listPosition");
}

void SunucuList::ShowLoad(SceneObject* label, SceneObject* bar, float load, const char* maintenanceKey) const {
    LoadClass k = LoadClassOf(load);
    std::string text = Dil::Get(k == LoadClass::Full ? "FULL" : k == LoadClass::Busy ? "BUSY" : "QUIET");
    Color c = k == LoadClass::Full ? full : k == LoadClass::Busy ? busy : quiet;
    // Maintenance replaces both the text and the colour of the load class, but the bar below still
    // shows the real load.
    if (maintenanceKey) {
        text = Dil::Get(maintenanceKey);
        c = Maintance;
    }
    SetText(label, text);
    if (label)
        if (auto* t = label->GetComponent<UIText>()) t->SetColor(c);
    if (bar)
        if (auto* img = bar->GetComponent<Image>()) img->SetFillAmount(load);
}

void SunucuList::getServers(const std::string& regionCode) {
    // A region can be picked before this component has started, and ShowServers needs the
    // container and the button template. An unset parent is the sign that they are not resolved
    // yet.
    if (!parent) Start();
    ClientWeb::Call(*this, "/serverList.php?region=" + regionCode, {}, [this](const ClientWeb::Reply& r) {
        if (!r.failed) ShowServers(ClientWeb::Clean(r.text));
    });
}

void SunucuList::ShowServers(const std::string& reply) {
    for (const std::string& rec : ClientWeb::Split(reply, "|")) {
        if (rec.empty()) continue;
        std::vector<std::string> f = ClientWeb::Split(rec, ",");
        // Seven comma-separated fields are needed. Field 0 is the name, field 3 the state, and
        // field 5 divided by field 6 the load: 80 and 100 give 0.8, which is Busy.
        if (f.size() < 7) return;
        SceneObject* b = MakeFrom(serverButton, parent);
        if (!b) return;
        b->SetName("Server_" + f[0]);
        SetText(Child(b, "ServerName"), f[0]);
        // An offline server stays in the list, but faded to an alpha of about 0.24 and not
        // clickable.
        if (f[3] == "offline") {
            SetInteractable(b, false);
            if (auto* img = b->GetComponent<Image>()) img->SetColor(Color(1, 1, 1, 60.0f / 255.0f));
        }
        std::optional<float> online = Number(f[5]), capacity = Number(f[6]);
        if (!online || !capacity) return;
        ShowLoad(Child(b, "density"), Child(b, "population"), *online / *capacity, f[5] == "1" ? "maintance" : nullptr);
        const std::string name = f[0];
        // The position is read at the click, not when the button is made, so the channel list
        // opens level with where the button is by then. The name is captured by value because the
        // record's fields are gone when the click comes.
        OnClick(b, [this, b, name] {
            Vector3 at = b->transform().position();
            ChannelShow(name, at.x, at.y);
        });
    }
}

void SunucuList::ChannelShow(const std::string& serverName, float, float location_y) {
    ClientWeb::Call(*this, "/channelList.php?servername=" + serverName, {},
                    [this, serverName, location_y](const ClientWeb::Reply& r) {
                        if (!r.failed) ShowChannels(serverName, location_y, ClientWeb::Clean(r.text));
                    });
}

void SunucuList::ShowChannels(const std::string& serverName, float location_y, const std::string& reply) {
    if (!channelList) return;
    float buttonHeight = 0;
    if (channelButon)
        if (auto* rt = channelButon->GetComponent<RectTransform>()) buttonHeight = rt->size().x;
    Vector3 at{listPosition ? listPosition->transform().position().x : channelList->transform().position().x,
               location_y + buttonHeight * 5 / 12, 0};
    channelList->transform().SetPosition(at);
    // One channel list object serves all servers, so the previous server's buttons are removed
    // first. The close button lives in the same container and is spared by its name.
    std::vector<Transform*> children = channelList->transform().children();
    for (Transform* c : children)
        if (c->sceneObject().name() != "CLOSE") Scene::Destroy(c->sceneObject());
    channelList->SetActive(true);
    int32_t i = 0;
    for (const std::string& rec : ClientWeb::Split(reply, "|")) {
        // A piece this short ends the loop but still reaches the count and the save below. The
        // returns further down skip both.
        if (rec.size() < 2) break;
        std::vector<std::string> f = ClientWeb::Split(rec, "/");
        if (f.size() < 5) return;
        // Names count from 1, while keys count from 0: the second channel of "Ares" is "Ares2",
        // stored under "server_1_name" with port 22. The port comes from the position in the reply
        // and not from a field, so the order of the records matters.
        const std::string name = serverName + std::to_string(i + 1);
        const std::string key = "server_" + std::to_string(i);
        EncryptedPrefs::SetString(key + "_name", name);
        EncryptedPrefs::SetInt(key + "_port", i + 21);
        EncryptedPrefs::SetString(key + "_ip", f[2]);
        EncryptedPrefs::SetString(key + "_serverId", f[3]);
        SceneObject* b = MakeFrom(channelButon, channelList);
        if (!b) return;
        b->SetName("Channel_" + std::to_string(i + 1));
        SceneObject* inner = Child(b, "Button");
        SetText(Child(inner, "Text"), name);
        ChannelInfos* info = inner ? inner->GetComponent<ChannelInfos>() : nullptr;
        // The template may already carry the component; it is added only when missing, so a button
        // never gets two.
        if (inner && !info) info = &inner->AddComponent<ChannelInfos>();
        if (info) {
            info->ChannelName = name;
            info->port = i + 21;
            info->ip = f[2];
            info->channelId = f[3];
            OnClick(inner, [info] { info->Connect(); });
        }
        std::optional<float> online = Number(f[0]), capacity = Number(f[1]);
        if (!online || !capacity) return;
        ShowLoad(Child(b, "density"), Child(b, "densityImage"), *online / *capacity, f[4] == "1" ? "MAINTENANCE" : nullptr);
        ++i;
    }
    // Written last, when i equals the number of channels completed. Readers loop up to this count,
    // so higher-numbered keys left by a longer list are ignored.
    EncryptedPrefs::SetInt("serverCount", i);
    EncryptedPrefs::Save();
}

// ---------------------------------------------------------------- admission

void ChannelInfos::Connect() {
    SetActive(FindSceneReference(*this, "Loading"), true);
    SetActive(FindSceneReference(*this, "loadingIn"), true);
    // Hides the error of an earlier attempt, so a retry starts with just the loading display.
    SetActive(FindSceneReference(*this, "ChannelHata"), false);
    ClientWeb::Call(*this, "/canLogIn.php?id=" + channelId, {},
                    [this](const ClientWeb::Reply& r) { Admission(r.failed, r.text); });
}

void ChannelInfos::Admission(bool failed, const std::string& reply) {
    SceneObject* loadingIn = FindSceneReference(*this, "loadingIn");
    SceneObject* hata = FindSceneReference(*this, "ChannelHata");
    SceneObject* hataIn = FindSceneReference(*this, "ChannelHataText");
    // Swaps the progress display for the error text. "Loading" itself stays on as Connect left it.
    auto error = [&](const std::string& text) {
        SetActive(loadingIn, false);
        SetText(hataIn, text);
        SetActive(hata, true);
    };
    if (failed) {
        error("An unidentified error has occurred.");
    } else if (ClientWeb::Has(reply, "{yes}")) {
        // Everything is saved before the scene changes. The address and port go to EncryptedPrefs
        // but the channel name to plain Prefs, so a reader must use the matching store.
        EncryptedPrefs::SetInt("serverPort", port);
        EncryptedPrefs::SetString("serverIP", ip);
        EncryptedPrefs::Save();
        Prefs::SetString("channelName", ChannelName);
        Prefs::Save();
        Scene::LoadScene("serverSec");
    } else if (ClientWeb::Has(reply, "{full}")) {
        error(Dil::Get("server_is_full"));
    } else if (ClientWeb::Has(reply, "{closed}")) {
        error(Dil::Get("server_is_under_maintance"));
    } else {
        error("An unidentified error has occurred.");
    }
    // Runs after every outcome, granted or refused.
    SetActive(FindSceneReference(*this, "channelSystem"), false);
}
