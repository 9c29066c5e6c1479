// The off-screen targets: the scaled 3D view, the frame cache's kept picture; and reading
// the finished picture back.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

// Allocates the two off-screen framebuffers at a requested size and copies finished pixels back to
// memory. Each target method returns at once when its recorded size matches; otherwise it gives
// the same GL names new storage, checks completeness and leaves framebuffer 0 bound, so a caller
// binds the target itself before drawing. A refused target sets its own failure flag, and while
// that is set later calls return false before touching GL. The size is recorded only after the
// completeness check passes.
bool GlRenderer::SceneTarget(int width, int height) {
    if (sceneTargetFailed_) return false;
    if (sceneFbo_ && sceneW_ == width && sceneH_ == height) return true;
    if (!sceneFbo_) {
        glGenFramebuffers(1, &sceneFbo_);
        glGenRenderbuffers(1, &sceneColor_);
        glGenRenderbuffers(1, &sceneDepth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, sceneColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        sceneTargetFailed_ = true;
        return false;
    }
    sceneW_ = width;
    sceneH_ = height;
    return true;
}

// Zeroing the names makes the next SceneTarget call generate new objects, and zeroing the size
// keeps its early return from matching. The failure flag stays as it was, so dropping a refused
// target does not earn it another try.
void GlRenderer::DropSceneTarget() {
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneColor_) glDeleteRenderbuffers(1, &sceneColor_);
    if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
    sceneFbo_ = sceneColor_ = sceneDepth_ = 0;
    sceneW_ = sceneH_ = 0;
}

// Unlike the scene target, the colour here is a texture, so a shader can sample the kept picture.
bool GlRenderer::FrameTarget(int width, int height) {
    if (frameTargetFailed_) return false;
    if (frameFbo_ && frameW_ == width && frameH_ == height) return true;
    if (!frameFbo_) {
        glGenFramebuffers(1, &frameFbo_);
        glGenTextures(1, &frameColor_);
        glGenRenderbuffers(1, &frameDepth_);
    }
    // In the window's own byte order where GL allows it: the copy to the window is then a
    // plain copy of the rows rather than a conversion of every pixel.
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool bgra = ext && std::strstr(ext, "GL_EXT_texture_format_BGRA8888");
    glBindTexture(GL_TEXTURE_2D, frameColor_);
    constexpr GLenum kBgra = 0x80E1;  // GL_BGRA_EXT
    // The BGRA extension wants the internal format and the pixel format to be the same enum, hence
    // one choice made in both places.
    glTexImage2D(GL_TEXTURE_2D, 0, bgra ? kBgra : GL_RGBA8, width, height, 0, bgra ? kBgra : GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Only level 0 exists, and GL's default minifying filter expects mipmaps; without this the
    // texture would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindRenderbuffer(GL_RENDERBUFFER, frameDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameColor_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, frameDepth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetError();  // a refused format shows as an incomplete target
    if (!complete) {
        frameTargetFailed_ = true;
        return false;
    }
    frameW_ = width;
    frameH_ = height;
    return true;
}

// Reads whichever framebuffer is bound for reading, so the caller binds the wanted one first. The
// output is resized to four bytes a pixel.
void GlRenderer::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) const {
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // GL's first row is the bottom one, so rows are copied in reverse: with height 3, output row 0
    // comes from raw row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(height - 1 - y) * row, row, rgba.data() + static_cast<size_t>(y) * row);
    // Alpha is forced opaque, since blending may have left other values there.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

}  // namespace render
