/*
 * Shows chat lines in a compact and a full list and passes typed text to the local player's Chat.
 * Scene settings are stored as paths first and become widget handles in Awake; Update then finds
 * the local player and Chat, binds the input once and runs the fade. Typed text goes through
 * Submit to Chat, while received lines come in through AddMessage, which trims each list before
 * adding to it. Submit and Update share eatActivation, and AddMessage sets the times that Update's
 * fade reads. The word list at the end is separate and loaded on first use.
 */
#include "chat/ui_chat.h"

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "chat/chat_presentation.h"
#include "entities/player.h"
#include "foundation/ui_utils.h"
#include "foundation/utils.h"
#include "platform/assets/assets.h"
#include "platform/engine/json.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "social/pm_manager.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"

// ------------------------------------------------------------------ UIChatEntry

UIChatEntry::UIChatEntry(const nlohmann::json&) {}

void UIChatEntry::Awake() {
    if (!text.Get()) text = Handle<UIText>(GetComponent<UIText>());
}

// The entry's Button, added in MakeEntry, handles the same click, so one click both fills in the
// reply prefix here and opens a private message window there.
void UIChatEntry::OnPointerClick(PointerEventData&) {
    if (UIChat* panel = GetComponentInParent<UIChat>(true)) panel->OnEntryClicked(*this);
}

// ------------------------------------------------------------------ UIChat

namespace {
// Settings keys that hold a single path. A key added here also needs a branch in Resolve, or its
// path is stored and never used. The two per-tab arrays are read separately in the constructor.
const char* const kRefs[] = {"panel", "messageInput", "sendButton", "content", "scrollRect", "NormalChat", "ShoutChat",
                             "PartyChat", "ClanChat", "GlobalChat", "contentFull", "scrollRectFull", "BackColor",
                             "ShowChat", "ChatScreenFull", "ChatScreen", "AutoScrollButton"};

// Gives an empty handle when the object is not found or lacks the component, so users of these
// handles test Get() first. A scene object is not a component of itself and needs its own branch.
template <class T> Handle<T> Ref(const Component& owner, const std::string& path) {
    SceneObject* o = FindSceneReference(owner, path);
    if constexpr (std::is_same_v<T, SceneObject>) {
        return Handle<SceneObject>(o);
    } else {
        return Handle<T>(o ? o->GetComponent<T>() : nullptr);
    }
}
}  // namespace

// Only records the paths, because the objects they name are looked up later, in Awake. Missing or
// empty keys leave no entry, and their handles stay empty.
UIChat::UIChat(const nlohmann::json& j) {
    for (const char* key : kRefs)
        if (std::string path = Json::GetString(j, key); !path.empty()) paths_.emplace_back(key, path);
    // Array elements are stored under numbered keys, so the fourth UIActive path becomes
    // "UIActive3". A shorter array leaves the remaining tabs without a widget, and elements past
    // the fifth are ignored.
    for (int i = 0; i < 5; ++i) {
        auto active = j.find("UIActive");
        if (active != j.end() && active->is_array() && static_cast<int>(active->size()) > i)
            paths_.emplace_back("UIActive" + std::to_string(i), (*active)[i].get<std::string>());
        auto texts = j.find("UITextActive");
        if (texts != j.end() && texts->is_array() && static_cast<int>(texts->size()) > i)
            paths_.emplace_back("UITextActive" + std::to_string(i), (*texts)[i].get<std::string>());
    }
    keepHistory = static_cast<int32_t>(Json::GetInt64(j, "keepHistory", 50));
}

// A copy finds its own widgets by path again.
UIChat::UIChat(const UIChat& o)
    : Component(o), activationKeys(o.activationKeys), keepHistory(o.keepHistory), fontActive(o.fontActive),
      fontDeactive(o.fontDeactive), paths_(o.paths_) {}

