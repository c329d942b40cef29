#include "chat/community/zun_chat.h"

#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "chat/community/community_push.h"
#include "chat/community/zc_buttons.h"
#include "chat/community/zc_friend_system.h"
#include "chat/community/zc_is_there_notification.h"
#include "chat/community/zc_notifications.h"
#include "chat/community/zc_messages.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/utils.h"
#include "platform/engine/dates.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/web_identity.h"

struct ZunChatMessage : ZunChatRules::MessageRecord {};

namespace {

SceneObject* Below(Transform& root, const char* name) { return Extensions::FindRecursively(root.sceneObject(), name); }

template <class T> T* Get(Transform& root, const char* name) {
    SceneObject* o = Below(root, name);
    return o ? o->GetComponent<T>() : nullptr;
}

void SetActive(SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

std::string Imei() { return Services::DeviceService().DeviceUniqueId(); }

SceneObject& Row(SceneObject& rowTemplate, SceneObject& parent) {
    SceneObject& o = Scene::Instantiate(rowTemplate, &parent.transform());
    o.SetActive(true);
    return o;
}

// "bugün saat " and the time of day for a message of today's day and month.
std::optional<std::string> ShownDate(const std::string& date) {
    auto t = Dates::Parse(date, Dates::kDayMinute, Dates::Zone::Local);
    if (!t) return std::nullopt;
    std::string today = Dates::Format(Dates::Now(), "dd.MM", Dates::Zone::Local);
    if (Dates::Format(*t, "dd.MM", Dates::Zone::Local) == today) return "bugün saat " + date.substr(date.find(' ') + 1);
    return date;
}

}  // namespace

// ---------------------------------------------------------------- rows

void ZC_UIChannelSlot::Start() {
    Button* b = sceneObject().GetComponent<Button>();
    if (!b) return;
    Handle<ZC_UIChannelSlot> self(this);
    b->onClick.AddListener([self] {
        ZC_UIChannelSlot* s = self.Get();
        ZunChat* z = s ? s->zunchat.Get() : nullptr;
        if (!z) return;
        auto dm = z->DirectMessageSlots.find(s->ChannelID);
        if (dm != z->DirectMessageSlots.end() && dm->second == s)
            s->SelectDMMessage();
        else
            s->SelectChannel();
    });
}

void ZC_UIChannelSlot::SelectChannel() {
    if (ZunChat* z = zunchat.Get()) z->SelectChannel(ChannelID);
}

void ZC_UIChannelSlot::SelectDMMessage() {
    if (ZunChat* z = zunchat.Get()) z->SelectDM(ChannelID);
}
void ZC_UIChannelSlot::SetName(const std::string& name) {
    shownName = name;
    if (auto* t = Get<UIText>(transform(), "ChannelName")) t->SetText(name);
}
void ZC_UIChannelSlot::SetNameColor(Color c) {
    for (const char* part : {"ChannelName", "Hashtag"})
        if (auto* t = Get<UIText>(transform(), part)) t->SetColor(c);
}
void ZC_UIChannelSlot::ShowMarker(bool on) { SetActive(Below(transform(), "everyoneNotification"), on); }

std::string ZC_MessageSlot::RemoveRichTextTags(const std::string& input) { return ZunChatRules::RemoveRichTextTags(input); }

void ZC_MessageSlot::OnPointerClick(const std::string& linkId) {
    if (!linkId.empty()) {
        // Only web addresses open; any other link id a sender wrote does nothing.
        if (ZunChatRules::MayOpen(linkId)) Services::DeviceService().OpenUrl(linkId);
        return;
    }
    ZC_ChatArea* area = chatArea.Get();
    if (!area) return;
    SetActive(area->Part("menuShow"), true);
    area->LastClickedOne = Name;
    area->LastClickedOneMessage = RemoveRichTextTags(Message);
}

// ---------------------------------------------------------------- chat area

SceneObject* ZC_ChatArea::Part(const char* name) { return Below(transform(), name); }

std::string ZC_ChatArea::ConvertUrlsToLinkTags(const std::string& input) { return ZunChatRules::ConvertUrlsToLinkTags(input); }

std::vector<ZC_MessageSlot*> ZC_ChatArea::Rows() {
    std::vector<ZC_MessageSlot*> out;
    SceneObject* parent = Part("MessagesParent");
    SceneObject* tmpl = Part("MessageObject");
    if (parent)
        for (Transform* t : parent->transform().children())
            if (&t->sceneObject() != tmpl)
                if (auto* s = t->sceneObject().GetComponent<ZC_MessageSlot>()) out.push_back(s);
    return out;
}

void ZC_ChatArea::RefreshInput() {
    ZunChat* z = zunChat.Get();
    auto* input = Get<InputField>(transform(), "MessageInput");
    auto* button = Get<Button>(transform(), "MessageButton");
    const char* key = "enter_your_message";
    bool on = true;
    if (!z || !z->CanSendMessage) {
        on = false;
        key = "please_log_in_for_send_message";
    } else if (whoCanSendMessage.find(z->UserType) == std::string::npos || z->UserType.empty()) {
        on = false;
        key = "you_dont_have_permission_for_this_channel";
    }
    if (input) {
        input->SetInteractable(on);
        input->placeholder = Dil::Get(key);
    }
    if (button) button->SetInteractable(on);
}

void ZC_ChatArea::Start() {
    using ZunChatButtons::OnPress;
    OnPress(*this, "MessageButton", std::mem_fn(&ZC_ChatArea::SendMessageVoid));
    OnPress(*this, "Deletebutton", std::mem_fn(&ZC_ChatArea::DeleteDM));
    OnPress(*this, "MenuSendDmButton", std::mem_fn(&ZC_ChatArea::SendDmToUser));
    OnPress(*this, "MenuReplyButton", std::mem_fn(&ZC_ChatArea::ReplyToUser));
    OnPress(*this, "MenuCopyButton", std::mem_fn(&ZC_ChatArea::CopyTextToClipboard));
}

void ZC_ChatArea::Update() {
    if (Time::time() <= LastMessageRefresh) return;
    LastMessageRefresh = Time::time() + 3;
    GetMessages();
    RefreshInput();
}

void ZC_ChatArea::GetMessages() {
    ZunChat* z = zunChat.Get();
    if (!z || pollInFlight) return;
    pollInFlight = true;
    WebForm form;
    form.AddField("imei", Imei());
    form.AddField("channel", ChannelId);
    form.AddField("lastId", std::to_string(lastId));
    if (isDMChannel) form.AddField("from", z->Username);
    Handle<ZC_ChatArea> self(this);
    WebApi::Post(isDMChannel ? "/zunchat/getDMMessages.php" : "/zunchat/getChannelMessagesV2.php", std::move(form),
                 [self](bool ok, const std::string& reply) {
                     ZC_ChatArea* a = self.Get();
                     if (!a) return;
                     a->pollInFlight = false;
                     if (!ok) return;
                     for (const auto& m : ZunChatRules::ParseMessages(reply))
                         if (!a->Messages.count(std::to_string(m.id))) a->ShowMessage(static_cast<const ZunChatMessage&>(m));
                 });
}

void ZC_ChatArea::ShowMessage(const ZunChatMessage& m) {
    SceneObject* parent = Part("MessagesParent");
    SceneObject* tmpl = Part("MessageObject");
    ZunChat* z = zunChat.Get();
    auto date = ShownDate(m.date);
    if (!parent || !tmpl || !z || !date) return;
    if (Messages.size() > 100) {
        auto rows = Rows();
        if (!rows.empty()) Scene::Destroy(rows.front()->sceneObject());
    }
    SceneObject& o = Row(*tmpl, *parent);
    auto* slot = o.GetComponent<ZC_MessageSlot>();
    if (!slot) slot = &o.AddComponent<ZC_MessageSlot>();
    std::string text = ZunChatRules::SafeReceivedText(Dil::Get(m.text, ""));
    slot->MessageId = std::to_string(m.id);
    slot->Name = m.sender;
    slot->Date = *date;
    slot->chatArea = this;
    auto* name = Get<UIText>(o.transform(), "Name");
    if (name) name->SetText(m.sender);
    if (auto c = UserTypeColorsDic.find(m.userType); c != UserTypeColorsDic.end()) {
        if (name) name->SetColor(c->second);
        slot->IsGM = m.userType == "9";
    }
    if (!m.quotes.empty()) {
        if (m.quotes.find("@everyone") != std::string::npos || m.quotes.find("@" + z->Username) != std::string::npos)
            if (auto* img = Get<Image>(o.transform(), "QuotedImage")) img->SetColor(QuotedColor);
        if (m.quotes != "@everyone") {
            SetActive(Below(o.transform(), "quote"), true);
            std::string quoted = m.quotes;
            std::erase(quoted, '@');
            if (auto* q = Get<UIText>(o.transform(), "QuotedName")) q->SetText(quoted);
            std::string wrapped = "<color=#1E90FF>" + m.quotes + "</color>";
            for (std::size_t at = 0; (at = text.find(m.quotes, at)) != std::string::npos; at += wrapped.size())
                text.replace(at, m.quotes.size(), wrapped);
        }
    }
    slot->Message = text;
    if (auto* t = Get<UIText>(o.transform(), "Message")) t->SetText(text);
    if (auto* t = Get<UIText>(o.transform(), "Date")) t->SetText(*date);
    Messages[slot->MessageId] = slot;
    lastId = std::max(lastId, m.id);
}

void ZC_ChatArea::SendMessageVoid() {
    ZunChat* z = zunChat.Get();
    auto* input = Get<InputField>(transform(), "MessageInput");
    if (!z || !input || input->text().empty() || !input->IsInteractable()) return;
    ZunChatRules::Send send = ZunChatRules::BuildSend(input->text(), z->UserType, ChannelId, isDMChannel);
    WebForm form;
    form.AddField("imei", Imei());
    form.AddField("channel", ChannelId);
    form.AddField("who", z->Username);
    for (auto& [k, v] : send.fields) form.AddField(k, v);
    // Notifications go through the map server, which holds the push key.
    if (Player* me = Utils::ClientLocalPlayer(); me && me->scripts)
        for (const auto& p : send.pushes)
            ComponentCalls::SendCommand(*me->scripts, CommunityPush::kCmdCommunityPush, "CmdCommunityPush", p.kind,
                                        p.recipient, p.body);
    Handle<ZC_ChatArea> self(this);
    WebApi::Post(isDMChannel ? "/zunchat/sendDmMessage.php" : "/zunchat/addMessage.php", std::move(form),
                 [self](bool ok, const std::string&) {
                     ZC_ChatArea* a = self.Get();
                     if (!a || !ok) return;  // the typed text stays
                     if (auto* i = Get<InputField>(a->transform(), "MessageInput")) i->SetText("");
                     a->GetMessages();
                 });
}

void ZC_ChatArea::ReplyToUser() {
    if (auto* i = Get<InputField>(transform(), "MessageInput")) {
        i->SetText("@" + LastClickedOne + " ");
        i->ActivateInputField();
    }
    SetActive(Part("menuShow"), false);
}

void ZC_ChatArea::CopyTextToClipboard() {
    Services::DeviceService().SetClipboard(LastClickedOneMessage);
    SetActive(Part("menuShow"), false);
}

void ZC_ChatArea::SendDmToUser() {
    SetActive(Part("menuShow"), false);
    if (ZunChat* z = zunChat.Get()) {
        z->GetChatArea(LastClickedOne, true);
        SetActive(z->Part("GeneralListPanel"), false);
        SetActive(z->Part("DirectMessageListPanel"), true);
    }
}

void ZC_ChatArea::DeleteDM() {
    ZunChat* z = zunChat.Get();
    if (!z || !isDMChannel) return;
    WebForm form;
    form.AddField("who", ChannelId);
    form.AddField("to", z->Username);
    Handle<ZC_ChatArea> self(this);
    WebApi::Post("/zunchat/deleteDmMessage.php", std::move(form), [self](bool ok, const std::string&) {
        ZC_ChatArea* a = self.Get();
        if (!a || !ok) return;
        if (ZunChat* z = a->zunChat.Get()) {
            z->ChatAreas.erase(a->ChannelId);
            if (auto row = z->DirectMessageSlots.find(a->ChannelId); row != z->DirectMessageSlots.end()) {
                Scene::Destroy(row->second->sceneObject());
                z->DirectMessageSlots.erase(row);
            }
        }
        Scene::Destroy(a->sceneObject());
    });
}

// ---------------------------------------------------------------- panel

ZunChat::ZunChat(const nlohmann::json&) {}

SceneObject* ZunChat::Part(const char* name) { return Below(transform(), name); }

std::string ZunChat::ServerName() { return ZC_IsThereNotification::ServerName(); }

void ZunChat::Start() {
    using ZunChatButtons::OnPress;
    OnPress(*this, "StartDmButton", std::mem_fn(&ZunChat::StartDmShowHide));
    OnPress(*this, "StartDmSend", std::mem_fn(&ZunChat::StartDMViaPanel));
    OnPress(*this, "ChannelsButton", [](ZunChat& z) { z.SelectGeneral(true); });
    OnPress(*this, "DirectMessagesButton", [](ZunChat& z) { z.SelectGeneral(false); });
}

void ZunChat::Update() {
    if (UserSetted) return;
    if (Player* me = Utils::ClientLocalPlayer()) {
        player = me;
        UserSetted = true;
        SetUser(me->entityName(), "", ServerName());
        return;
    }
    const std::string& scene = Scene::activeSceneName();
    if (scene != "oyunGiris" && scene != "giris") return;
    UserSetted = true;
    std::string last = Prefs::GetString("ZC_UN");
    auto hash = last.find('#');
    if (last.empty() || hash == std::string::npos) return;
    SetUser(last.substr(0, hash), "", last.substr(hash + 1));
}

void ZunChat::SetUser(const std::string& username, const std::string&, const std::string& server) {
    Username = username + "#" + server;
    WebForm form;
    form.AddField("imei", Imei());
    form.AddField("username", Username);
    std::string account;
    try {
        account = EncryptedPrefs::GetString("username");
    } catch (const std::exception&) {
    }
    form.AddField("account", account);
    form.AddField("server", server);
    Handle<ZunChat> self(this);
    WebApi::Post("/zunchat/addUser.php", std::move(form), [self](bool ok, const std::string& reply) {
        ZunChat* z = self.Get();
        if (!z || !ok || reply.find("{ok}") == std::string::npos) return;
        auto bar = reply.find('|');
        if (bar == std::string::npos) return;
        std::string type = reply.substr(bar + 1);
        type = type.substr(0, type.find('|'));
        z->CanSendMessage = true;
        z->UserType = type;
        Prefs::SetString("ZC_UN", z->Username);
        Prefs::Save();
    });
}

void ZunChat::OnEnable() { GetChannels(); }

void ZunChat::GetChannels() {
    SceneObject* list = Part("ChannelsTransform");
    SceneObject* tmpl = Part("ChannelsObject");
    if (list)
        for (Transform* t : list->transform().children())
            if (&t->sceneObject() != tmpl) Scene::Destroy(t->sceneObject());
    ChannelSlots.clear();
    if (channelsInFlight_) return;
    channelsInFlight_ = true;
    WebForm form;
    form.AddField("imei", Imei());
    Handle<ZunChat> self(this);
    WebApi::Post("/zunchat/getChannels.php", std::move(form), [self](bool ok, const std::string& reply) {
        ZunChat* z = self.Get();
        if (!z) return;
        z->channelsInFlight_ = false;
        SceneObject* list = z->Part("ChannelsTransform");
        SceneObject* tmpl = z->Part("ChannelsObject");
        ZC_IsThereNotification* markers = z->IsThereNotification.Get();
        if (ok && list && tmpl)
            for (auto& f : ZunChatRules::ParseRecords(reply)) {
                if (f.size() < 3) continue;
                SceneObject& o = Row(*tmpl, *list);
                auto* slot = o.GetComponent<ZC_UIChannelSlot>();
                if (!slot) slot = &o.AddComponent<ZC_UIChannelSlot>();
                slot->zunchat = z;
                slot->SetName(Dil::Get(f[0], ""));
                slot->ChannelID = f[1];
                slot->WhoCanSendMessage = f[2];
                slot->ShowMarker(markers && markers->Unread(f[1]));
                z->ChannelSlots[f[1]] = slot;
            }
        SetActive(z->Part("GeneralListPanel"), true);
        SetActive(z->Part("DirectMessageListPanel"), false);
        z->SelectChannel("1");
        if (markers)
            for (auto& [key, entry] : markers->lastEveryones)
                if (markers->Unread(key))
                    SetActive(z->Part(key.find('#') != std::string::npos ? "DMNotification" : "ChannelsNotification"), true);
    });
}

void ZunChat::GetDirectMessages() {
    SceneObject* list = Part("DMListParent");
    SceneObject* tmpl = Part("DMListSlot");
    if (list)
        for (Transform* t : list->transform().children())
            if (&t->sceneObject() != tmpl) Scene::Destroy(t->sceneObject());
    DirectMessageSlots.clear();
    WebForm form;
    form.AddField("imei", Imei());
    form.AddField("username", Username);
    Handle<ZunChat> self(this);
    WebApi::Post("/zunchat/getDMList.php", std::move(form), [self](bool ok, const std::string& reply) {
        ZunChat* z = self.Get();
        if (!z) return;
        SceneObject* list = z->Part("DMListParent");
        SceneObject* tmpl = z->Part("DMListSlot");
        ZC_IsThereNotification* markers = z->IsThereNotification.Get();
        if (ok && list && tmpl)
            for (auto& f : ZunChatRules::ParseRecords(reply)) {
                if (f.size() < 2) continue;
                const std::string partner = f[0] == z->Username ? f[1] : f[0];
                SceneObject& o = Row(*tmpl, *list);
                auto* slot = o.GetComponent<ZC_UIChannelSlot>();
                if (!slot) slot = &o.AddComponent<ZC_UIChannelSlot>();
                slot->zunchat = z;
                slot->ChannelID = partner;
                slot->SetName(partner);
                slot->WhoCanSendMessage = ",0,1,2,3,4,5,6,7,8,9,";
                slot->ShowMarker(markers && markers->Unread(partner));
                z->DirectMessageSlots[partner] = slot;
            }
        SetActive(z->Part("GeneralListPanel"), false);
        SetActive(z->Part("DirectMessageListPanel"), true);
    });
}

void ZunChat::StartDmShowHide() {
    if (SceneObject* p = Part("startDmPanel")) p->SetActive(!p->activeSelf());
}

void ZunChat::StartDMViaPanel() {
    SceneObject* box = Part("startDmName");
    auto* input = box ? box->GetComponent<InputField>() : nullptr;
    if (!input || input->text().empty()) return;
    SetActive(Part("startDmPanel"), false);
    SelectDM(input->text());
    input->SetText("");
}

void ZunChat::SelectGeneral(bool isChannels) {
    HideAllAreas();
    if (isChannels) GetChannels();
    else GetDirectMessages();
    SetActive(Part("GeneralListPanel"), isChannels);
    SetActive(Part("DirectMessageListPanel"), !isChannels);
}

void ZunChat::SelectChannel(const std::string& channelId) {
    for (auto& [id, slot] : ChannelSlots) {
        slot->SetNameColor(id == channelId ? ChannelSelectedColor : ChannelDeselectedColor);
        if (id == channelId) slot->ShowMarker(false);
    }
    if (ZC_IsThereNotification* markers = IsThereNotification.Get(); markers && markers->lastEveryones.count(channelId)) {
        markers->MarkSeen(channelId);
        SetActive(Part("ChannelsNotification"), false);
    }
    if (!ChatAreas.count(channelId) && !ChannelSlots.count(channelId)) return;  // no such channel yet
    GetChatArea(channelId, false);
}

void ZunChat::SelectDM(const std::string& partner) {
    for (auto& [name, slot] : DirectMessageSlots) {
        slot->SetNameColor(name == partner ? ChannelSelectedColor : ChannelDeselectedColor);
        if (name == partner) slot->ShowMarker(false);
    }
    if (ZC_IsThereNotification* markers = IsThereNotification.Get(); markers && markers->lastEveryones.count(partner)) {
        markers->MarkSeen(partner);
        SetActive(Part("DMNotification"), false);
    }
    GetChatArea(partner, true);
}

ZC_ChatArea& ZunChat::GetChatArea(const std::string& channelId, bool isDMChannel) {
    auto it = ChatAreas.find(channelId);
    if (it == ChatAreas.end()) {
        SceneObject* parent = Part("ChatAreaParent");
        SceneObject* tmpl = Part("ChatAreaOrginal");
        SceneObject& o = tmpl && parent ? Row(*tmpl, *parent) : SceneObject::Create("ChatArea", &transform());
        auto* area = o.GetComponent<ZC_ChatArea>();
        if (!area) area = &o.AddComponent<ZC_ChatArea>();
        area->zunChat = this;
        area->ChannelId = channelId;
        area->isDMChannel = isDMChannel;
        SetActive(area->Part("MessageObject"), false);
        SetActive(area->Part("menuShow"), false);
        SetActive(area->Part("Deletebutton"), isDMChannel);
        SetActive(area->Part("MenuSendDmButton"), !isDMChannel);
        if (isDMChannel) {
            area->whoCanSendMessage = ",0,1,2,3,4,5,6,7,8,9";
        } else if (auto s = ChannelSlots.find(channelId); s != ChannelSlots.end()) {
            area->whoCanSendMessage = s->second->WhoCanSendMessage;
        }
        it = ChatAreas.emplace(channelId, area).first;
    }
    for (auto& [key, area] : ChatAreas) area->sceneObject().SetActive(key == channelId);
    std::string title = channelId;
    if (!isDMChannel)
        if (auto s = ChannelSlots.find(channelId); s != ChannelSlots.end()) title = s->second->shownName;
    if (auto* t = Get<UIText>(it->second->transform(), "ChatHeader")) t->SetText(title);
    if (SceneObject* close = Part("closeButton")) close->transform().SetAsLastSibling();
    return *it->second;
}

void ZunChat::HideAllAreas() {
    for (auto& [key, area] : ChatAreas) area->sceneObject().SetActive(false);
}

// ---------------------------------------------------------------- loader

ZC_Loader::ZC_Loader(const nlohmann::json& s) {
    ZunChatTemplate = Json::GetString(s, "ZunChat", ZunChatTemplate);
    OnEnterance = Json::GetBool(s, "OnEnterance", OnEnterance);
}

void ZC_Loader::Start() {
    if (!OnEnterance) return;
    DontDestroyOnLoad(sceneObject());
    if (!Services::DeviceService().LaunchUrl().empty()) ShowChat();
}

void ZC_Loader::ShowChat() {
    if (!ZunChatLoaded.Get()) {
        SceneObject& o = Scene::Instantiate(ZunChatTemplate, OnEnterance ? nullptr : &transform());
        if (OnEnterance) DontDestroyOnLoad(o);
        ZunChatLoaded = o.GetComponent<ZunChat>();
        if (ZunChat* z = ZunChatLoaded.Get()) z->IsThereNotification = isThereNotification;
    }
    if (ZunChat* z = ZunChatLoaded.Get()) z->sceneObject().SetActive(true);
}

void RegisterZunChatComponents() {
    if (Scene::IsRegistered("ZunChat")) return;
    Scene::RegisterComponent<ZC_FriendSystem>("ZC_FriendSystem");
    Scene::RegisterComponent<ZC_FriendSlot>("ZC_FriendSlot");
    Scene::RegisterComponent<ZC_DirectMessages>("ZC_DirectMessages");
    Scene::RegisterComponent<ZC_Notifications>("ZC_Notifications");
    Scene::RegisterComponent<NotificationRequest>("NotificationRequest");
    Scene::RegisterComponent<ZunChat>("ZunChat");
    Scene::RegisterComponent<ZC_ChatArea>("ZC_ChatArea");
    Scene::RegisterComponent<ZC_MessageSlot>("ZC_MessageSlot");
    Scene::RegisterComponent<ZC_UIChannelSlot>("ZC_UIChannelSlot");
    Scene::RegisterComponent<ZC_Loader>("ZC_Loader");
}
