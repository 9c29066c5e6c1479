// The modelled parts of the soldiers' figures (platform::PartMesh): smooth-shaded triangle
// meshes made from code, each filling the unit box like the primitives of mesh.h, so that a
// shape's size scales them alike. A few hundred triangles a part at most. Pure CPU.
#pragma once

#include "platform/media/shape.h"
#include "render/mesh.h"

namespace render {

// The mesh of `part` (None and Count give an empty mesh).
MeshData BuildPartMesh(platform::PartMesh part);

}  // namespace render
