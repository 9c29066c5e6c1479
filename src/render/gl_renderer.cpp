// GL ES 3.0 drawing of the scene and the UI.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "platform/runtime/animation.h"
#include "platform/runtime/camera.h"
#include "platform/runtime/shape.h"
#include "platform/runtime/ui.h"
#include "render/mesh.h"
#include "render/pose.h"
#include "render/ui_draw.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;

namespace {

// The 3D shaders: one vertex stage lit per vertex, and one small program per kind of surface,
// so that the software rasteriser runs no branch and interpolates nothing it does not use for
// the many opaque pixels.
const char* kVertex3dHead = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;   // per instance, locations 2 to 5
layout(location = 6) in mat3 aNormalM; // per instance, locations 6 to 8
layout(location = 9) in vec4 aColor;   // per instance
uniform mat4 uViewProj;
uniform vec3 uLight;
out vec4 vColor;
)";

const char* kVertex3dBody = R"(
void main() {
    // Lit per vertex: the shapes are low-poly with flat faces, so this looks the same as per
    // pixel and leaves the software rasteriser's fragments almost nothing to do.
    vec3 n = normalize(aNormalM * aNormal);
    float sun = max(dot(n, -uLight), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    vColor = vec4(aColor.rgb * (0.32 + 0.18 * sky + 0.62 * sun), aColor.a);
#ifdef LOCAL
    vLocal = aPos;
#endif
    gl_Position = uViewProj * (aModel * vec4(aPos, 1.0));
}
)";

const char* kFragmentOpaque = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

const char* kFragmentShadow = R"(#version 300 es
precision mediump float;
in vec3 vLocal;
in vec4 vColor;
out vec4 outColor;
void main() {  // a soft shadow: dark in the middle, gone at the rim
    float r = length(vLocal.xz) * 2.0;
    outColor = vec4(0.0, 0.0, 0.0, vColor.a * (1.0 - smoothstep(0.35, 1.0, r)));
}
)";

const char* kFragmentClouds = R"(#version 300 es
precision mediump float;
in vec3 vLocal;
in vec4 vColor;
uniform sampler2D uClouds;
uniform vec2 uTexOffset;
out vec4 outColor;
void main() {  // the cloud cover
    float cover = texture(uClouds, vLocal.xy * 2.0 + uTexOffset).r;
    outColor = vec4(vColor.rgb, vColor.a * smoothstep(0.35, 0.8, cover));
}
)";

std::string Vertex3d(bool local) {
    std::string src = kVertex3dHead;
    if (local) src += "#define LOCAL 1\nout vec3 vLocal;\n";
    return src + kVertex3dBody;
}

const char* kVertexUi = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

const char* kFragmentUi = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uFont;
out vec4 outColor;
void main() {
    outColor = vec4(vColor.rgb, vColor.a * texture(uFont, vUv).r);
}
)";

const char* kFragmentUiSolid = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

unsigned Compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned Link(const char* vs, const char* fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

Mat4 Translation(Vec3 t) { return Mat4::TRS(t, Quat::Identity(), Vec3::One()); }

// The normal matrix: the cofactors of the model's upper 3x3 (its inverse transpose up to a
// positive factor, which the shader's normalize removes).
void NormalMatrix(const Mat4& m, float out[9]) {
    auto a = [&](int r, int c) { return m.At(r, c); };
    float c[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            c[r][k] = a(r1, k1) * a(r2, k2) - a(r1, k2) * a(r2, k1);
        }
    float det = a(0, 0) * c[0][0] + a(0, 1) * c[0][1] + a(0, 2) * c[0][2];
    // Scaled to a largest entry of 1: a wide slab's cofactors (80 x 60) would overflow the
    // shader's medium precision when it normalises.
    float big = 0;
    for (auto& row : c)
        for (float v : row) big = std::max(big, std::fabs(v));
    float k = big > 0 ? (det < 0 ? -1.0f : 1.0f) / big : 1.0f;
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j) out[j * 3 + r] = c[r][j] * k;  // column-major
}

int MeshIndex(platform::Primitive p) { return static_cast<int>(p); }

