// Triangle meshes of the unit primitives a Shape names (full extent 1, centred at the origin),
// with normals, for the GL renderer to scale by the shape's size. Pure CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/runtime/shape.h"

namespace render {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// Box, Sphere, Capsule, Cylinder and Cone stand along y; Quad lies in the x-y plane facing -z.
MeshData BuildPrimitive(platform::Primitive primitive);
// A flat square in the x-z plane facing up, for the blob shadows.
MeshData BuildGroundQuad();

}  // namespace render
