#pragma once
// Small builders for the workshop panels: rectangles, buttons, texts, pictures and input fields
// placed under a parent, and the text of a button's caption.
#include <functional>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

struct ItemSlot;
class Button;
class Image;
class InputField;
class UIText;

namespace WorkshopUI {

SceneObject& Node(Transform& parent, const std::string& name, Vector2 pos, Vector2 size);
Button& ButtonNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& label = "");
UIText& TextNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& text = "");
Image& ImageNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size);
InputField& InputNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size);
// A canvas at the root of the scene.
Transform& Canvas(const std::string& name);

UIText* Caption(Button& b);
void OnClick(Button& b, std::function<void()> f);
// Position of bag cell i in a 7 x 4 grid whose top-left cell is at `origin`.
Vector2 CellPosition(int32_t i, Vector2 origin, float step = 62.0f);

// "+" followed by level + 1 for upgradable items, else the amount.
std::string SlotText(const ItemSlot& s);

}  // namespace WorkshopUI