// A tiling cloud cover: value noise of four octaves on a periodic lattice, 0..255.
std::vector<uint8_t> CloudCover(int size) {
    auto lattice = [](int x, int y, int period) {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                     static_cast<uint32_t>(period) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    std::vector<uint8_t> out(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float v = 0, weight = 0.5f, total = 0;
            for (int period = 4; period <= 32; period *= 2) {
                float fx = float(x) * period / size, fy = float(y) * period / size;
                int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
                float tx = fx - ix, ty = fy - iy;
                tx = tx * tx * (3 - 2 * tx);
                ty = ty * ty * (3 - 2 * ty);
                float a = lattice(ix, iy, period), b = lattice(ix + 1, iy, period);
                float c = lattice(ix, iy + 1, period), d = lattice(ix + 1, iy + 1, period);
                v += weight * ((a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty);
                total += weight;
                weight *= 0.5f;
            }
            out[static_cast<size_t>(y) * size + x] = static_cast<uint8_t>(std::clamp(v / total, 0.0f, 1.0f) * 255);
        }
    return out;
}

}  // namespace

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
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneColor_) glDeleteRenderbuffers(1, &sceneColor_);
    if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
    for (Program3d* p : {&opaqueProgram_, &shadowProgram_, &cloudProgram_})
        if (p->id) glDeleteProgram(p->id);
    if (programUi_) glDeleteProgram(programUi_);
    if (programUiSolid_) glDeleteProgram(programUiSolid_);
}

bool GlRenderer::Init(const std::string& fontPath, std::string& error) {
    if (!font_.Load(fontPath, error)) return false;
    // The CJK fallback lies beside the main font when the build found one to bundle.
    const size_t slash = fontPath.rfind('/');
    font_.AddFallback((slash == std::string::npos ? std::string() : fontPath.substr(0, slash + 1)) +
                      kFallbackFontName);
    if (!Link3d(opaqueProgram_, false, kFragmentOpaque, error) || !Link3d(shadowProgram_, true, kFragmentShadow, error) ||
        !Link3d(cloudProgram_, true, kFragmentClouds, error))
        return false;
    programUi_ = Link(kVertexUi, kFragmentUi, error);
    if (!programUi_) return false;
    programUiSolid_ = Link(kVertexUi, kFragmentUiSolid, error);
    if (!programUiSolid_) return false;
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
    glGenBuffers(1, &instanceVbo_);
    uFont_ = glGetUniformLocation(programUi_, "uFont");

    for (int i = 0; i < 7; ++i) {
        MeshData d = i < 6 ? BuildPrimitive(static_cast<platform::Primitive>(i)) : BuildGroundQuad();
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

    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 font_.bitmap().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    fontRevision_ = font_.revision();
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

bool GlRenderer::Link3d(Program3d& p, bool local, const char* fragment, std::string& error) {
    p.id = Link(Vertex3d(local).c_str(), fragment, error);
    if (!p.id) return false;
    p.viewProj = glGetUniformLocation(p.id, "uViewProj");
    p.light = glGetUniformLocation(p.id, "uLight");
    p.texOffset = glGetUniformLocation(p.id, "uTexOffset");
    p.clouds = glGetUniformLocation(p.id, "uClouds");
    return true;
}

void GlRenderer::Use(const Program3d& p, const Mat4& viewProj) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj.m);
    const Vec3 light = Vec3{0.35f, -0.85f, 0.4f}.Normalized();
    glUniform3f(p.light, light.x, light.y, light.z);
    if (p.clouds >= 0) glUniform1i(p.clouds, 1);
}

bool GlRenderer::InView(const Mat4& model) const {
    // The unit box's bounding sphere: its centre and half the length of its three edges.
    const Vec3 c = model.MultiplyPoint({0, 0, 0});
    float r2 = 0;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) r2 += model.At(row, col) * model.At(row, col);
    const float radius = 0.5f * std::sqrt(r2);
    for (const auto& pl : planes_)
        if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -radius) return false;
    return true;
}

void GlRenderer::AddEffects(const std::vector<EffectPiece>& pieces) {
    for (const EffectPiece& p : pieces) opaque_.push_back({MeshIndex(p.primitive), p.model, p.color, 0});
}