// Numbered keys are cut after their prefix of 8 or 12 letters: "UIActive3" gives index 3 and
// "UITextActive3" does too. Neither prefix begins with the other, so the order of those two
// branches does not matter.
void UIChat::Resolve() {
    for (const auto& [key, path] : paths_) {
        if (key == "panel") panel = Ref<SceneObject>(*this, path);
        else if (key == "messageInput") messageInput = Ref<InputField>(*this, path);
        else if (key == "sendButton") sendButton = Ref<Button>(*this, path);
        else if (key == "content") content = Ref<SceneObject>(*this, path);
        else if (key == "scrollRect") scrollRect = Ref<ScrollRect>(*this, path);
        else if (key == "NormalChat") NormalChat = Ref<Button>(*this, path);
        else if (key == "ShoutChat") ShoutChat = Ref<Button>(*this, path);
        else if (key == "PartyChat") PartyChat = Ref<Button>(*this, path);
        else if (key == "ClanChat") ClanChat = Ref<Button>(*this, path);
        else if (key == "GlobalChat") GlobalChat = Ref<Button>(*this, path);
        else if (key == "contentFull") contentFull = Ref<SceneObject>(*this, path);
        else if (key == "scrollRectFull") scrollRectFull = Ref<ScrollRect>(*this, path);
        else if (key == "BackColor") BackColor = Ref<Image>(*this, path);
        else if (key == "ShowChat") ShowChat = Ref<SceneObject>(*this, path);
        else if (key == "ChatScreenFull") ChatScreenFull = Ref<SceneObject>(*this, path);
        else if (key == "ChatScreen") ChatScreen = Ref<SceneObject>(*this, path);
        else if (key == "AutoScrollButton") AutoScrollButton = Ref<SceneObject>(*this, path);
        else if (key.rfind("UIActive", 0) == 0) UIActive[std::stoi(key.substr(8))] = Ref<SceneObject>(*this, path);
        else if (key.rfind("UITextActive", 0) == 0) UITextActive[std::stoi(key.substr(12))] = Ref<UIText>(*this, path);
    }
}

void UIChat::Awake() {
    Resolve();
    // The channel number is also the index into UIActive and UITextActive, so this order must
    // match the order of the paths in the settings.
    const std::pair<Handle<Button>*, int32_t> tabs[] = {
        {&NormalChat, 0}, {&ShoutChat, 1}, {&PartyChat, 2}, {&ClanChat, 3}, {&GlobalChat, 4}};
    // Listeners hold a handle instead of this, so a button that outlives the panel finds an empty
    // handle and does nothing.
    Handle<UIChat> self(this);
    for (auto [button, channel] : tabs)
        if (Button* b = button->Get())
            b->onClick.AddListener([self, channel = channel] {
                if (UIChat* c = self.Get()) c->KanalDegis(channel);
            });
}

// The first 19 calls only count. From the 20th on the body runs on every call, as the counter is
// not reset. Until then chat is empty and the input has no submit listener.
void UIChat::Update() {
    ++updatesayac;
    if (updatesayac < 20) return;
    Player* local = Utils::ClientLocalPlayer();
    player = Handle<Player>(local);
    if (SceneObject* p = panel.Get()) p->SetActive(local != nullptr);
    if (!local) return;
    Chat* c = local->GetComponent<Chat>();
    chat = Handle<Chat>(c);
    InputField* input = messageInput.Get();
    if (c && input && local->GM.Get() != 2) input->SetCharacterLimit(c->maxLength);
    // Skipped for one pass after Submit. Otherwise the Enter that ended the edit would count as an
    // activation key and put the focus straight back in the input.
    if (input && !eatActivation && Utils::AnyKeyDown(activationKeys)) {
        EventSystem::SetSelectedGameObject(&input->sceneObject());
        input->ActivateInputField();
    }
    eatActivation = false;
    // The listener is added once. Without bound_ every frame would add another, and a single edit
    // would be submitted many times. A copied panel starts with bound_ false and so binds its own
    // input.
    if (input && !bound_) {
        Handle<UIChat> self(this);
        input->onEndEdit.AddListener([self](const std::string& text) {
            if (UIChat* ui = self.Get()) ui->Submit(text);
        });
        bound_ = true;
    }
    // After a line, the background stays solid for 5 seconds, then loses alpha by the frame time,
    // from 1 to about 0 over the sixth second, when ShowChat replaces the compact screen. Both
    // times start at 0 and Lookuphide at true, so a panel without any lines goes through this at
    // once.
    if (Lookuphide) {
        const float now = Time::time();
        if (now > HideStartTime) {
            backColor.a = std::max(0.0f, backColor.a - Time::deltaTime());
            if (Image* img = BackColor.Get()) img->SetColor(backColor);
        }
        if (now > HideTime) {
            Lookuphide = false;
            if (SceneObject* s = ChatScreen.Get()) s->SetActive(false);
            if (SceneObject* s = ShowChat.Get()) s->SetActive(true);
        }
    }
}

