// GL ES 3.0 drawing of the scene and the UI: setting up, and one frame from the scene's
// shapes to the shown picture.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/media/camera.h"
#include "render/figure_mesh.h"
#include "render/mesh.h"

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

GlRenderer::~GlRenderer() {
    for (Mesh& m : meshes_) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
    }
    if (uiVao_) glDeleteVertexArrays(1, &uiVao_);
    if (uiVbo_) glDeleteBuffers(1, &uiVbo_);
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
    if (cloudTexture_) glDeleteTextures(1, &cloudTexture_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    for (auto& camera : slots_)
        for (DrawSlot& slot : camera)
            if (slot.vao) glDeleteVertexArrays(1, &slot.vao);
    DropSceneTarget();
    if (cloudQuery_) glDeleteQueries(1, &cloudQuery_);
    if (frameFbo_) glDeleteFramebuffers(1, &frameFbo_);
    if (frameColor_) glDeleteTextures(1, &frameColor_);
    if (frameDepth_) glDeleteRenderbuffers(1, &frameDepth_);
    if (grassTexture_) glDeleteTextures(1, &grassTexture_);
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
    for (Program3d* p : {&opaqueProgram_, &shadowProgram_, &cloudProgram_, &cutProgram_, &grassProgram_, &skyProgram_,
                         &shadeProgram_})
        if (p->id) glDeleteProgram(p->id);
    if (programUi_) glDeleteProgram(programUi_);
    if (programUiSolid_) glDeleteProgram(programUiSolid_);
}

bool GlRenderer::Init(const std::string& fontPath, std::string& error) {
    if (!font_.Load(fontPath, error)) return false;
    const char* rasteriser = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    softwareGl_ = rasteriser && (std::strstr(rasteriser, "llvmpipe") || std::strstr(rasteriser, "softpipe") ||
                                 std::strstr(rasteriser, "SwiftShader"));
    // A browser hides what draws its WebGL ("WebKit WebGL"), and on a phone without a fast GPU
    // it may be SwiftShader: there the ground is the cheap one too (its colour as a clear or a
    // plain fill, patches and tufts as shapes), which any GPU draws as fast.
    cheapGround_ = softwareGl_ || (rasteriser && std::strstr(rasteriser, "WebGL"));
    // The CJK fallback lies beside the main font when the build found one to bundle.
    const size_t slash = fontPath.rfind('/');
    font_.AddFallback((slash == std::string::npos ? std::string() : fontPath.substr(0, slash + 1)) +
                      kFallbackFontName);
    if (!LinkPrograms(error)) return false;
    {
        constexpr int kGrassSize = 256;
        const std::vector<uint8_t> tile = GrassTile(kGrassSize);
        glGenTextures(1, &grassTexture_);
        glBindTexture(GL_TEXTURE_2D, grassTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kGrassSize, kGrassSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, tile.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        // Mipmapped: far grass samples a small level, which keeps it calm and the rasteriser's
        // reads in its cache.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    {
        constexpr int kCloudSize = 128;
        const std::vector<uint8_t> cover = CloudCover(kCloudSize);
        glGenTextures(1, &cloudTexture_);
        glBindTexture(GL_TEXTURE_2D, cloudTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kCloudSize, kCloudSize, 0, GL_RED, GL_UNSIGNED_BYTE, cover.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    {
        // Whether shadows can count what they have darkened (a window without a stencil
        // darkens twice where two shadows overlap).
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        stencil_ = bits > 0;
        glGetError();
    }
    glGenBuffers(1, &instanceVbo_);

    for (int i = 0; i < kMeshes; ++i) {
        using platform::Primitive;
        MeshData d = i >= kCoarseMeshes       ? BuildPrimitive(static_cast<Primitive>(i - kCoarseMeshes + 1), Detail::Coarse)
                     : i >= kCoarsePartMeshes ? BuildPartMesh(static_cast<platform::PartMesh>(i - kCoarsePartMeshes), true)
                     : i >= kShadowMeshes   ? BuildPrimitive(static_cast<Primitive>(i - kShadowMeshes + 1), Detail::Shadow)
                     : i >= kPartMeshes     ? BuildPartMesh(static_cast<platform::PartMesh>(i - kPartMeshes))
                     : i < kGroundQuadMesh  ? BuildPrimitive(static_cast<Primitive>(i))
                     : i == kGroundQuadMesh ? BuildGroundQuad()
                                            : BuildPrimitive(static_cast<Primitive>(i - kGroundQuadMesh), Detail::Low);
        Mesh& m = meshes_[i];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(MeshVertex)), d.vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &m.ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint16_t)),
                     d.indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
        m.count = static_cast<int>(d.indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        for (int a = 2; a <= 9; ++a) {
            glEnableVertexAttribArray(static_cast<GLuint>(a));
            glVertexAttribDivisor(static_cast<GLuint>(a), 1);
        }
    }
    glBindVertexArray(0);

    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, s)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, r)));
    glBindVertexArray(0);

    // The atlas goes up with its mipmaps when the first frame's texts have been baked into it.
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    fontRevision_ = 0;
    // Mipmaps keep small labels whole: a 48-pixel glyph drawn at 11 pixels samples a level
    // near its size instead of skipping the thin strokes between four texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
        error = "GL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    return true;
}


