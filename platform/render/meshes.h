#pragma once
// The primitives the world is drawn with until models exist, generated here: a cube of
// side 1, a capsule 2 high and 1 wide, a sphere of diameter 1, a 10 x 10 plane facing up and a
// 1 x 1 quad facing -z, all centred on their origin.
#include <cstdint>
#include <vector>

#include "platform/render/draw_list.h"

struct MeshData {
    // Per vertex: position (3), normal (3), uv (2).
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    std::size_t vertexCount() const { return vertices.size() / 8; }
};

MeshData MakePrimitive(Primitive p);
