#pragma once
// The client's chat panel: an input line with five channel tabs, a compact list of recent lines
// that fades out a few seconds after the last one, and a full-screen list with a bounded history.
// ChatFilter is the text filter every received chat text passes (it leaves texts unchanged).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chat/chat_types.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/widgets.h"

class Chat;
class Player;
class UIText;
class Image;

// One shown line: its text widget and the message it shows. Clicking it puts the reply prefix in
// the panel's input.
class UIChatEntry : public Component, public IPointerClickHandler, public IPointerEnterHandler,
                    public IPointerExitHandler {
public:
    UIChatEntry() = default;
    explicit UIChatEntry(const nlohmann::json& settings);
    Handle<UIText> text;
    ChatMessage message;
    enum class FontStyle { Normal, Italic };
    FontStyle mouseOverStyle = FontStyle::Italic;
    FontStyle defaultStyle = FontStyle::Normal;
    FontStyle style = FontStyle::Normal;
    void Awake() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override { style = mouseOverStyle; }
    void OnPointerExit(PointerEventData& e) override { style = defaultStyle; }
};

class UIChat : public Component {
public:
    UIChat() = default;
    explicit UIChat(const nlohmann::json& settings);
    UIChat(const UIChat& other);

    // Widget references, by path under this object or by object name (scene settings).
    Handle<SceneObject> panel;
    Handle<InputField> messageInput;
    Handle<Button> sendButton;
    Handle<SceneObject> content;
    Handle<ScrollRect> scrollRect;
    std::string entryTemplate;  // template of a compact entry
    std::vector<std::string> activationKeys{"Return", "KeypadEnter"};
    int32_t keepHistory = 50;
    Handle<Button> NormalChat, ShoutChat, PartyChat, ClanChat, GlobalChat;
    std::array<Handle<SceneObject>, 5> UIActive;
    std::array<Handle<UIText>, 5> UITextActive;
    std::string fontActive = "bold", fontDeactive = "regular";
    Handle<SceneObject> contentFull;
    Handle<ScrollRect> scrollRectFull;
    std::string entryTemplateFull;
    Handle<Image> BackColor;
    int32_t SimdikiKanal = 0;
    bool eatActivation = false;
    int32_t updatesayac = 0;
    bool GlobalChatActive = true;
    Handle<Player> player;
    Handle<Chat> chat;
    Handle<SceneObject> ShowChat;
    bool Lookuphide = true;
    Color backColor{1, 1, 1, 1};
    float HideStartTime = 0, HideTime = 0;
    Handle<SceneObject> ChatScreenFull, ChatScreen;
    bool autoScroll = true;
    Handle<SceneObject> AutoScrollButton;
    bool ForceHide = false;
    // The compact list is bounded as the full one is.
    int32_t keepCompact = 50;

    void Awake() override;
    void Update() override;

    void AddMessage(const ChatMessage& message);
    void KanalDegis(int32_t Kanal);
    void ClickMessage(const std::string& nick);
    void OnEntryClicked(UIChatEntry& entry);
    void ShowFullMessages();
    void ShowHideForce(bool show) { ForceHide = !show; }
    void ActivateAutoScroll();
    void DeactivateAutoScroll();
    // The input's end-of-edit step: hands the text to the chat and keeps what it returns.
    void Submit(const std::string& text);

    size_t FullCount() const;
    size_t CompactCount() const;

private:
    void Resolve();
    SceneObject& MakeEntry(SceneObject& parent, const std::string& templateName, const ChatMessage& message);
    void Scroll();
    static void Trim(SceneObject& list, int32_t keep);
    std::vector<std::pair<std::string, std::string>> paths_;  // field name, path (resolved in Awake)
    bool bound_ = false;
};

class ChatFilter {
public:
    static std::string SafeText(const std::string& message) { return message; }
    // The word list of the built-in text "Text/KufurFiltresi-v1", split at every "-".
    static const std::vector<std::string>& KufurFiltresi();
    static std::string NumberStar(int32_t number);
    static std::string RandomString(int32_t length);
    static void ResetForTests();
};
