// A camera's prepared draws sent to GL: the programs, blending, culling and stencil that each
// kind of draw needs.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>


#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

void GlRenderer::DrawInstances(int mesh, size_t first, size_t count) {
    if (count == 0) return;
    glBindVertexArray(meshes_[mesh].vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t base = first * sizeof(Instance);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(static_cast<GLuint>(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(offsetof(Instance, model) + sizeof(float) * 4 * c));
    for (int c = 0; c < 3; ++c)
        glVertexAttribPointer(static_cast<GLuint>(6 + c), 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(offsetof(Instance, normal) + sizeof(float) * 3 * c));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
    glDrawElementsInstanced(GL_TRIANGLES, meshes_[mesh].count, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
}

bool GlRenderer::RenderCamera(const CameraFrame& f, bool ask) {
    glDepthMask(GL_TRUE);
    // A first draw that fills the whole picture stands in for the clears, except in a part drawn
    // again (`ask`), where the fill would cost more than it saves.
    // (A GPU clears anyway: its clear costs next to nothing and tells a tiled one not to read
    // the last picture back.)
    const bool fills = softwareGl_ && !ask && !f.draws.empty() && f.draws.front().kind == DrawKind::Fill;
    if (!fills) {
        const platform::Color bg = f.groundClear ? f.groundColor : f.background;
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencil_ ? GL_STENCIL_BUFFER_BIT : 0));
    } else if (stencil_) {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);  // the fill stands in for the other clears, not this one
    }
    if (f.draws.empty()) return false;
    bool asked = false;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(f.instances.size() * sizeof(Instance)), f.instances.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_DEPTH_TEST);
    // The scene's axes are left-handed and the view matrix mirrors z into GL's right-handed
    // eye space, so faces wound counter-clockwise in scene axes come out clockwise.
    glFrontFace(GL_CW);
    const Program3d* current = nullptr;
    bool blending = true;  // set on the first draw
    bool casting = false;  // the shadows' multiplying blend and stencil are set
    auto use = [&](const Program3d& p) {
        if (current != &p) Use(p, f);
        current = &p;
    };
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, grassTexture_);
    glActiveTexture(GL_TEXTURE0);
    for (size_t i = 0; i < f.draws.size(); ++i) {
        const DrawCall& d = f.draws[i];
        const bool blend = d.kind == DrawKind::Shadow || d.kind == DrawKind::Clear || d.kind == DrawKind::Clouds;
        if (d.kind == DrawKind::Sky) {
            // Where nothing was drawn the depth is still the clear's: the sky passes only there.
            glDisable(GL_CULL_FACE);
            glDisable(GL_BLEND);
            blending = false;
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
            use(skyProgram_);
            glBindVertexArray(skyVao_);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            continue;
        }
        // A closed shape flattened along the sun covers its shadow twice, once with the faces
        // toward the sun and once with those away from it, wound the other way round: only the
        // first are drawn.
        if (d.kind == DrawKind::Cast) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
        } else if (!blend && d.mesh != MeshIndex(platform::Primitive::Quad)) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const bool cast = d.kind == DrawKind::Cast;
        if (cast != casting) {
            casting = cast;
            if (cast) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_DST_COLOR, GL_ZERO);
                glDepthMask(GL_FALSE);
                if (stencil_) {
                    glEnable(GL_STENCIL_TEST);
                    glStencilFunc(GL_EQUAL, 0, 0xFF);
                    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
                }
            } else {
                glDisable(GL_STENCIL_TEST);
                blending = !blend;  // set again below
            }
        }
        if (!cast && (i == 0 || blend != blending)) {
            blending = blend;
            if (blend) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
        }
        switch (d.kind) {
            // The grass filling the picture is the colour a clear would give it (software GL
            // picks either from one frame to the next), so its haze is left out; a GPU's
            // textured grass keeps its haze.
            case DrawKind::Fill: use(!f.grassFill ? opaqueProgram_ : cheapGround_ ? shadeProgram_ : grassProgram_); break;
            case DrawKind::Grass: use(grassProgram_); break;
            case DrawKind::Cast: use(shadeProgram_); break;
            case DrawKind::Sky: break;
            case DrawKind::Opaque:
            case DrawKind::Clear: use(opaqueProgram_); break;
            case DrawKind::Shadow: use(shadowProgram_); break;
            case DrawKind::Cut:
                use(cutProgram_);
                glUniform4fv(cutProgram_.plane, 1, f.groundPlane);
                break;
            case DrawKind::Clouds:
                use(cloudProgram_);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, cloudTexture_);
                glActiveTexture(GL_TEXTURE0);
                glUniform2f(cloudProgram_.texOffset, d.texOffset.x, d.texOffset.y);
                break;
        }
        const bool query = ask && d.kind == DrawKind::Clouds;
        if (query) {
            if (!cloudQuery_) glGenQueries(1, &cloudQuery_);
            glBeginQuery(GL_ANY_SAMPLES_PASSED_CONSERVATIVE, cloudQuery_);
        }
        // The fill passes whatever depth the last picture left: it is the clear.
        if (fills && d.kind == DrawKind::Fill) glDepthFunc(GL_ALWAYS);
        DrawInstances(d.mesh, d.first, d.count);
        if (fills && d.kind == DrawKind::Fill) glDepthFunc(GL_LESS);
        if (query) {
            glEndQuery(GL_ANY_SAMPLES_PASSED_CONSERVATIVE);
            GLuint passed = 1;
            glGetQueryObjectuiv(cloudQuery_, GL_QUERY_RESULT, &passed);
            asked = asked || passed != 0;
        }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glBindVertexArray(0);
    return asked;
}

void GlRenderer::DrawView(const std::vector<CameraFrame>& frames, std::vector<char>* drawn) {
    if (frames.empty()) {
        glClearColor(0.08f, 0.1f, 0.14f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (drawn) drawn->assign(frames.size(), 0);
    for (size_t c = 0; c < frames.size(); ++c) {
        const bool shown = RenderCamera(frames[c], drawn != nullptr);
        if (drawn) (*drawn)[c] = shown;
    }
}

}  // namespace render