void GlRenderer::Collect(const platform::GameObject& go, const Mat4& parent, int motion, float t,
                         const platform::FigureLook* look) {
    if (!go.activeSelf()) return;
    if (go.GetComponent<platform::ui::Canvas>() || go.GetComponent<platform::ui::RectTransform>()) return;
    const platform::Transform& tr = go.transform();
    const Vec3 lp = tr.localPosition();
    Mat4 local = Mat4::TRS(lp, tr.localRotation(), tr.localScale());
    Mat4 world;
    platform::FigureLook figureLook;  // this figure's, when `look` points here
    const platform::Shape* shape = go.GetComponent<platform::Shape>();
    if (auto* anim = go.GetComponent<platform::Animation>()) {
        // A figure: its clip poses everything below it.
        const platform::AnimationClip* clip = anim->CurrentClip();
        const platform::Motion m = clip ? clip->motion : platform::Motion::Idle;
        motion = static_cast<int>(m);
        t = clip ? PoseTime(anim->CurrentTime(), clip->length, clip->wrapMode == platform::WrapMode::Loop) : 0;
        RootPose rp = FigurePose(m, t);
        world = parent * local * Mat4::TRS(rp.offset, rp.rotation, Vec3::One());
        const Vec3 at = (parent * local).MultiplyPoint({0, 0, 0});
        const bool mounted = go.FindChild("Horse") != nullptr;
        const Vec3 scale = tr.lossyScale();
        // A little above the feet: over the grid's cells (5 cm high) as well as the bare ground.
        shadows_.push_back({{at.x, at.y + 0.07f, at.z}, (mounted ? 1.3f : 1.0f) * std::fabs(scale.x),
                            (mounted ? 2.2f : 1.0f) * std::fabs(scale.z), tr.rotation()});
        look = nullptr;
        for (const auto& c : go.components())
            if (auto* source = dynamic_cast<const platform::FigureLookSource*>(c.get())) {
                figureLook = source->Look();
                look = &figureLook;
                effects_.clear();
                FigureEffects(figureLook, at, scale, now_, effects_);
                AddEffects(effects_);
                if (figureLook.secondsSinceRock >= 0) {
                    const RockSeen seen{figureLook.rockAt, figureLook.secondsSinceRock};
                    const bool known = std::any_of(rocks_.begin(), rocks_.end(), [&](const RockSeen& r) {
                        return Distance(r.at, seen.at) < 0.01f && std::fabs(r.seconds - seen.seconds) < 0.05f;
                    });
                    if (!known) rocks_.push_back(seen);
                }
                break;
            }
    } else if (motion >= 0) {
        const Limb limb = LimbFromName(go.name, lp);
        if (limb != Limb::None) {
            const Quat q = LimbRotation(static_cast<platform::Motion>(motion), t, limb);
            // Turn about the top of the part (shoulder, hip), taken in the parent's axes.
            const float top = shape ? shape->offset.y + shape->size.y * 0.5f : 0;
            const Vec3 pivot = lp + tr.localRotation() * platform::Scale(tr.localScale(), {0, top, 0});
            world = parent * Translation(pivot) * Mat4::TRS({}, q, Vec3::One()) * Translation(-pivot) * local;
        } else {
            world = parent * local;
        }
    } else {
        world = parent * local;
    }
    for (const auto& c : go.components()) {
        auto* s = dynamic_cast<const platform::Shape*>(c.get());
        if (!s || s->color.a <= 0.002f) continue;
        const platform::Color color = look ? FigureTint(*look, s->color) : s->color;
        Item item{MeshIndex(s->primitive), world * Mat4::TRS(s->offset, Quat::Identity(), s->size), color, 0};
        if (s->texture == "clouds") {
            item.texOffset = s->textureOffset;
            item.textured = true;
            clear_.push_back(item);
        } else {
            (s->color.a < 0.99f ? clear_ : opaque_).push_back(item);
        }
    }
    for (const auto& child : go.children()) Collect(*child, world, motion, t, look);
}

void GlRenderer::AddInstance(const Item& item) {
    Instance in;
    std::copy_n(item.model.m, 16, in.model);
    NormalMatrix(item.model, in.normal);
    in.color[0] = item.color.r;
    in.color[1] = item.color.g;
    in.color[2] = item.color.b;
    in.color[3] = item.color.a;
    instances_.push_back(in);
}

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

