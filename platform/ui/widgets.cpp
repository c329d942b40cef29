/*
 * Runs the interactive controls, the scroll view and the layout groups: constructors read JSON
 * settings, and pointer events, typed text or direct calls change the state from then on. Slider,
 * Dropdown and Toggle send user input through the same setter that code calls; it stores the value
 * before raising onValueChanged and stays silent when nothing changed. InputField takes typed text
 * only while focused, and selection changes start and end its edit. ScrollRect keeps its position
 * as a fraction and derives the content's place from it. In layout, Rebuild places children while
 * preferredSize measures them, and PreferredSize links nested groups, texts and fitters by
 * recursion.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/math/mathf.h"

namespace {

// Takes the pair whole or not at all: a missing key, a length other than 2 or one non-numeric
// element returns the fallback, so [10] never yields a half-read vector.
Vector2 ReadVec2(const nlohmann::json& j, std::string_view key, Vector2 fallback) {
    const auto* v = Json::Find(j, key);
    if (!v || !v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number()) return fallback;
    return {(*v)[0].get<float>(), (*v)[1].get<float>()};
}

// Removes the last UTF-8 code point.
void PopCodePoint(std::string& s) {
    if (s.empty()) return;
    // UTF-8 continuation bytes have the form 10xxxxxx, so this walks back to the lead byte. For C3
    // A9 it steps from A9 to C3 and both bytes are erased together.
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

// Splits UTF-8 text into code points (a malformed byte stands alone).
std::vector<std::string> CodePoints(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: C3 >> 5 is 6, so two bytes; E2 >> 4 is 14, so
        // three; F0 >> 3 is 30, so four.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the string falls back to one byte, so i never passes
        // s.size().
        if (i + n > s.size()) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

Selectable::Selectable(const nlohmann::json& j) { interactable_ = Json::GetBool(j, "interactable", true); }

// ---- Button, Toggle ----

void Button::OnPointerClick(PointerEventData& e) {
    // Interactability is asked at the moment of the click, so switching off the widget or its
    // object takes effect without touching the listeners.
    if (e.button != 0 || !IsInteractable()) return;
    onClick.Invoke();
}

Toggle::Toggle(const nlohmann::json& j) : Selectable(j) { isOn_ = Json::GetBool(j, "isOn", false); }

void Toggle::SetIsOn(bool on) {
    // Returning on an equal value also ends the loop when a listener sets the same state again.
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != 0 || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

// ---- Slider ----

Slider::Slider(const nlohmann::json& j) : Selectable(j) {
    min_ = Json::GetFloat(j, "minValue", 0.0f);
    max_ = Json::GetFloat(j, "maxValue", 1.0f);
    wholeNumbers_ = Json::GetBool(j, "wholeNumbers", false);
    // Read last, because Constrain needs the bounds and wholeNumbers_ in place. Without a "value"
    // key the slider starts at min_, and no event is raised.
    value_ = Constrain(Json::GetFloat(j, "value", min_));
}

float Slider::Constrain(float v) const {
    // The bounds may be given in reverse, so they are ordered here just for clamping. min_ and
    // max_ stay as set, and the normalized conversions still run from min_ to max_.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = Mathf::Clamp(v, lo, hi);
    // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    if (wholeNumbers_) v = std::nearbyint(v);
    return v;
}

void Slider::SetMinValue(float v) {
    min_ = v;
    // Fits the current value to the new bound. Raising the minimum from 0 to 3 with the value at 1
    // moves it to 3 and raises onValueChanged; a value still in range raises nothing.
    SetValue(value_);
}

void Slider::SetMaxValue(float v) {
    max_ = v;
    SetValue(value_);
}

void Slider::SetWholeNumbers(bool on) {
    wholeNumbers_ = on;
    SetValue(value_);
}

void Slider::SetValue(float v) {
    // Compares after constraining, so with whole numbers a drag from 2.2 to 2.4 gives 2 both times
    // and raises no event.
    float c = Constrain(v);
    if (c == value_) return;
    value_ = c;
    onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Constrain(v); }

float Slider::normalizedValue() const {
    // An empty range has no position within it, and dividing by its zero length must be avoided.
    if (min_ == max_) return 0.0f;
    return Mathf::InverseLerp(min_, max_, value_);
}

void Slider::SetNormalizedValue(float n) { SetValue(Mathf::Lerp(min_, max_, n)); }

void Slider::FromPointer(const PointerEventData& e) {
    if (!IsInteractable()) return;
    RectTransform* r = GetComponent<RectTransform>();
    if (!r || r->width() <= 0) return;
    auto local = r->ScreenToLocal(e.position);
    if (!local) return;
    // Measures from the rectangle's left edge, wherever the pivot is. With rectMin().x at -50, a
    // width of 200 and a local x of 0, the fraction is 0.25, which is 2.5 on a range of 0 to 10.
    SetNormalizedValue((local->x - r->rectMin().x) / r->width());
}

void Slider::OnPointerDown(PointerEventData& e) { FromPointer(e); }
void Slider::OnDrag(PointerEventData& e) { FromPointer(e); }

// ---- Dropdown ----

Dropdown::Dropdown(const nlohmann::json& j) : Selectable(j) {
    AddOptions(Json::GetStrings(j, "options"));
    // The options must be in place first, since Clamp depends on their count: with three options a
    // stored value of 7 becomes 2.
    value_ = Clamp(Json::GetInt(j, "value", 0));
}

int Dropdown::Clamp(int i) const {
    if (options_.empty()) return 0;
    return std::clamp(i, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options_.push_back({t, ""});
}

void Dropdown::AddOptions(const std::vector<Option>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
}

// Resets the index along with the list, without an event. This keeps the rule captionText relies
// on: value_ is a valid index, or 0 when there are no options.
void Dropdown::ClearOptions() {
    options_.clear();
    value_ = 0;
}

void Dropdown::SetValue(int index) {
    int c = Clamp(index);
    if (c == value_) return;
    value_ = c;
    onValueChanged.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int index) { value_ = Clamp(index); }

std::string Dropdown::captionText() const {
    if (options_.empty()) return "";
    return options_[static_cast<std::size_t>(value_)].text;
}

void Dropdown::ChooseOption(int index) {
    if (!IsInteractable()) return;
    // Closes the list before the event, so a listener sees it collapsed. Choosing the option
    // already selected closes the list and raises nothing.
    expanded_ = false;
    SetValue(index);
}

void Dropdown::OnPointerClick(PointerEventData& e) {
    if (e.button != 0 || !IsInteractable()) return;
    expanded_ = !expanded_;
}

// ---- InputField ----

InputField::InputField(const nlohmann::json& j) : Selectable(j) {
    // A negative limit becomes 0, which means unlimited. It is read before the text, because Limit
    // uses it to cut the initial text.
    characterLimit_ = std::max(0, Json::GetInt(j, "characterLimit", 0));
    readOnly_ = Json::GetBool(j, "readOnly", false);
    placeholder = Json::GetString(j, "placeholder");
    if (Json::GetString(j, "contentType") == "Password") contentType = ContentType::Password;
    text_ = Limit(Json::GetString(j, "text"));
    caret_ = static_cast<int>(Text::Utf16Length(text_));
}

std::string InputField::displayedText() const {
    if (contentType != ContentType::Password) return text_;
    // Counts UTF-16 units, the unit caret_ uses, so caret positions fit the masked text too. A
    // character outside the basic plane, two units long, shows as two stars.
    return std::string(Text::Utf16Length(text_), '*');
}

// Cuts by whole code points, so a surrogate pair is never split. With a limit of 3, "ab" followed
// by an emoji of two units would need 4, so the result is "ab". The loop stops at the first code
// point that doesn't fit, which keeps the result a prefix of the input.
std::string InputField::Limit(std::string t) const {
    if (characterLimit_ <= 0 || Text::Utf16Length(t) <= static_cast<std::size_t>(characterLimit_)) return t;
    std::string out;
    for (const auto& cp : CodePoints(t)) {
        if (Text::Utf16Length(out + cp) > static_cast<std::size_t>(characterLimit_)) break;
        out += cp;
    }
    return out;
}

void InputField::SetText(std::string t) {
    std::string next = Limit(std::move(t));
    // The caret moves only when the new text is too short for it; longer text leaves it where it
    // was.
    caret_ = std::min(caret_, static_cast<int>(Text::Utf16Length(next)));
    if (next == text_) return;
    text_ = std::move(next);
    onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string t) {
    text_ = Limit(std::move(t));
    caret_ = std::min(caret_, static_cast<int>(Text::Utf16Length(text_)));
}

void InputField::SetCharacterLimit(int limit) {
    characterLimit_ = std::max(0, limit);
    // Passes the current text through the new limit; onValueChanged is raised only if something
    // was cut off.
    SetText(text_);
}

void InputField::MoveTextEnd() { caret_ = static_cast<int>(Text::Utf16Length(text_)); }

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (EventSystem::currentSelectedGameObject() != &sceneObject()) {
        Select();
    } else if (!focused_) {
        OnSelect();
    }
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so that a later deselect or a listener calling back finds no edit
    // open and onEndEdit is raised once per edit.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != 0) return;
    ActivateInputField();
}

void InputField::OnSelect() {
    if (!IsInteractable()) return;
    focused_ = true;
    MoveTextEnd();
}

void InputField::OnDeselect() { DeactivateInputField(); }

void InputField::OnDisable() {
    DeactivateInputField();
    // Gives up the selection as well, so a disabled field doesn't remain the selected object. The
    // edit has already ended above, so a deselect that follows adds no second onEndEdit.
    if (EventSystem::currentSelectedGameObject() == &sceneObject()) EventSystem::SetSelectedGameObject(nullptr);
}

// Applies the code points one at a time, raising onValueChanged after each change, so typing "ab"
// raises it twice. Return stops the loop and drops whatever follows it. A read-only field ignores
// the edits but can still be submitted.
void InputField::ProcessTyped(const std::string& typed, bool returnPressed) {
    if (!focused_ || !IsInteractable()) return;
    bool submit = returnPressed;
    for (const auto& cp : CodePoints(typed)) {
        if (cp == "\n" || cp == "\r") {
            submit = true;
            break;
        }
        if (readOnly_) continue;
        if (cp == "\b") {
            if (text_.empty()) continue;
            PopCodePoint(text_);
        } else {
            if (static_cast<unsigned char>(cp[0]) < 0x20) continue;
            // Skips only this code point and goes on, unlike Limit: at a limit of 3 with "ab"
            // entered, an emoji of two units is refused but a "c" after it still fits.
            if (characterLimit_ > 0 && Text::Utf16Length(text_ + cp) > static_cast<std::size_t>(characterLimit_)) continue;
            text_ += cp;
        }
        MoveTextEnd();
        onValueChanged.Invoke(text_);
    }
    if (submit) {
        // onSubmit comes before onEndEdit, and the field still counts as focused while its
        // listeners run.
        onSubmit.Invoke(text_);
        DeactivateInputField();
    }
}

// ---- ScrollRect ----

ScrollRect::ScrollRect(const nlohmann::json& j) {
    contentPath_ = Json::GetString(j, "content");
    horizontal = Json::GetBool(j, "horizontal", false);
    vertical = Json::GetBool(j, "vertical", true);
}

// A copy finds its own content by path, never the original's.
ScrollRect::ScrollRect(const ScrollRect& o)
    : Component(o), horizontal(o.horizontal), vertical(o.vertical), contentPath_(o.contentPath_), normalized_(o.normalized_) {}

// Looks the content up by its path below this object, unless SetContent has already supplied it.
void ScrollRect::Awake() {
    if (!content_ && !contentPath_.empty())
        if (Transform* t = transform().Find(contentPath_)) content_ = Handle<RectTransform>(t->sceneObject().GetComponent<RectTransform>());
}

RectTransform* ScrollRect::content() const { return content_.Get(); }

void ScrollRect::SetContent(RectTransform* c) {
    content_ = Handle<RectTransform>(c);
    contentPath_.clear();
    if (!c) return;
    std::vector<std::string> names;
    // Names are gathered from the content upwards and joined in reverse: "Content" inside
    // "Viewport" gives "Viewport/Content". The path lets a copy find the matching object under
    // itself.
    for (Transform* t = &c->transform(); t && t != &transform(); t = t->parent()) names.push_back(t->sceneObject().name());
    for (auto it = names.rbegin(); it != names.rend(); ++it) contentPath_ += (contentPath_.empty() ? "" : "/") + *it;
}

// How far the content extends beyond the view on each axis: content 300 high in a view 100 high
// hides 200. Smaller content gives 0, never a negative scroll range.
Vector2 ScrollRect::HiddenSize() const {
    RectTransform* view = GetComponent<RectTransform>();
    RectTransform* c = content();
    if (!view || !c) return Vector2::zero;
    Vector2 h = c->size() - view->size();
    return {std::max(0.0f, h.x), std::max(0.0f, h.y)};
}

// The content is placed from the upper left of the view (pivot (0, 1) expected).
void ScrollRect::Apply() {
    RectTransform* c = content();
    if (!c) return;
    Vector2 hidden = HiddenSize();
    Vector2 pos = c->anchoredPosition();
    if (horizontal) pos.x = -normalized_.x * hidden.x;
    // Position 1 is the top, so it needs no offset. With 200 hidden, 0.25 moves the content up by
    // 150. An axis that is switched off keeps the place it had.
    if (vertical) pos.y = (1.0f - normalized_.y) * hidden.y;
    c->SetAnchoredPosition(pos);
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    Vector2 next{Mathf::Clamp01(p.x), Mathf::Clamp01(p.y)};
    bool changed = next != normalized_;
    normalized_ = next;
    // Applied even when the position is unchanged, because the content or view may have been
    // resized since the last call.
    Apply();
    if (changed) onValueChanged.Invoke(normalized_);
}

void ScrollRect::OnDrag(PointerEventData& e) {
    Vector2 hidden = HiddenSize();
    RectTransform* view = GetComponent<RectTransform>();
    Canvas* cv = view ? view->canvas() : nullptr;
    float scale = cv ? cv->scaleFactor() : 1.0f;
    if (scale <= 0) scale = 1.0f;
    // Turns the pointer's movement from screen pixels into canvas units, so the content keeps pace
    // with the pointer at any canvas scale.
    Vector2 d = e.delta / scale;
    Vector2 next = normalized_;
    if (horizontal && hidden.x > 0) next.x -= d.x / hidden.x;
    // Dragging up by 20 units with 200 hidden lowers the position by 0.1, which Apply turns into
    // 20 units upwards. An axis with nothing hidden is skipped, which also avoids dividing by
    // zero.
    if (vertical && hidden.y > 0) next.y -= d.y / hidden.y;
    SetNormalizedPosition(next);
}

// ---- layout ----

LayoutGroup::LayoutGroup(const nlohmann::json& j) {
    if (const auto* p = Json::Find(j, "padding"); p && p->is_array() && p->size() == 4)
        padding = {(*p)[0].get<float>(), (*p)[1].get<float>(), (*p)[2].get<float>(), (*p)[3].get<float>()};
    if (const auto* s = Json::Find(j, "spacing"); s && s->is_number()) spacing = s->get<float>();
    childControlWidth = Json::GetBool(j, "childControlWidth", false);
    childControlHeight = Json::GetBool(j, "childControlHeight", false);
}

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> out;
    for (Transform* t : transform().children()) {
        SceneObject& o = t->sceneObject();
        // An object awaiting destruction is still among the children, so it is left out here to
        // keep it from holding a slot.
        if (!o.activeSelf() || o.IsDestroyRequested()) continue;
        if (auto* r = o.GetComponent<RectTransform>()) out.push_back(r);
    }
    return out;
}

Vector2 PreferredSize(const RectTransform& rect) {
    if (auto* g = rect.GetComponent<LayoutGroup>()) return g->preferredSize();
    if (auto* t = rect.GetComponent<UIText>()) return {t->preferredWidth(), t->preferredHeight()};
    return rect.size();
}

namespace {
// Takes x and y as distances right and down from the parent's upper left corner, while anchored
// positions count upwards and refer to the pivot. A 100 by 40 child with a centred pivot at x 10,
// y 20 gets the position (60, -40).
void PlaceTopLeft(RectTransform& r, float x, float y, Vector2 size) {
    r.SetAnchors({0, 1}, {0, 1});
    r.SetSizeDelta(size);
    Vector2 pv = r.pivot();
    r.SetAnchoredPosition({x + size.x * pv.x, -(y + size.y * (1.0f - pv.y))});
}
}  // namespace

void VerticalLayoutGroup::Rebuild() {
    RectTransform* self = GetComponent<RectTransform>();
    if (!self) return;
    float y = padding.top;
    for (RectTransform* c : LayoutChildren()) {
        // Read before PlaceTopLeft changes the anchors, which a stretched child's size may depend
        // on.
        Vector2 s = c->size();
        if (childControlHeight) s.y = PreferredSize(*c).y;
        if (childControlWidth) s.x = self->width() - padding.left - padding.right;
        PlaceTopLeft(*c, padding.left, y, s);
        // With a top padding of 10, a spacing of 5 and a first child 20 high, the second child
        // starts at 35.
        y += s.y + spacing;
    }
}

Vector2 VerticalLayoutGroup::preferredSize() const {
    float w = 0, h = 0;
    auto kids = LayoutChildren();
    for (RectTransform* c : kids) {
        Vector2 s = childControlHeight || childControlWidth ? PreferredSize(*c) : c->size();
        // When only the width is controlled, Rebuild leaves each child's height alone, so the sum
        // must use that height too.
        if (!childControlHeight) s.y = c->size().y;
        w = std::max(w, s.x);
        h += s.y;
    }
    // Gaps lie only between children. Heights 20 and 30 with spacing 5 and padding 10 above and
    // below make 75.
    if (kids.size() > 1) h += spacing * static_cast<float>(kids.size() - 1);
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void HorizontalLayoutGroup::Rebuild() {
    RectTransform* self = GetComponent<RectTransform>();
    if (!self) return;
    float x = padding.left;
    for (RectTransform* c : LayoutChildren()) {
        Vector2 s = c->size();
        if (childControlWidth) s.x = PreferredSize(*c).x;
        if (childControlHeight) s.y = self->height() - padding.top - padding.bottom;
        PlaceTopLeft(*c, x, padding.top, s);
        x += s.x + spacing;
    }
}

Vector2 HorizontalLayoutGroup::preferredSize() const {
    float w = 0, h = 0;
    auto kids = LayoutChildren();
    for (RectTransform* c : kids) {
        Vector2 s = childControlWidth ? PreferredSize(*c) : c->size();
        // Measures the preferred height, although Rebuild stretches children to the group's inner
        // height. Using that inner height would make the result depend on the group's own current
        // size.
        h = std::max(h, childControlHeight ? PreferredSize(*c).y : c->size().y);
        w += s.x;
    }
    if (kids.size() > 1) w += spacing * static_cast<float>(kids.size() - 1);
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

GridLayoutGroup::GridLayoutGroup(const nlohmann::json& j) : LayoutGroup(j) {
    cellSize = ReadVec2(j, "cellSize", cellSize);
    // The base constructor reads the same key but accepts only a single number, while the grid
    // needs a pair. A pair therefore sets cellSpacing and leaves the inherited spacing alone.
    cellSpacing = ReadVec2(j, "spacing", cellSpacing);
    constraintCount = std::max(0, Json::GetInt(j, "constraintCount", 0));
}

int GridLayoutGroup::Columns() const {
    if (constraintCount > 0) return constraintCount;
    RectTransform* self = GetComponent<RectTransform>();
    float inner = self ? self->width() - padding.left - padding.right : cellSize.x;
    // The last column needs no gap after it, so one spacing is added to the width: 320 wide with
    // cells of 100 and gaps of 10 gives 330 / 110 = 3 columns.
    int n = static_cast<int>(std::floor((inner + cellSpacing.x) / (cellSize.x + cellSpacing.x)));
    // At least one column, even in a narrow rectangle, since Rebuild divides by this number.
    return std::max(1, n);
}

void GridLayoutGroup::Rebuild() {
    int cols = Columns();
    int i = 0;
    for (RectTransform* c : LayoutChildren()) {
        // With three columns, the child at index 4 lands in row 1, column 1.
        int row = i / cols, col = i % cols;
        PlaceTopLeft(*c, padding.left + col * (cellSize.x + cellSpacing.x), padding.top + row * (cellSize.y + cellSpacing.y),
                     cellSize);
        ++i;
    }
}

Vector2 GridLayoutGroup::preferredSize() const {
    int n = static_cast<int>(LayoutChildren().size());
    // Counts no more columns than there are children: two children in a three-column grid measure
    // two cells wide. An empty grid measures one cell wide and no rows high.
    int cols = std::min(Columns(), std::max(n, 1));
    // Rounds up, so five children in three columns need (5 + 2) / 3 = 2 rows.
    int rows = n == 0 ? 0 : (n + cols - 1) / cols;
    float w = cols * cellSize.x + std::max(0, cols - 1) * cellSpacing.x;
    float h = rows * cellSize.y + std::max(0, rows - 1) * cellSpacing.y;
    return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

ContentSizeFitter::ContentSizeFitter(const nlohmann::json& j) {
    auto mode = [](const std::string& s) { return s == "PreferredSize" ? FitMode::PreferredSize : FitMode::Unconstrained; };
    horizontalFit = mode(Json::GetString(j, "horizontalFit"));
    verticalFit = mode(Json::GetString(j, "verticalFit"));
}

void ContentSizeFitter::Rebuild() {
    RectTransform* r = GetComponent<RectTransform>();
    if (!r) return;
    if (horizontalFit == FitMode::PreferredSize) r->SetSizeWithCurrentAnchors(0, PreferredSize(*r).x);
    // Measured again after the width was set, because the height can depend on it: a grid without
    // a fixed column count wraps by its current width.
    if (verticalFit == FitMode::PreferredSize) r->SetSizeWithCurrentAnchors(1, PreferredSize(*r).y);
}

// Works depth first, since groups and fitters read the sizes of their children. On one rectangle
// the fitters go before the groups, because a group stretches or wraps its children by its own
// width or height.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& rect) {
    for (Transform* child : rect.transform().children())
        if (auto* r = child->sceneObject().GetComponent<RectTransform>()) ForceRebuildLayoutImmediate(*r);
    for (auto* f : rect.GetComponents<ContentSizeFitter>()) f->Rebuild();
    for (auto* g : rect.GetComponents<LayoutGroup>()) g->Rebuild();
}

void RegisterUIComponents() {
    Scene::RegisterComponent<RectTransform>("RectTransform");
    Scene::RegisterComponent<Canvas>("Canvas");
    Scene::RegisterComponent<CanvasScaler>("CanvasScaler");
    Scene::RegisterComponent<Image>("Image");
    // The registered name differs from the class here: scenes say "Text" for UIText.
    Scene::RegisterComponent<UIText>("Text");
    Scene::RegisterComponent<Button>("Button");
    Scene::RegisterComponent<Toggle>("Toggle");
    Scene::RegisterComponent<Slider>("Slider");
    Scene::RegisterComponent<Dropdown>("Dropdown");
    Scene::RegisterComponent<InputField>("InputField");
    Scene::RegisterComponent<ScrollRect>("ScrollRect");
    Scene::RegisterComponent<VerticalLayoutGroup>("VerticalLayoutGroup");
    Scene::RegisterComponent<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    Scene::RegisterComponent<GridLayoutGroup>("GridLayoutGroup");
    Scene::RegisterComponent<ContentSizeFitter>("ContentSizeFitter");
}
