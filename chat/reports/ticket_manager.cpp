/*
 * Runs a ticket panel whose content comes from web replies in a small text format: records end in
 * "{|}" and their fields are parted by "{/}". Loading the list or a ticket first clears the old
 * rows, then posts, and the callback clones a hidden template row for each usable record. Clicking
 * a list row leads back into ShowTicket, which remembers the selected ID for later replies.
 * Sending a message or creating a ticket reloads both the list and the ticket view once the reply
 * contains "{ok}". Callbacks reach the panel through a handle, since it may be destroyed while a
 * request runs.
 */
#include "chat/reports/ticket_manager.h"

#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/utils.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

namespace {

// Keeps empty pieces: "a{|}b{|}" gives "a", "b" and "", and a text without the separator comes
// back as one piece. The separator must not be empty, because the search would then never move
// forward.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        std::size_t next = text.find(sep, at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return out;
        at = next + sep.size();
    }
}

// An unreadable preference is logged and yields an empty name, so the request is still sent.
std::string Username() {
    try {
        return EncryptedPrefs::GetString("username");
    } catch (const std::exception& e) {
        Log::Warning(std::string("ticket panel: ") + e.what());
        return {};
    }
}

template <class T> T* ChildOf(SceneObject& o, const char* name) {
    Transform* t = o.transform().Find(name);
    return t ? t->sceneObject().GetComponent<T>() : nullptr;
}

// Destroys the children of a list except the row templates, which are recognised by address.
// Templates may sit inside the list they serve, and losing one would leave nothing to clone for
// the next reply. A null keep pointer matches no child, and a null parent is ignored.
void ClearChildren(SceneObject* parent, const SceneObject* keep1, const SceneObject* keep2 = nullptr) {
    if (!parent) return;
    for (Transform* t : parent->transform().children()) {
        SceneObject& o = t->sceneObject();
        if (&o != keep1 && &o != keep2) Scene::Destroy(o);
    }
}

}  // namespace

// ---------------------------------------------------------------- rows

void TicketTicketName::Start() {
    if (Image* s = Seperator()) s->sceneObject().SetActive(false);
    if (auto* b = sceneObject().GetComponent<Button>()) b->onClick.AddListener([this] { OpenTicket(); });
}

// Hands the row's own ID and closed state to the panel; isClosed decides there whether the reply
// input is shown.
void TicketTicketName::OpenTicket() {
    if (TicketManager* m = ticketManager.Get()) m->ShowTicket(ticketID, isClosed);
}

// A row without the named child, or whose child has no UIText, is left as it is.
void TicketTicketName::SetText(const char* child, const std::string& text) {
    if (auto* t = ChildOf<UIText>(sceneObject(), child)) t->SetText(text);
}

Image* TicketTicketName::Seperator() { return ChildOf<Image>(sceneObject(), "Seperator"); }

void TicketMessage::Show() {
    for (auto [child, text] : {std::pair{"TicketText", &TicketText}, {"TicketDate", &TicketDate}, {"TicketFrom", &TicketFrom}})
        if (auto* t = ChildOf<UIText>(sceneObject(), child)) t->SetText(*text);
}

// ---------------------------------------------------------------- panel

// The first object of this name below the panel, at any depth.
SceneObject* TicketManager::Find(const char* name) { return Extensions::FindRecursively(sceneObject(), name); }

InputField* TicketManager::Input(const char* name) {
    SceneObject* o = Find(name);
    return o ? o->GetComponent<InputField>() : nullptr;
}

// Compares single bytes, so digits, spaces, small letters and every byte of a non-ASCII UTF-8
// letter drop out: "North East 2" becomes "NE".
std::string TicketManager::ServerName() {
    std::string out;
    for (char c : Prefs::GetString("channelName"))
        if (c >= 'A' && c <= 'Z') out += c;
    return out;
}