// Does nothing until Update has found the local player's Chat. What OnSubmit returns becomes the
// new input text, so Chat decides whether the line is cleared or something stays in it.
void UIChat::Submit(const std::string& text) {
    Chat* c = chat.Get();
    InputField* input = messageInput.Get();
    if (!c || !input) return;
    input->SetTextWithoutNotify(c->OnSubmit(text));
    input->MoveTextEnd();
    eatActivation = true;
    UIUtils::DeselectCarefully();
}

// Makes room before a line is added. At the limit it drops the older half rather than one line:
// with keep 50, 50 lines become 25, and the new one makes 26. It relies on children being ordered
// oldest first.
void UIChat::Trim(SceneObject& list, int32_t keep) {
    const auto& children = list.transform().children();
    const int count = static_cast<int>(children.size());
    if (count < keep) return;
    // Collected before anything is destroyed, because children refers to the list's live children
    // and destroying one while indexing would shift the rest.
    std::vector<SceneObject*> oldest;
    for (int i = 0; i < count / 2; ++i) oldest.push_back(&children[static_cast<size_t>(i)]->sceneObject());
    for (SceneObject* o : oldest) Scene::DestroyImmediate(*o);
}

// With no template name it builds the line from an empty object. A template may already carry some
// of the widgets, so each component is added only when absent.
SceneObject& UIChat::MakeEntry(SceneObject& parent, const std::string& templateName, const ChatMessage& message) {
    SceneObject& o = templateName.empty() ? SceneObject::Create("ChatEntry", &parent.transform())
                                          : Scene::Instantiate(templateName, &parent.transform());
    if (!o.GetComponent<RectTransform>()) {
        // A line built here fills its list's rectangle; the newest lies on top.
        auto& rect = o.AddComponent<RectTransform>();
        rect.SetAnchors({0, 0}, {1, 1});
        rect.SetSizeDelta({0, 0});
    }
    auto* text = o.GetComponent<UIText>();
    if (!text) text = &o.AddComponent<UIText>();
    text->SetSupportRichText(true);
    text->SetText(message.Construct());
    text->SetColor(message.color);
    auto* entry = o.GetComponent<UIChatEntry>();
    if (!entry) entry = &o.AddComponent<UIChatEntry>();
    entry->text = Handle<UIText>(text);
    entry->message = message;
    auto* button = o.GetComponent<Button>();
    if (!button) button = &o.AddComponent<Button>();
    Handle<UIChat> self(this);
    // Copied into the listener because message is a reference that need not last until the click.
    // Notices have an empty sender and open no window.
    const std::string sender = message.sender;
    button->onClick.AddListener([self, sender] {
        if (sender.empty()) return;
        if (UIChat* c = self.Get()) c->ClickMessage(sender);
    });
    return o;
}

// The full list takes every line. The compact list and the fade are left alone while the full
// screen is open or ForceHide is set, so such lines do not bring the compact screen back.
void UIChat::AddMessage(const ChatMessage& message) {
    if (SceneObject* full = contentFull.Get()) {
        Trim(*full, keepHistory);
        MakeEntry(*full, entryTemplateFull, message);
    }
    SceneObject* fullScreen = ChatScreenFull.Get();
    if (ForceHide || (fullScreen && fullScreen->activeInHierarchy())) {
        Scroll();
        return;
    }
    if (SceneObject* compact = content.Get()) {
        Trim(*compact, keepCompact);
        MakeEntry(*compact, entryTemplate, message);
    }
    backColor.a = 1;
    if (Image* img = BackColor.Get()) img->SetColor(backColor);
    HideStartTime = Time::time() + 5;
    HideTime = Time::time() + 6;
    Lookuphide = true;
    if (SceneObject* s = ChatScreen.Get()) s->SetActive(true);
    if (SceneObject* s = ShowChat.Get()) s->SetActive(false);
    Scroll();
}

