#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"
#include "platform/ui/rect_transform.h"

// Something drawn in a UI rectangle. Only graphics with raycastTarget set are hit by the
// pointer; the object needs a RectTransform.
class Graphic : public Component {
public:
    Graphic() = default;
    explicit Graphic(const nlohmann::json& settings);

    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    float alpha() const { return color_.a; }
    void SetAlpha(float a) { color_.a = a; }
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool on) { raycastTarget_ = on; }
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

private:
    Color color_;
    bool raycastTarget_ = true;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    Image() = default;
    explicit Image(const nlohmann::json& settings);

    // The sprite's name ("" = none).
    const std::string& sprite() const { return sprite_; }
    void SetSprite(std::string name) { sprite_ = std::move(name); }
    Type type() const { return type_; }
    void SetType(Type t) { type_ = t; }
    // 0..1; values outside are clamped.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float f);
    bool preserveAspect = false;

private:
    std::string sprite_;
    Type type_ = Type::Simple;
    float fillAmount_ = 1.0f;
};

// A text label (scene type "Text"). There is no font: sizes follow a fixed metric, each UTF-16 unit of the
// visible text advancing 0.5 em (0.55 em in bold) and each line being 1.2 em high, where
// one em is the font size. With rich text on, markup tags ("<color=#ff0000>", "</b>",
// "<link=\"id\">") take no room.
class UIText : public Graphic {
public:
    enum class Overflow { Wrap, Overflow };
    // Where the lines sit in the rectangle (scene setting "alignment", e.g. "MiddleCenter").
    enum class Anchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
    UIText() = default;
    explicit UIText(const nlohmann::json& settings);

    static constexpr float kAdvanceEm = 0.5f;
    static constexpr float kBoldAdvanceEm = 0.55f;
    static constexpr float kLineHeightEm = 1.2f;

    const std::string& text() const { return text_; }
    void SetText(std::string t) { text_ = std::move(t); }
    int fontSize() const { return fontSize_; }
    void SetFontSize(int s) { fontSize_ = s; }
    bool bold() const { return bold_; }
    void SetBold(bool b) { bold_ = b; }
    bool supportRichText() const { return richText_; }
    void SetSupportRichText(bool on) { richText_ = on; }
    Overflow horizontalOverflow() const { return overflow_; }
    void SetHorizontalOverflow(Overflow o) { overflow_ = o; }
    Anchor alignment = Anchor::UpperLeft;

    // The text as shown: markup removed when rich text is on.
    std::string visibleText() const;
    // Width of the longest line, unwrapped.
    float preferredWidth() const;
    // Height of all lines, wrapped at the rectangle's width when wrapping is on.
    float preferredHeight() const;
    // The ids of the <link="id">...</link> spans, in order.
    std::vector<std::string> links() const;

    static std::string StripRichText(const std::string& text);

private:
    float LineWidth(const std::string& line) const;

    std::string text_;
    int fontSize_ = 14;
    bool bold_ = false;
    bool richText_ = true;
    Overflow overflow_ = Overflow::Wrap;
};