// Counts UTF-16 units, so a Turkish letter that takes two bytes in UTF-8 counts once. A title of
// 30 units stays whole, while one of 31 becomes 29 units plus three dots, 32 in all.
std::string TicketManager::ShortTitle(const std::string& title) {
    if (Text::Utf16Length(title) <= 30) return title;
    return Text::FromUtf16(Text::ToUtf16(title).substr(0, 29)) + "...";
}

void TicketManager::Start() {
    started_ = true;
    if (SceneObject* b = Find("SendButton"))
        if (auto* button = b->GetComponent<Button>()) button->onClick.AddListener([this] { SendMessageToTicket(); });
    // The new-ticket panel's create button.
    if (SceneObject* b = Find("CreateButton"))
        if (auto* button = b->GetComponent<Button>()) button->onClick.AddListener([this] { CreateNewTicket(); });
    // The templates stay in the scene as hidden originals, which is why the callbacks switch each
    // clone on after Instantiate.
    for (const char* t : {"ticketNameGO", "MessageFromGMGO", "MessageFromPlayerGO"})
        if (SceneObject* o = Find(t)) o->SetActive(false);
    GetTicketList();
}

// An enable that comes before Start is ignored, because Start loads the list itself; later ones
// refresh it each time the panel is opened again.
void TicketManager::OnEnable() {
    if (started_) GetTicketList();
}

// Leaves out the template, which may be a child of the list too and would otherwise be counted as
// a ticket.
std::vector<TicketTicketName*> TicketManager::Rows() {
    std::vector<TicketTicketName*> out;
    SceneObject* template_ = Find("ticketNameGO");
    if (SceneObject* list = Find("ticketListTransform"))
        for (Transform* t : list->transform().children())
            if (&t->sceneObject() != template_)
                if (auto* r = t->sceneObject().GetComponent<TicketTicketName>()) out.push_back(r);
    return out;
}

// Both templates, one for each kind of sender, are left out in the same way.
std::vector<TicketMessage*> TicketManager::MessageRows() {
    std::vector<TicketMessage*> out;
    SceneObject *gm = Find("MessageFromGMGO"), *own = Find("MessageFromPlayerGO");
    if (SceneObject* list = Find("MessageListTransform"))
        for (Transform* t : list->transform().children())
            if (&t->sceneObject() != gm && &t->sceneObject() != own)
                if (auto* r = t->sceneObject().GetComponent<TicketMessage>()) out.push_back(r);
    return out;
}

// The key goes through Dil::Get, and the result is kept in hataText even when the panel has no
// "Hata" box to show it.
void TicketManager::ShowHata(const std::string& key) {
    hataText = Dil::Get(key);
    if (SceneObject* box = Find("Hata")) {
        box->SetActive(true);
        if (auto* t = ChildOf<UIText>(*box, "hataText")) t->SetText(hataText);
    }
}

// Old rows go before the request is sent, so the list stays empty if the request fails or the
// reply has no record separator.
void TicketManager::GetTicketList() {
    SceneObject* list = Find("ticketListTransform");
    ClearChildren(list, Find("ticketNameGO"));
    if (!myPlayer) myPlayer = Utils::ClientLocalPlayer();
    GetTicketListFromWeb();
}