// Position 0 is the end with the newest line. The compact list jumps there on each call, the full
// list only with autoScroll on. The flag is read again in the delayed step because it may have
// been turned off in those 0.3 seconds.
void UIChat::Scroll() {
    if (ScrollRect* s = scrollRect.Get()) s->SetVerticalNormalizedPosition(0);
    if (!autoScroll) return;
    if (ScrollRect* s = scrollRectFull.Get()) s->SetVerticalNormalizedPosition(0);
    Handle<UIChat> self(this);
    After(0.3f, [self] {
        UIChat* c = self.Get();
        if (!c || !c->autoScroll) return;
        if (ScrollRect* s = c->scrollRectFull.Get()) s->SetVerticalNormalizedPosition(0);
    });
}

// Keeps the panel's and Chat's channel equal and marks one tab. For a number outside 0 to 4 no tab
// is marked.
void UIChat::KanalDegis(int32_t Kanal) {
    SimdikiKanal = Kanal;
    if (Chat* c = chat.Get()) c->SimdikiKanal = Kanal;
    for (int i = 0; i < 5; ++i) {
        if (SceneObject* mark = UIActive[static_cast<size_t>(i)].Get()) mark->SetActive(i == Kanal);
        if (UIText* caption = UITextActive[static_cast<size_t>(i)].Get()) caption->SetBold(i == Kanal);
    }
}

void UIChat::ClickMessage(const std::string& nick) {
    if (PMManager* pm = PMManager::Find()) pm->NewPM(nick);
}

// Lines whose reply prefix is blank, such as notices, leave the input as it is. Otherwise the
// prefix replaces whatever was typed.
void UIChat::OnEntryClicked(UIChatEntry& entry) {
    if (Utils::IsNullOrWhiteSpace(entry.message.replyPrefix)) return;
    InputField* input = messageInput.Get();
    if (!input) return;
    input->SetText(entry.message.replyPrefix);
    EventSystem::SetSelectedGameObject(&input->sceneObject());
    input->ActivateInputField();
    Handle<InputField> in(input);
    // Moves the caret behind the prefix shortly after the input is activated, so typing continues
    // the reply. The handle covers an input destroyed in the meantime.
    After(0.1f, [in] {
        if (InputField* f = in.Get()) f->MoveTextEnd();
    });
}

void UIChat::ShowFullMessages() {
    if (!autoScroll) return;
    Handle<UIChat> self(this);
    After(0.3f, [self] {
        if (UIChat* c = self.Get())
            if (ScrollRect* s = c->scrollRectFull.Get()) s->SetVerticalNormalizedPosition(0);
    });
}

void UIChat::ActivateAutoScroll() {
    Scroll();
    autoScroll = true;
    if (SceneObject* b = AutoScrollButton.Get()) b->SetActive(false);
}

void UIChat::DeactivateAutoScroll() {
    autoScroll = false;
    if (SceneObject* b = AutoScrollButton.Get()) b->SetActive(true);
}

size_t UIChat::FullCount() const {
    SceneObject* o = contentFull.Get();
    return o ? o->transform().children().size() : 0;
}

size_t UIChat::CompactCount() const {
    SceneObject* o = content.Get();
    return o ? o->transform().children().size() : 0;
}

// ------------------------------------------------------------------ ChatFilter

namespace {
// Returns a reference to the pointer itself, so the loader can fill it and the reset can clear it.
std::vector<std::string>*& WordList() {
    static std::vector<std::string>* list = nullptr;
    return list;
}
}  // namespace

// Splits the text once and keeps the result. "a-b" gives two words, and a dash at the end adds an
// empty one. If the asset is missing, the list holds one empty string and is not empty, so a user
// of it must expect empty words.
const std::vector<std::string>& ChatFilter::KufurFiltresi() {
    std::vector<std::string>*& list = WordList();
    if (!list) {
        list = new std::vector<std::string>();
        std::string text;
        if (auto asset = Resources::Load("Text/KufurFiltresi-v1")) text = asset->text;
        size_t start = 0;
        while (true) {
            size_t dash = text.find('-', start);
            list->push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
            if (dash == std::string::npos) break;
            start = dash + 1;
        }
    }
    return *list;
}

// The test for a positive number matters because a negative one cast to size_t would ask for an
// enormous string.
std::string ChatFilter::NumberStar(int32_t number) { return number > 0 ? std::string(static_cast<size_t>(number), '*') : ""; }

std::string ChatFilter::RandomString(int32_t length) { return Chat::RandomString(length); }

// The next KufurFiltresi call loads the list again. References returned earlier are invalid after
// this.
void ChatFilter::ResetForTests() {
    delete WordList();
    WordList() = nullptr;
}
