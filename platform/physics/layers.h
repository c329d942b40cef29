#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Physics layers 0..31 by name. The built-in names are "Default" 0, "TransparentFX" 1,
// "Ignore Raycast" 2, "Water" 4, "UI" 5; the game's own are "Player" 8 and
// "TransparentableObject" 9. An object's layer is SceneObject::layer().
class LayerMask {
public:
    // -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    // "" for an unnamed or out-of-range layer.
    static std::string LayerToName(int layer);
    // The mask with the bit of every named layer set; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);
    // Names a user layer (8..31). Throws std::out_of_range for another number.
    static void SetLayerName(int layer, std::string name);
    static void ResetForTests();
};
