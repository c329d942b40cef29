/*
 * Keeps one table of 32 layer names for the whole process, searched in index order, so the lowest
 * layer wins when two share a name.
 */
#include "platform/physics/layers.h"

#include <array>
#include <stdexcept>

namespace {

std::array<std::string, 32> DefaultNames() {
    std::array<std::string, 32> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    n[8] = "Player";
    n[9] = "TransparentableObject";
    return n;
}

std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names = DefaultNames();
    return names;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would otherwise match layer 3.
    if (name.empty()) return -1;
    auto& n = Names();
    for (int i = 0; i < 32; ++i)
        if (n[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return Names()[layer];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    unsigned mask = 0;
    for (auto name : names) {
        int l = NameToLayer(name);
        // Unsigned, so that layer 31 can be shifted into the top bit. "Default" and "Player" give
        // 1 | 256 = 257.
        if (l >= 0) mask |= 1u << l;
    }
    return static_cast<int>(mask);
}

void LayerMask::SetLayerName(int layer, std::string name) {
    // Layers 0..7 stay fixed, including the unnamed ones.
    if (layer < 8 || layer >= 32) throw std::out_of_range("only user layers 8..31 can be named");
    Names()[layer] = std::move(name);
}

void LayerMask::ResetForTests() { Names() = DefaultNames(); }
