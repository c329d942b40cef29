#include "platform/ui/graphics.h"

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/text.h"
#include "platform/math/mathf.h"

namespace {
Color ReadColor(const nlohmann::json& j, std::string_view key, Color fallback) {
    const auto* v = Json::Find(j, key);
    if (!v) return fallback;
    if (v->is_string()) return Color::ParseHtml(v->get<std::string>()).value_or(fallback);
    if (v->is_array() && (v->size() == 3 || v->size() == 4)) {
        Color c{(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(), 1.0f};
        if (v->size() == 4) c.a = (*v)[3].get<float>();
        return c;
    }
    return fallback;
}

bool StartsWithTag(std::string_view body) {
    static const std::string_view tags[] = {"b", "i", "u", "s", "color", "size", "material", "quad", "link",
                                            "mark", "sup", "sub", "align", "font", "alpha", "noparse", "br"};
    if (!body.empty() && body[0] == '/') body.remove_prefix(1);
    for (auto t : tags) {
        if (body.substr(0, t.size()) != t) continue;
        if (body.size() == t.size() || body[t.size()] == '=' || body[t.size()] == ' ') return true;
    }
    return false;
}
}  // namespace

Graphic::Graphic(const nlohmann::json& j) {
    color_ = ReadColor(j, "color", color_);
    raycastTarget_ = Json::GetBool(j, "raycastTarget", true);
}

Image::Image(const nlohmann::json& j) : Graphic(j) {
    sprite_ = Json::GetString(j, "sprite");
    // "type" names the component in a scene file, so the image's own type is "imageType".
    std::string t = Json::GetString(j, "imageType", Json::GetString(j, "type", "Simple"));
    type_ = t == "Filled" ? Type::Filled : t == "Sliced" ? Type::Sliced : t == "Tiled" ? Type::Tiled : Type::Simple;
    SetFillAmount(Json::GetFloat(j, "fillAmount", 1.0f));
    preserveAspect = Json::GetBool(j, "preserveAspect", false);
}

void Image::SetFillAmount(float f) { fillAmount_ = Mathf::Clamp01(f); }

UIText::UIText(const nlohmann::json& j) : Graphic(j) {
    text_ = Json::GetString(j, "text");
    fontSize_ = Json::GetInt(j, "fontSize", 14);
    bold_ = Json::GetBool(j, "bold", false);
    richText_ = Json::GetBool(j, "richText", true);
    overflow_ = Json::GetString(j, "horizontalOverflow", "Wrap") == "Overflow" ? Overflow::Overflow : Overflow::Wrap;
    static const char* const anchors[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                          "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    std::string a = Json::GetString(j, "alignment", "UpperLeft");
    for (int i = 0; i < 9; ++i)
        if (a == anchors[i]) alignment = static_cast<Anchor>(i);
}

std::string UIText::StripRichText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            auto close = text.find('>', i + 1);
            if (close != std::string::npos && StartsWithTag(std::string_view(text).substr(i + 1, close - i - 1))) {
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string UIText::visibleText() const { return richText_ ? StripRichText(text_) : text_; }

float UIText::LineWidth(const std::string& line) const {
    return static_cast<float>(Text::Utf16Length(line)) * (bold_ ? kBoldAdvanceEm : kAdvanceEm) * static_cast<float>(fontSize_);
}

float UIText::preferredWidth() const {
    std::string v = visibleText();
    float best = 0;
    std::size_t b = 0;
    while (true) {
        auto e = v.find('\n', b);
        best = std::max(best, LineWidth(v.substr(b, e == std::string::npos ? std::string::npos : e - b)));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return best;
}

float UIText::preferredHeight() const {
    std::string v = visibleText();
    if (v.empty()) return 0.0f;
    float limit = 0;
    if (overflow_ == Overflow::Wrap)
        if (auto* r = rectTransform()) limit = r->width();
    int lines = 0;
    std::size_t b = 0;
    while (true) {
        auto e = v.find('\n', b);
        std::string line = v.substr(b, e == std::string::npos ? std::string::npos : e - b);
        if (limit <= 0 || LineWidth(line) <= limit) {
            ++lines;
        } else {
            // Greedy word wrap; a word longer than the line is broken where it overflows.
            std::string current;
            std::size_t p = 0;
            int count = 1;
            while (p < line.size()) {
                auto sp = line.find(' ', p);
                std::string word = line.substr(p, sp == std::string::npos ? std::string::npos : sp - p + 1);
                p = sp == std::string::npos ? line.size() : sp + 1;
                if (LineWidth(current + word) <= limit || current.empty()) {
                    current += word;
                    while (LineWidth(current) > limit && Text::Utf16Length(current) > 1) {
                        // Break the overlong word at the unit that overflows.
                        std::u16string u = Text::ToUtf16(current);
                        std::size_t fit = static_cast<std::size_t>(limit / ((bold_ ? kBoldAdvanceEm : kAdvanceEm) * fontSize_));
                        if (fit == 0) fit = 1;
                        if (fit >= u.size()) break;
                        current = Text::FromUtf16(u.substr(fit));
                        ++count;
                    }
                } else {
                    ++count;
                    current = word;
                }
            }
            lines += count;
        }
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return static_cast<float>(lines) * kLineHeightEm * static_cast<float>(fontSize_);
}

std::vector<std::string> UIText::links() const {
    std::vector<std::string> out;
    std::size_t p = 0;
    while ((p = text_.find("<link=", p)) != std::string::npos) {
        auto close = text_.find('>', p);
        if (close == std::string::npos) break;
        std::string id = text_.substr(p + 6, close - p - 6);
        if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
            id = id.substr(1, id.size() - 2);
        out.push_back(id);
        p = close + 1;
    }
    return out;
}
