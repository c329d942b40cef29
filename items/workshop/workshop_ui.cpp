/*
 * Builds workshop widgets by describing each one as JSON and letting the scene create it. The
 * builders that take a parent go through Make, which puts a RectTransform ahead of the components
 * they ask for, and then fetch the component the caller wants by its type. A button's label sits
 * on a child called "Text", and Caption finds it again by that name.
 */
#include "items/workshop/workshop_ui.h"

#include <nlohmann/json.hpp>

#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/scene.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

namespace WorkshopUI {
namespace {
json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
// extra must be a JSON array of component objects; they follow the rectangle in the order given.
SceneObject& Make(Transform* parent, const std::string& name, Vector2 pos, Vector2 size, json extra) {
    json comps = json::array({Rect(pos, size)});
    for (auto& c : extra) comps.push_back(c);
    return Scene::CreateFromJson({{"name", name}, {"components", comps}}, parent);
}
}  // namespace

SceneObject& Node(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    return Make(&parent, name, pos, size, json::array());
}

Button& ButtonNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& label) {
    SceneObject& o = Make(&parent, name, pos, size, json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
    // The label covers the whole button but takes no raycasts, so clicks reach the button's own
    // Image.
    Make(&o.transform(), "Text", {}, size, json::array({{{"type", "Text"}, {"text", label}, {"raycastTarget", false}}}));
    return *o.GetComponent<Button>();
}

UIText& TextNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& text) {
    return *Make(&parent, name, pos, size, json::array({{{"type", "Text"}, {"text", text}, {"raycastTarget", false}}}))
                .GetComponent<UIText>();
}

Image& ImageNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    return *Make(&parent, name, pos, size, json::array({{{"type", "Image"}, {"raycastTarget", false}}})).GetComponent<Image>();
}

InputField& InputNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    return *Make(&parent, name, pos, size, json::array({{{"type", "Image"}}, {{"type", "InputField"}}}))
                .GetComponent<InputField>();
}

Transform& Canvas(const std::string& name) {
    return Scene::CreateFromJson({{"name", name}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}})
        .transform();
}

// Gives null when there is no child named "Text" or it carries no UIText, so the result needs a
// check.
UIText* Caption(Button& b) {
    Transform* t = b.transform().Find("Text");
    return t ? t->sceneObject().GetComponent<UIText>() : nullptr;
}

void OnClick(Button& b, std::function<void()> f) { b.onClick.AddListener(std::move(f)); }

// Cells fill seven to a row, and y falls from row to row. With a step of 62, cell 9 is in column 2
// of row 1, at origin.x + 124 and origin.y - 62.
Vector2 CellPosition(int32_t i, Vector2 origin, float step) {
    return {origin.x + step * static_cast<float>(i % 7), origin.y - step * static_cast<float>(i / 7)};
}

std::string SlotText(const ItemSlot& s) {
    if (s.item.data().IsUpgradable) return "+" + std::to_string(s.item.arti + 1);
    return std::to_string(s.amount);
}

}  // namespace WorkshopUI