GlRenderer::Show GlRenderer::Draw(platform::Engine& engine, int width, int height) {
    opaque_.clear();
    clear_.clear();
    shadows_.clear();
    rocks_.clear();
    now_ = engine.time().time();
    trails_.Begin(now_);
    for (const auto& root : engine.scene().roots()) Collect(*root, Mat4::Identity(), -1, 0, nullptr);
    shake_ = 0;
    for (const RockSeen& r : rocks_) {
        effects_.clear();
        RockStrike(r.at, r.seconds, effects_);
        AddEffects(effects_);
        shake_ = std::max(shake_, RockShake(r.seconds));
    }

    cams_.clear();
    for (const platform::Camera* c : engine.scene().cameras())
        if (c && c->isActiveAndEnabled()) cams_.push_back(c);
    std::stable_sort(cams_.begin(), cams_.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    effects_.clear();
    trails_.Emit(cams_.empty() ? Vec3{} : cams_.back()->transform().position(), effects_);
    for (const EffectPiece& p : effects_) clear_.push_back({MeshIndex(p.primitive), p.model, p.color, 0});
    current_ = 1 - current_;
    std::vector<CameraFrame>& frames = cameraFrames_[current_];
    frames.resize(cams_.size());
    viewPixels_ = height;
    for (size_t k = 0; k < cams_.size(); ++k) PrepareCamera(*cams_[k], frames[k]);
    BuildUiList(engine, width, height);

    const int sw = std::max(1, static_cast<int>(std::lround(width * sceneScale_)));
    const int sh = std::max(1, static_cast<int>(std::lround(height * sceneScale_)));
    const bool scaledView = sw < width || sh < height;
    // Back at full scale the smaller view's target goes: its memory is the process's own.
    if (!scaledView && sceneFbo_) DropSceneTarget();
    // What changed since the last frame, in window pixels, with a little room for the
    // rasteriser's edge rules.
    DamageRect damage;
    const bool known = frameCache_ && !scaledView && Damage(width, height, damage);
    damage.Grow(2, width, height);
    const bool small = known && damage.Area() <= kCachedShare * width * height;
    Show show = Show::Swap;
    if (small && (windowKept_ || FrameTarget(width, height))) {
        const bool whole = !cacheValid_;
        if (whole) damage = DamageRect::All(width, height);
        if (!damage.Empty()) {
            // Only the changed part of the kept picture is drawn again: the view there, then
            // the UI over it.
            glBindFramebuffer(GL_FRAMEBUFFER, windowKept_ ? 0 : frameFbo_);
            glViewport(0, 0, width, height);
            glEnable(GL_SCISSOR_TEST);
            glScissor(damage.x0, damage.y0, damage.x1 - damage.x0, damage.y1 - damage.y0);
            DrawView(frames, &cloudsDrawn_);
            RenderUi();
            glDisable(GL_SCISSOR_TEST);
            cacheValid_ = true;
            if (whole) cloudsHidden_.assign(frames.size(), 1);
            for (size_t c = 0; c < frames.size() && c < cloudsHidden_.size(); ++c)
                if (cloudsDrawn_[c]) cloudsHidden_[c] = 0;
        }
        if (forcePresent_) damage = DamageRect::All(width, height);
        if (damage.Empty()) {
            show = Show::None;
        } else if (windowKept_) {
            show = Show::Part;  // the window's buffer is the kept picture: the part goes up
            shownRect_ = damage;
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        // Much changed (a fight, a new screen): drawn straight into the window.
        cacheValid_ = false;
        cloudsHidden_.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (frames.empty()) {
            glViewport(0, 0, width, height);
            DrawView(frames);
        } else {
            // The scene at a share of the window's pixels when frames run late, scaled up with
            // one filtered copy: software GL pays per pixel, and the view's flat colours survive
            // the scaling far better than the UI's text would.
            const bool scaled = scaledView && SceneTarget(sw, sh);
            if (scaled) glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
            glViewport(0, 0, scaled ? sw : width, scaled ? sh : height);
            DrawView(frames);
            if (softwareGl_) glFlush();  // the view is filled while the UI is sent
            if (scaled) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glViewport(0, 0, width, height);
            }
        }
        RenderUi();
    }
    forcePresent_ = false;
    lastW_ = width;
    lastH_ = height;
    lastUi_ = batch_.vertices();
    lastRuns_ = batch_.runs();
    return show;
}

}  // namespace render
