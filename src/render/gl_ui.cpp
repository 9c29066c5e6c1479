// The UI draw list over the 3D view, and the font atlas it samples.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "render/ui_draw.h"

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

// Collects a frame's UI as triangles in batch_, then draws them blended over the picture.
// BuildUiList must run before RenderUi, because laying out text can bake new glyphs; RenderUi
// compares font revisions and has UploadAtlas refresh the texture before any text samples it.
void GlRenderer::BuildUiList(platform::Engine& engine, int width, int height) {
    batch_.Reset(static_cast<float>(width), static_cast<float>(height));
    BuildUi(engine.scene(), batch_, engine.time().unscaledTime());
    if (!notice_.empty()) {
        // Scales by the square root of the area against 1280x720: at 1920x1080 that is 1.5, so the
        // notice text is 39 pixels high.
        const float scale = std::sqrt(static_cast<float>(width) * height / (1280.0f * 720.0f));
        const float px = 26 * scale, w = std::min(font_.Width(notice_, px) + 40 * scale, width - 20.0f);
        const platform::ui::Rect r{{width * 0.5f - w * 0.5f, 170 * scale}, {width * 0.5f + w * 0.5f, 226 * scale}};
        batch_.RoundedRect(r, 12 * scale, {0.05f, 0.05f, 0.08f, 0.85f});
        batch_.TextBox(notice_, px, r, platform::ui::TextAnchor::Center, {1, 1, 1, 1});
    }
    batch_.DropHidden();
}

void GlRenderer::RenderUi() {
    const auto& v = batch_.vertices();
    if (v.empty()) return;
    if (font_.revision() != fontRevision_) UploadAtlas();  // texts of this frame baked new glyphs
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha is blended with a source factor of one so an opaque destination stays opaque; with
    // GL_SRC_ALPHA, 0.5 drawn over 1 would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(programUi_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glUniform1i(uFont_, 0);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(UiVertex)), v.data(), GL_STREAM_DRAW);
    // Panels with the plain program, text with the atlas, in the list's order.
    unsigned current = 0;
    for (const UiRun& run : batch_.runs()) {
        const unsigned wanted = run.textured ? programUi_ : programUiSolid_;
        // Switches only when the kind of run changes; current starts at 0, so the first run always
        // sets its program.
        if (wanted != current) glUseProgram(current = wanted);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
    }
    glBindVertexArray(0);
}

void GlRenderer::UploadAtlas() {
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // Rows are one byte per texel, so the default alignment of 4 would misread the levels narrower
    // than 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Revision 0 means no level has storage yet, which glTexSubImage2D needs.
    const bool first = fontRevision_ == 0;
    const uint8_t* level = font_.bitmap().data();
    for (int l = 0, size = Font::kAtlasSize;; ++l, size /= 2) {
        if (first)
            glTexImage2D(GL_TEXTURE_2D, l, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, level);
        else
            glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, size, size, GL_RED, GL_UNSIGNED_BYTE, level);
        if (size == 1) break;
        // Two buffers alternate so that a level is never halved into the memory it is being read
        // from.
        std::vector<uint8_t>& next = mipScratch_[l % 2];
        HalveAtlas(level, size, next);
        level = next.data();
    }
    fontRevision_ = font_.revision();
}

}  // namespace render