void GlRenderer::DrawCamera(const platform::Camera& cam) {
    const platform::Color bg = cam.backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const Mat4 viewProj = cam.ProjectionMatrix() * cam.ViewMatrix();
    const Vec3 eye = cam.transform().position();
    // The frustum's planes from the rows of the projection (left, right, bottom, top, near,
    // far): what lies wholly outside one of them is not sent to GL at all.
    for (int k = 0; k < 6; ++k) {
        const int row = k / 2;
        const float sign = k % 2 ? -1.0f : 1.0f;
        float* pl = planes_[k];
        for (int col = 0; col < 4; ++col) pl[col] = viewProj.At(3, col) + sign * viewProj.At(row, col);
        const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
        if (len > 0)
            for (int col = 0; col < 4; ++col) pl[col] /= len;
    }

    // One instance list for the frame: opaque shapes grouped by mesh, the shadows, then the
    // see-through shapes far to near. Each group is one instanced draw (software GL pays
    // for every draw call far more than for the vertices).
    std::sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) { return a.mesh < b.mesh; });
    for (Item& item : clear_) item.depth = Distance(item.model.MultiplyPoint({0, 0, 0}), eye);
    std::sort(clear_.begin(), clear_.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    seenOpaque_.clear();
    seenClear_.clear();
    for (const Item& item : opaque_)
        if (InView(item.model)) seenOpaque_.push_back(&item);
    for (const Item& item : clear_)
        if (InView(item.model)) seenClear_.push_back(&item);
    instances_.clear();
    for (const Item* item : seenOpaque_) AddInstance(*item);
    const size_t shadowFirst = instances_.size();
    for (const ShadowItem& sh : shadows_) {
        const Item item{6, Mat4::TRS(sh.at, sh.yaw, {sh.sx, 1, sh.sz}), {0, 0, 0, 0.45f}};
        if (InView(item.model)) AddInstance(item);
    }
    const size_t shadowCount = instances_.size() - shadowFirst;
    const size_t clearFirst = instances_.size();
    for (const Item* item : seenClear_) AddInstance(*item);
    if (instances_.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)), instances_.data(),
                 GL_STREAM_DRAW);

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The scene's axes are left-handed and the view matrix mirrors z into GL's right-handed
    // eye space, so faces wound counter-clockwise in scene axes come out clockwise.
    glFrontFace(GL_CW);
    if (!seenOpaque_.empty()) Use(opaqueProgram_, viewProj);
    for (size_t i = 0; i < seenOpaque_.size();) {
        const int mesh = seenOpaque_[i]->mesh;
        size_t j = i;
        while (j < seenOpaque_.size() && seenOpaque_[j]->mesh == mesh) ++j;
        if (mesh == MeshIndex(platform::Primitive::Quad))
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        DrawInstances(mesh, i, j - i);
        i = j;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (shadowCount > 0) {
        Use(shadowProgram_, viewProj);
        DrawInstances(6, shadowFirst, shadowCount);
    }
    const Program3d* current = nullptr;
    for (size_t k = 0; k < seenClear_.size(); ++k) {
        const Item& item = *seenClear_[k];
        const Program3d& wanted = item.textured ? cloudProgram_ : opaqueProgram_;
        if (current != &wanted) {
            Use(wanted, viewProj);
            current = &wanted;
        }
        if (item.textured) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, cloudTexture_);
            glUniform2f(wanted.texOffset, item.texOffset.x, item.texOffset.y);
        }
        DrawInstances(item.mesh, clearFirst + k, 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

void GlRenderer::DrawUi(platform::Engine& engine, int width, int height) {
    batch_.Reset(static_cast<float>(width), static_cast<float>(height));
    BuildUi(engine.scene(), batch_, engine.time().unscaledTime());
    if (!notice_.empty()) {
        const float scale = std::sqrt(static_cast<float>(width) * height / (1280.0f * 720.0f));
        const float px = 26 * scale, w = std::min(font_.Width(notice_, px) + 40 * scale, width - 20.0f);
        const platform::ui::Rect r{{width * 0.5f - w * 0.5f, 170 * scale}, {width * 0.5f + w * 0.5f, 226 * scale}};
        batch_.RoundedRect(r, 12 * scale, {0.05f, 0.05f, 0.08f, 0.85f});
        batch_.TextBox(notice_, px, r, platform::ui::TextAnchor::Center, {1, 1, 1, 1});
    }
    const auto& v = batch_.vertices();
    if (v.empty()) return;
    if (font_.revision() != fontRevision_) {  // texts of this frame baked new glyphs
        glBindTexture(GL_TEXTURE_2D, fontTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Font::kAtlasSize, Font::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE,
                        font_.bitmap().data());
        glGenerateMipmap(GL_TEXTURE_2D);
        fontRevision_ = font_.revision();
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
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
        if (wanted != current) glUseProgram(current = wanted);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
    }
    glBindVertexArray(0);
}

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
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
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

void GlRenderer::Draw(platform::Engine& engine, int width, int height) {
    opaque_.clear();
    clear_.clear();
    shadows_.clear();
    rocks_.clear();
    now_ = engine.time().time();
    for (const auto& root : engine.scene().roots()) Collect(*root, Mat4::Identity(), -1, 0, nullptr);
    for (const RockSeen& r : rocks_) {
        effects_.clear();
        RockStrike(r.at, r.seconds, effects_);
        AddEffects(effects_);
    }

    cams_.clear();
    for (const platform::Camera* c : engine.scene().cameras())
        if (c && c->isActiveAndEnabled()) cams_.push_back(c);
    std::stable_sort(cams_.begin(), cams_.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    if (cams_.empty()) {
        glViewport(0, 0, width, height);
        glClearColor(0.08f, 0.1f, 0.14f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // The scene at a share of the window's pixels when frames run late, scaled up with
        // one filtered copy: software GL pays per pixel, and the view's flat colours survive
        // the scaling far better than the UI's text would.
        const int sw = std::max(1, static_cast<int>(std::lround(width * sceneScale_)));
        const int sh = std::max(1, static_cast<int>(std::lround(height * sceneScale_)));
        const bool scaled = (sw < width || sh < height) && SceneTarget(sw, sh);
        if (scaled) glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(0, 0, scaled ? sw : width, scaled ? sh : height);
        for (const platform::Camera* c : cams_) DrawCamera(*c);
        if (scaled) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, width, height);
        }
    }
    DrawUi(engine, width, height);
}

void GlRenderer::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) const {
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(height - 1 - y) * row, row, rgba.data() + static_cast<size_t>(y) * row);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

}  // namespace render
