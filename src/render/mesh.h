// Triangle meshes of the unit primitives a Shape names (full extent 1, centred at the origin),
// with normals, for the GL renderer to scale by the shape's size. Pure CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/media/shape.h"

namespace render {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// How finely the round primitives are divided: Low for shapes that stand small on screen (a
// head, a shaft, a spear's tip), where the fewer triangles look the same. Box and Quad are the
// same at either. Shadow: the coarsest outline, for the shapes' shadows on the ground.
enum class Detail { Full, Low, Shadow };

// Box, Sphere, Capsule, Cylinder and Cone stand along y; Quad lies in the x-y plane facing -z.
MeshData BuildPrimitive(platform::Primitive primitive, Detail detail = Detail::Full);
// The detail a primitive under `model` is drawn at by a camera of `viewProj` (a perspective),
// whose picture has `pixelsPerUnit` pixels per unit at clip w 1 (the projection's y scale times
// half the picture's height): Low where its outline stands at most a few pixels from its axis,
// so that it is less than half a pixel off the full mesh's.
Detail DetailOnScreen(platform::Primitive primitive, const platform::Mat4& model, const platform::Mat4& viewProj,
                      float pixelsPerUnit);
// A flat square in the x-z plane facing up, for the blob shadows.
MeshData BuildGroundQuad();

}  // namespace render
