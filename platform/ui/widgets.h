#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_event.h"

// A widget a person can work: it takes pointer events only while interactable, enabled
// and active in the hierarchy.
class Selectable : public Component, public ISelectHandler, public IDeselectHandler {
public:
    Selectable() = default;
    explicit Selectable(const nlohmann::json& settings);
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on) { interactable_ = on; }
    bool IsInteractable() const { return interactable_ && isActiveAndEnabled(); }
    void Select() { EventSystem::SetSelectedGameObject(&sceneObject()); }
    void OnSelect() override {}
    void OnDeselect() override {}

private:
    bool interactable_ = true;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Button() = default;
    explicit Button(const nlohmann::json& settings) : Selectable(settings) {}
    UIEvent<> onClick;
    void OnPointerClick(PointerEventData& e) override;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    Toggle() = default;
    explicit Toggle(const nlohmann::json& settings);
    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    UIEvent<bool> onValueChanged;
    void OnPointerClick(PointerEventData& e) override;

private:
    bool isOn_ = false;
};

// A horizontal slider, minimum at the left. Pressing or dragging puts the value where the
// pointer is along the rectangle.
class Slider : public Selectable, public IPointerDownHandler, public IDragHandler, public IBeginDragHandler {
public:
    Slider() = default;
    explicit Slider(const nlohmann::json& settings);
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool on);
    float value() const { return value_; }
    // Clamped into min..max (rounded with whole numbers); raises onValueChanged on a change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float n);
    UIEvent<float> onValueChanged;
    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& e) override;

private:
    float Constrain(float v) const;
    void FromPointer(const PointerEventData& e);
    float min_ = 0, max_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
};

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct Option {
        std::string text;
        std::string image;
    };
    Dropdown() = default;
    explicit Dropdown(const nlohmann::json& settings);
    const std::vector<Option>& options() const { return options_; }
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<Option>& options);
    void ClearOptions();
    // The selected index; values outside the options are clamped (0 with none).
    int value() const { return value_; }
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    // The shown caption: the selected option's text ("" with none).
    std::string captionText() const;
    // A click opens the list; choosing an option closes it and sets the value.
    bool expanded() const { return expanded_; }
    void Show() { expanded_ = true; }
    void Hide() { expanded_ = false; }
    void ChooseOption(int index);
    UIEvent<int> onValueChanged;
    void OnPointerClick(PointerEventData& e) override;

private:
    int Clamp(int index) const;
    std::vector<Option> options_;
    int value_ = 0;
    bool expanded_ = false;
};

// A single-line text input. A click (or selection) gives it the focus; while focused it
// takes the typed characters (up to characterLimit UTF-16 units, 0 = no limit), a
// backspace removes the last character, and Return ends the edit. Losing the focus ends
// the edit too. Every change raises onValueChanged; the end raises onEndEdit.
class InputField : public Selectable, public IPointerClickHandler {
public:
    InputField() = default;
    explicit InputField(const nlohmann::json& settings);
    const std::string& text() const { return text_; }
    // Cut to the character limit; raises onValueChanged on a change.
    void SetText(std::string t);
    void SetTextWithoutNotify(std::string t);
    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit);
    bool readOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    std::string placeholder;
    // Password fields show one '*' per character; the text itself stays as typed.
    enum class ContentType { Standard, Password };
    ContentType contentType = ContentType::Standard;
    // What the field shows: the text, masked for a password.
    std::string displayedText() const;
    bool isFocused() const { return focused_; }
    int caretPosition() const { return caret_; }  // in UTF-16 units
    void MoveTextEnd();
    void ActivateInputField();
    void DeactivateInputField();
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnDisable() override;
    // Typed input of one frame ("\b" backspace, "\n" or "\r" Return).
    void ProcessTyped(const std::string& typed, bool returnPressed);

private:
    std::string Limit(std::string t) const;
    std::string text_;
    int characterLimit_ = 0;
    bool readOnly_ = false;
    bool focused_ = false;
    int caret_ = 0;
};

// A scroll view: its content rectangle moves inside its own (the viewport) as the person
// drags, and normalizedPosition says where: (0, 0) the lower left end of the content,
// (1, 1) the upper right; vertical 1 is the top.
class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    ScrollRect() = default;
    explicit ScrollRect(const nlohmann::json& settings);
    ScrollRect(const ScrollRect& other);
    void Awake() override;

    RectTransform* content() const;
    // The content must lie under this object.
    void SetContent(RectTransform* content);
    bool horizontal = false;
    bool vertical = true;

    Vector2 normalizedPosition() const { return normalized_; }
    void SetNormalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const { return normalized_.x; }
    float verticalNormalizedPosition() const { return normalized_.y; }
    void SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, normalized_.y}); }
    void SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({normalized_.x, y}); }
    UIEvent<Vector2> onValueChanged;

    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData&) override {}

private:
    Vector2 HiddenSize() const;
    void Apply();
    std::string contentPath_;
    Handle<RectTransform> content_;
    Vector2 normalized_{0.0f, 1.0f};
};

// Layout: groups place their active children one after the other; fitters size their own
// rectangle to what it holds. Both rebuild in their LateUpdate and on ForceRebuild.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
public:
    LayoutGroup() = default;
    explicit LayoutGroup(const nlohmann::json& settings);
    RectOffset padding;
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    void LateUpdate() override { Rebuild(); }
    virtual void Rebuild() = 0;
    virtual Vector2 preferredSize() const = 0;

protected:
    std::vector<RectTransform*> LayoutChildren() const;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    using LayoutGroup::LayoutGroup;
    void Rebuild() override;
    Vector2 preferredSize() const override;
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    using LayoutGroup::LayoutGroup;
    void Rebuild() override;
    Vector2 preferredSize() const override;
};

// Fixed-size cells, row by row from the upper left, `constraintCount` columns (0 = as many
// as fit the width).
class GridLayoutGroup : public LayoutGroup {
public:
    GridLayoutGroup() = default;
    explicit GridLayoutGroup(const nlohmann::json& settings);
    Vector2 cellSize{100, 100};
    Vector2 cellSpacing;
    int constraintCount = 0;
    void Rebuild() override;
    Vector2 preferredSize() const override;

private:
    int Columns() const;
};

class ContentSizeFitter : public Component {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    ContentSizeFitter() = default;
    explicit ContentSizeFitter(const nlohmann::json& settings);
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void LateUpdate() override { Rebuild(); }
    void Rebuild();
};

// The preferred size of a rectangle: its layout group's, else its text's, else its size.
Vector2 PreferredSize(const RectTransform& rect);

class LayoutRebuilder {
public:
    // Rebuilds groups and fitters under the rectangle, innermost first, at once.
    static void ForceRebuildLayoutImmediate(RectTransform& rect);
};

// Registers the widget types with the scene's component factories: "RectTransform",
// "Canvas", "CanvasScaler", "Image", "Text", "Button", "Toggle", "Slider", "Dropdown",
// "InputField", "ScrollRect", "VerticalLayoutGroup", "HorizontalLayoutGroup",
// "GridLayoutGroup", "ContentSizeFitter".
void RegisterUIComponents();