void TicketManager::GetTicketListFromWeb() {
    WebForm form;
    form.AddField("username", Username());
    form.AddField("serverName", ServerName());
    Handle<TicketManager> self(this);
    WebApi::Post("/ticket-system/getTicketListForGame.php", std::move(form), [self](bool ok, const std::string& reply) {
        TicketManager* m = self.Get();
        // A reply without any "{|}" is not taken as a list, not even as a single record.
        if (!m || !ok || reply.find("{|}") == std::string::npos) return;
        SceneObject* list = m->Find("ticketListTransform");
        SceneObject* row = m->Find("ticketNameGO");
        if (!list || !row) return;
        for (const std::string& record : Split(reply, "{|}")) {
            // Drops the empty piece after the last separator and other scraps:
            // "7{/}Title{/}Date{/}0{|}" splits into one record and "", and only the first goes on.
            if (record.size() <= 3) continue;
            // Fields in order: ticket ID, title, date, status. Fields beyond the fourth are
            // ignored.
            auto f = Split(record, "{/}");
            if (f.size() < 4) {
                Log::Warning("ticket list record without its four fields skipped");
                continue;
            }
            SceneObject& o = Scene::Instantiate(*row, &list->transform());
            o.SetActive(true);
            auto* r = o.GetComponent<TicketTicketName>();
            if (!r) r = &o.AddComponent<TicketTicketName>();
            r->ticketManager = m;
            r->ticketID = f[0];
            // The row shows the shortened title, while the full one is kept for the heading that
            // ShowTicket sets.
            r->TicketNameFull = f[1];
            r->SetText("TicketName", ShortTitle(f[1]));
            r->SetText("TicketDate", f[2]);
            struct Status {
                const char* text;
                Color color;
                bool closed;
            };
            const Status* s = nullptr;
            // The position in this array is the status code, so the order must not change: "0"
            // waits for an answer, "1" has a GM's answer, "2" is closed.
            const Status statuses[] = {{"Cevap Bekleniyor", m->TicketStatusFromPlayer, false},
                                       {"GM Cevap Yazdı", m->TicketStatusFromGM, false},
                                       {"Bilet Sonlandı", m->TicketStatusClosed, true}};
            // The exact comparison keeps the index within 0 to 2; "2" gives '2' - '0' = 2, the
            // closed entry. With any other status the row still appears, but keeps the template's
            // status text and colour.
            if (f[3] == "0" || f[3] == "1" || f[3] == "2") s = &statuses[f[3][0] - '0'];
            if (s) {
                r->SetText("TicketStatus", s->text);
                if (auto* img = ChildOf<Image>(o, "TicketStatusIMG")) img->SetColor(s->color);
                r->isClosed = s->closed;
            }
        }
    });
}

// Marks the chosen row, takes the heading from it and empties the message list before asking for
// the messages. If no current row has this ID, the heading stays unchanged.
void TicketManager::ShowTicket(const std::string& ticketID, bool isClosed) {
    if (SceneObject* n = Find("yeniBiletGO")) n->SetActive(false);
    for (TicketTicketName* r : Rows()) {
        bool selected = r->ticketID == ticketID;
        if (Image* s = r->Seperator()) s->sceneObject().SetActive(selected);
        if (selected)
            if (SceneObject* title = Find("BiletBasligi"))
                if (auto* t = title->GetComponent<UIText>()) t->SetText(r->TicketNameFull);
    }
    ClearChildren(Find("MessageListTransform"), Find("MessageFromGMGO"), Find("MessageFromPlayerGO"));
    // Stored before the request, since SendMessageToTicket addresses its message to this ID.
    selectedTicketID = ticketID;
    ShowTicketFromWeb(ticketID, isClosed);
}

// isClosed travels with the callback because the message reply itself is not read for the ticket's
// state.
void TicketManager::ShowTicketFromWeb(const std::string& ticketID, bool isClosed) {
    WebForm form;
    form.AddField("ticketID", ticketID);
    Handle<TicketManager> self(this);
    WebApi::Post("/ticket-system/getTicketMessages.php", std::move(form), [self, isClosed](bool ok, const std::string& reply) {
        TicketManager* m = self.Get();
        // On failure, or without a separator in the reply, the view keeps its input, its height
        // and its visibility as they were.
        if (!m || !ok || reply.find("{|}") == std::string::npos) return;
        SceneObject* list = m->Find("MessageListTransform");
        if (!list) return;
        for (const std::string& record : Split(reply, "{|}")) {
            if (record.size() <= 3) continue;
            auto f = Split(record, "{/}");
            // The first field picks the template: "0" is a message from the player, "1" one from a
            // GM. The field count is tested first, so f[0] to f[3] are there whenever a row is
            // chosen.
            SceneObject* row = f.size() < 4 ? nullptr : f[0] == "0" ? m->Find("MessageFromPlayerGO")
                                                     : f[0] == "1" ? m->Find("MessageFromGMGO")
                                                                   : nullptr;
            if (!row) {
                Log::Warning("ticket message record with an unknown sender kind or too few fields skipped");
                continue;
            }
            SceneObject& o = Scene::Instantiate(*row, &list->transform());
            o.SetActive(true);
            auto* msg = o.GetComponent<TicketMessage>();
            if (!msg) msg = &o.AddComponent<TicketMessage>();
            msg->TicketText = f[1];
            msg->TicketDate = f[2];
            msg->TicketFrom = f[3];
            msg->Show();
        }
        // A closed ticket takes no replies, so the input and its button are hidden and the message
        // area grows into their place: height 600 instead of 480 by default, with the width
        // unchanged.
        if (SceneObject* input = m->Find("messageArea")) input->SetActive(!isClosed);
        if (SceneObject* send = m->Find("SendButton")) send->SetActive(!isClosed);
        if (SceneObject* area = m->Find("Area"))
            if (auto* rt = area->GetComponent<RectTransform>()) {
                Vector2 size = rt->sizeDelta();
                rt->SetSizeDelta({size.x, isClosed ? m->full : m->normal});
            }
        // Switched on last, so the view opens with its rows and layout already in place.
        if (SceneObject* view = m->Find("TicketShow")) view->SetActive(true);
    });
}

void TicketManager::SendMessageToTicket() {
    InputField* input = Input("messageArea");
    if (!input || input->text().empty()) return;
    WebForm form;
    form.AddField("ticketID", selectedTicketID);
    form.AddField("message", input->text());
    form.AddField("username", Username());
    if (!myPlayer) myPlayer = Utils::ClientLocalPlayer();
    // Without a local player the name is sent empty and the message still goes out.
    form.AddField("playerName", myPlayer ? myPlayer->entityName() : std::string());
    Handle<TicketManager> self(this);
    WebApi::Post("/ticket-system/sendMessageToTicket.php", std::move(form), [self](bool ok, const std::string& reply) {
        TicketManager* m = self.Get();
        if (!m || !ok) return;  // the typed reply stays
        // "{ok}" may stand anywhere in the reply. Without it, the whole reply serves as the text
        // key for the error box, and the typed message is kept.
        if (reply.find("{ok}") == std::string::npos) {
            m->ShowHata(reply);
            return;
        }
        if (InputField* i = m->Input("messageArea")) i->SetText("");
        m->GetTicketList();
        // Reopens the ticket selected at this moment, as open, so that the new message is loaded
        // along with the others.
        m->ShowTicket(m->selectedTicketID, false);
    });
}

// Needs both a title and a text; if either input is missing or empty, nothing is sent.
void TicketManager::CreateNewTicket() {
    InputField* title = Input("newBaslik");
    InputField* text = Input("newMessageArea");
    if (!title || !text || title->text().empty() || text->text().empty()) return;
    WebForm form;
    form.AddField("baslik", title->text());
    form.AddField("message", text->text());
    form.AddField("username", Username());
    if (!myPlayer) myPlayer = Utils::ClientLocalPlayer();
    form.AddField("playerName", myPlayer ? myPlayer->entityName() : std::string());
    form.AddField("serverName", ServerName());
    Handle<TicketManager> self(this);
    WebApi::Post("/ticket-system/createNewTicket.php", std::move(form), [self](bool ok, const std::string& reply) {
        TicketManager* m = self.Get();
        if (!m || !ok) return;  // the typed ticket stays
        if (reply.find("{ok}") == std::string::npos) {
            m->ShowHata(reply);
            return;
        }
        if (InputField* i = m->Input("newBaslik")) i->SetText("");
        if (InputField* i = m->Input("newMessageArea")) i->SetText("");
        if (SceneObject* n = m->Find("yeniBiletGO")) n->SetActive(false);
        m->GetTicketList();
        // The new ticket's ID is the part after the first "|": "{ok}|57" splits into "{ok}" and
        // "57", and ticket 57 is opened. A reply without "|" passes an empty ID on.
        auto parts = Split(reply, "|");
        m->ShowTicket(parts.size() > 1 ? parts[1] : std::string(), false);
    });
}
