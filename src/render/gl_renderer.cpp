// GL ES 3.0 drawing of the scene and the UI.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/runtime/animation.h"
#include "platform/runtime/camera.h"
#include "platform/runtime/shape.h"
#include "platform/runtime/ui.h"
#include "render/figure_mesh.h"
#include "render/mesh.h"
#include "render/pose.h"
#include "render/ui_draw.h"
#include "render/view_cover.h"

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
uniform vec3 uEye;
out vec4 vColor;
)";

const char* kVertex3dBody = R"(
void main() {
    // Lit per vertex: the shapes are low-poly with flat faces, so this looks the same as per
    // pixel and leaves the software rasteriser's fragments almost nothing to do.
    // A warm sun and a hemisphere of sky above and sunlit grass below, so that no face is
    // ever flat black; far things fade into the horizon's haze.
    vec3 n = normalize(aNormalM * aNormal);
    float sun = max(dot(n, -uLight), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    vec3 light = mix(vec3(0.36, 0.33, 0.26), vec3(0.5, 0.54, 0.62), sky) + vec3(0.64, 0.6, 0.5) * sun;
    vec4 world = aModel * vec4(aPos, 1.0);
    float haze = clamp((distance(world.xyz, uEye) - 45.0) * (1.0 / 140.0), 0.0, 0.8);
    vColor = vec4(mix(aColor.rgb * light, HAZE, haze), aColor.a);
#ifdef LOCAL
    vLocal = aPos;
#endif
#ifdef CUT
    vAbove = dot(uPlane.xyz, world.xyz) - uPlane.w;
#endif
    gl_Position = uViewProj * world;
}
)";

const char* kFragmentOpaque = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// An opaque shape reaching below the top of a ground that is not drawn: what lies below is
// what the ground would have hidden.
const char* kFragmentCut = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in highp float vAbove;
out vec4 outColor;
void main() {
    if (vAbove < 0.0) discard;
    outColor = vColor;
}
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

// The field's grass: a tiling texture of blades and tufts at two scales (the second breaks the
// tiling up into worn and lush patches), light mowing stripes across the field, rougher and
// drier ground beyond its edge, and the haze. Lit once per instance on the CPU (the ground is
// flat): the instance's colour is the sunlit grass's, or the same in a shadow's shade, so that
// a shadow drawn over it is the same grass a little darker wherever it falls.
const char* kVertexGround = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 aModel;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uEye;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 world = aModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vColor = aColor;
    gl_Position = uViewProj * world;
}
)";

const char* kFragmentGround = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in highp vec3 vWorld;
uniform sampler2D uGrass;
uniform highp vec3 uEye;
out vec4 outColor;
void main() {
    vec4 near = texture(uGrass, vWorld.xz * 0.11);
    float patches = texture(uGrass, vWorld.xz * 0.017 + vec2(0.31, 0.57)).a;
    vec2 edge = abs(vWorld.xz) - vec2(12.0, 8.0);
    float rough = clamp(max(edge.x, edge.y) * 0.12, 0.0, 1.0);
    float stripe = (1.0 - rough) * (step(0.5, fract(vWorld.x * 0.1667)) * 0.07 - 0.035);
    vec3 grass = vColor.rgb * (near.rgb * 2.0) * (0.86 + 0.28 * patches + stripe);
    vec3 dry = vColor.rgb * vec3(1.25, 1.0, 0.62) * (near.g * 2.0) * (0.8 + 0.35 * patches);
    vec3 col = mix(grass, dry, rough * (0.35 + 0.5 * patches));
    float haze = clamp((distance(vWorld, uEye) - 45.0) * (1.0 / 140.0), 0.0, 1.0);
    outColor = vec4(mix(col, HAZE, haze), 1.0);
}
)";

// The grass without its texture, for software GL, where the textured grass over the whole
// picture would cost more than all the rest of a frame: its colour and the haze, and the
// field's patches, stripes and tufts are shapes of their own.
const char* kFragmentPlainGround = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in highp vec3 vWorld;
uniform highp vec3 uEye;
out vec4 outColor;
void main() {
    float haze = clamp((distance(vWorld, uEye) - 45.0) * (1.0 / 140.0), 0.0, 1.0);
    outColor = vec4(mix(vColor.rgb, HAZE, haze), 1.0);
}
)";

// A shadow: it darkens what lies under it by its colour (multiplied in), once however many
// shapes cast onto the same pixel (the stencil keeps count).
const char* kFragmentShade = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in highp vec3 vWorld;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// The sky behind everything: one triangle over the whole picture at the far plane, drawn after
// the opaque shapes, so that only the pixels nothing covers pay for it; the haze at the horizon
// fading up into a deeper blue.
const char* kVertexSky = R"(#version 300 es
uniform mat4 uInverse;
uniform vec3 uEye;
out vec3 vDir;
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 far = uInverse * vec4(corner, 1.0, 1.0);
    vDir = far.xyz / far.w - uEye;
    gl_Position = vec4(corner, 1.0, 1.0);
}
)";

const char* kFragmentSky = R"(#version 300 es
precision mediump float;
in highp vec3 vDir;
out vec4 outColor;
void main() {
    float up = normalize(vDir).y;
    vec3 col = mix(HAZE, vec3(0.33, 0.55, 0.86), smoothstep(0.0, 0.45, up));
    outColor = vec4(col, 1.0);
}
)";

// The horizon's haze, which the fog of every 3D program fades to (and the sky starts from).
const char* kHazeDefine = "#define HAZE vec3(0.74, 0.83, 0.9)\n";

// A shader's source with the haze's colour defined after its version line.
std::string WithHaze(const char* src) {
    std::string s = src;
    const size_t line = s.find('\n');
    return s.insert(line + 1, kHazeDefine);
}

std::string Vertex3d(bool local, bool cut) {
    std::string src = std::string(kVertex3dHead) + kHazeDefine;
    if (local) src += "#define LOCAL 1\nout vec3 vLocal;\n";
    if (cut) src += "#define CUT 1\nuniform vec4 uPlane;\nout highp float vAbove;\n";
    return src + kVertex3dBody;
}

// The sun's direction, for the 3D programs and the ground's colour worked out here.
// From the left and a little behind the player's view, so that the shadows fall to the right
// where the battle camera sees them, and the faces toward it still catch some sun.
Vec3 SunDirection() { return Vec3{0.62f, -0.7f, 0.28f}.Normalized(); }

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

// The colour the 3D programs give a point of a shape under `model` whose mesh normal is up
// (the top of a box), lit as the vertex stage lights it, in the same order of sums.
platform::Color LitTop(const Mat4& model, platform::Color color) {
    float normal[9];
    NormalMatrix(model, normal);
    const Vec3 n = Vec3{normal[3], normal[4], normal[5]}.Normalized();
    const Vec3 light = SunDirection();
    const float sun = std::max(platform::Dot(n, light * -1.0f), 0.0f);
    const float sky = 0.5f + 0.5f * n.y;
    auto k = [&](float below, float above, float sunlit) { return below + (above - below) * sky + sunlit * sun; };
    return {color.r * k(0.36f, 0.5f, 0.64f), color.g * k(0.33f, 0.54f, 0.6f), color.b * k(0.26f, 0.62f, 0.5f), color.a};
}

// How much of the light a shadow leaves: the sky's, and some of the sun's scattered.
constexpr float kShadowShade = 0.62f;
// The height the shadows are cast onto: just above the grid's cells (5 cm high), so that they
// fall on the cells too.
constexpr float kShadowPlaneY = 0.06f;

// The matrix that flattens the world onto the horizontal plane at `y` along the sun's rays.
Mat4 FlattenAlongSun(float y) {
    const Vec3 d = SunDirection();
    Mat4 m;  // x' = x - d.x / d.y * (py - y), y' = y, z' likewise
    m.At(0, 1) = -d.x / d.y;
    m.At(0, 3) = d.x / d.y * y;
    m.At(1, 1) = 0;
    m.At(1, 3) = y;
    m.At(2, 1) = -d.z / d.y;
    m.At(2, 3) = d.z / d.y * y;
    return m;
}

// The grass's tile: blades and tufts in three greens with light and dark speckles (colour
// around 0.5, so that twice it is about the base colour), and in alpha a coarse noise for the
// lush and worn patches; both tile seamlessly.
std::vector<uint8_t> GrassTile(int size) {
    auto hash = [](uint32_t x, uint32_t y, uint32_t salt) {
        uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    auto noise = [&](float fx, float fy, int period, uint32_t salt) {
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        float tx = fx - ix, ty = fy - iy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        auto at = [&](int x, int y) {
            return hash(static_cast<uint32_t>(((x % period) + period) % period),
                        static_cast<uint32_t>(((y % period) + period) % period), salt);
        };
        const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
        return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
    };
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / size, v = float(y) / size;
            const float clumps = noise(u * 8, v * 8, 8, 1) * 0.6f + noise(u * 16, v * 16, 16, 2) * 0.4f;
            const float blades = noise(u * 64, v * 96, 64, 3);  // tall thin strokes
            const float speck = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 4);
            float r = 0.46f + 0.1f * (clumps - 0.5f), g = 0.5f + 0.16f * (clumps - 0.5f) + 0.08f * (blades - 0.5f);
            float b = 0.46f + 0.06f * (clumps - 0.5f);
            if (speck > 0.985f) {  // a flower or a sunlit blade tip
                r += 0.16f, g += 0.12f, b += 0.06f;
            } else if (speck < 0.03f) {  // a dark root between the tufts
                r -= 0.1f, g -= 0.1f, b -= 0.08f;
            }
            const float patches = noise(u * 4, v * 4, 4, 5) * 0.7f + noise(u * 8, v * 8, 8, 6) * 0.3f;
            uint8_t* px = &out[(static_cast<size_t>(y) * size + x) * 4];
            px[0] = static_cast<uint8_t>(std::clamp(r, 0.0f, 1.0f) * 255);
            px[1] = static_cast<uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255);
            px[2] = static_cast<uint8_t>(std::clamp(b, 0.0f, 1.0f) * 255);
            px[3] = static_cast<uint8_t>(std::clamp(patches, 0.0f, 1.0f) * 255);
        }
    return out;
}

// The part of the unit box under `mvp` in front of the near plane, in clip space: the corners
// there and where the edges cross the plane (a wide sheet reaches behind the eye).
struct ClippedBox {
    float x[20], y[20], z[20], w[20];
    int n = 0;
    explicit ClippedBox(const Mat4& mvp) {
        float cx[8], cy[8], cz[8], cw[8];
        for (int k = 0; k < 8; ++k) {
            const float px = k & 1 ? 0.5f : -0.5f, py = k & 2 ? 0.5f : -0.5f, pz = k & 4 ? 0.5f : -0.5f;
            cx[k] = mvp.At(0, 0) * px + mvp.At(0, 1) * py + mvp.At(0, 2) * pz + mvp.At(0, 3);
            cy[k] = mvp.At(1, 0) * px + mvp.At(1, 1) * py + mvp.At(1, 2) * pz + mvp.At(1, 3);
            cz[k] = mvp.At(2, 0) * px + mvp.At(2, 1) * py + mvp.At(2, 2) * pz + mvp.At(2, 3);
            cw[k] = mvp.At(3, 0) * px + mvp.At(3, 1) * py + mvp.At(3, 2) * pz + mvp.At(3, 3);
        }
        auto front = [&](int k) { return cz[k] + cw[k]; };  // >= 0: on the seen side of the near plane
        auto add = [&](float px, float py, float pz, float pw) {
            x[n] = px, y[n] = py, z[n] = pz, w[n] = pw;
            ++n;
        };
        for (int k = 0; k < 8; ++k)
            if (front(k) >= 0) add(cx[k], cy[k], cz[k], cw[k]);
        for (int a = 0; a < 8; ++a)
            for (int bit = 1; bit < 8; bit <<= 1) {
                const int b = a | bit;
                if (b == a || (front(a) >= 0) == (front(b) >= 0)) continue;
                const float t = front(a) / (front(a) - front(b));
                add(cx[a] + t * (cx[b] - cx[a]), cy[a] + t * (cy[b] - cy[a]), cz[a] + t * (cz[b] - cz[a]),
                    cw[a] + t * (cw[b] - cw[a]));
            }
    }
    // Whether nothing of it is in view: all behind the near plane, or all beyond one side.
    bool Outside() const {
        auto all = [&](auto&& beyond) {
            for (int k = 0; k < n; ++k)
                if (!beyond(k)) return false;
            return true;
        };
        return n == 0 || all([&](int k) { return x[k] > w[k]; }) || all([&](int k) { return x[k] < -w[k]; }) ||
               all([&](int k) { return y[k] > w[k]; }) || all([&](int k) { return y[k] < -w[k]; }) ||
               all([&](int k) { return z[k] > w[k]; });
    }
};

bool BoxOutside(const Mat4& mvp) { return ClippedBox(mvp).Outside(); }

int MeshIndex(platform::Primitive p) { return static_cast<int>(p); }
constexpr int kGroundQuadMesh = 6;
// The low-detail meshes of the sphere, capsule, cylinder and cone follow the ground quad.
bool HasLowDetail(int mesh) {
    return mesh >= MeshIndex(platform::Primitive::Sphere) && mesh <= MeshIndex(platform::Primitive::Cone);
}
int LowDetailMesh(int mesh) { return kGroundQuadMesh + mesh; }
// The figures' modelled parts follow the low-detail meshes.
constexpr int kPartMeshes = 11;
int ShapeMesh(const platform::Shape& s) {
    return s.primitive == platform::Primitive::Part ? kPartMeshes + static_cast<int>(s.part) : MeshIndex(s.primitive);
}
// The shadows' meshes of the sphere, capsule, cylinder and cone follow the parts. A modelled
// part's shadow is the coarse capsule's filling its box: on the ground, under a soft sun, the
// part's own outline would cost far more triangles than it shows.
constexpr int kShadowMeshes = kPartMeshes + static_cast<int>(platform::PartMesh::Count);
int ShadowMesh(int mesh) {
    const int sphere = MeshIndex(platform::Primitive::Sphere);
    if (mesh >= kPartMeshes && mesh < kShadowMeshes) return kShadowMeshes + MeshIndex(platform::Primitive::Capsule) - sphere;
    return HasLowDetail(mesh) ? kShadowMeshes + mesh - sphere : mesh;
}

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

void DamageRect::Grow(int pad, int width, int height) {
    if (fx1 < fx0 || fy1 < fy0) {
        x0 = y0 = x1 = y1 = 0;
        return;
    }
    x0 = std::max(0, static_cast<int>(std::floor(fx0)) - pad);
    y0 = std::max(0, static_cast<int>(std::floor(fy0)) - pad);
    x1 = std::min(width, static_cast<int>(std::ceil(fx1)) + pad);
    y1 = std::min(height, static_cast<int>(std::ceil(fy1)) + pad);
}

DamageRect DamageRect::All(int width, int height) {
    DamageRect d;
    d.x1 = width;
    d.y1 = height;
    d.fx0 = d.fy0 = 0;
    d.fx1 = static_cast<float>(width);
    d.fy1 = static_cast<float>(height);
    return d;
}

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
    if (!Link3d(opaqueProgram_, false, kFragmentOpaque, error) || !Link3d(shadowProgram_, true, kFragmentShadow, error) ||
        !Link3d(cloudProgram_, true, kFragmentClouds, error) ||
        !Link3d(cutProgram_, false, kFragmentCut, error, /*cut=*/true))
        return false;
    grassProgram_.id = Link(WithHaze(kVertexGround).c_str(),
                            WithHaze(cheapGround_ ? kFragmentPlainGround : kFragmentGround).c_str(), error);
    if (!grassProgram_.id) return false;
    Locate(grassProgram_);
    shadeProgram_.id = Link(WithHaze(kVertexGround).c_str(), kFragmentShade, error);
    if (!shadeProgram_.id) return false;
    Locate(shadeProgram_);
    skyProgram_.id = Link(WithHaze(kVertexSky).c_str(), WithHaze(kFragmentSky).c_str(), error);
    if (!skyProgram_.id) return false;
    Locate(skyProgram_);
    glGenVertexArrays(1, &skyVao_);  // the sky's triangle needs no vertex data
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
    {
        // Whether shadows can count what they have darkened (a window without a stencil
        // darkens twice where two shadows overlap).
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        stencil_ = bits > 0;
        glGetError();
    }
    glGenBuffers(1, &instanceVbo_);
    uFont_ = glGetUniformLocation(programUi_, "uFont");

    for (int i = 0; i < kMeshes; ++i) {
        using platform::Primitive;
        MeshData d = i >= kShadowMeshes     ? BuildPrimitive(static_cast<Primitive>(i - kShadowMeshes + 1), Detail::Shadow)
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

bool GlRenderer::Link3d(Program3d& p, bool local, const char* fragment, std::string& error, bool cut) {
    p.id = Link(Vertex3d(local, cut).c_str(), fragment, error);
    if (!p.id) return false;
    Locate(p);
    return true;
}

void GlRenderer::Locate(Program3d& p) {
    p.viewProj = glGetUniformLocation(p.id, "uViewProj");
    p.light = glGetUniformLocation(p.id, "uLight");
    p.texOffset = glGetUniformLocation(p.id, "uTexOffset");
    p.clouds = glGetUniformLocation(p.id, "uClouds");
    p.plane = glGetUniformLocation(p.id, "uPlane");
    p.eye = glGetUniformLocation(p.id, "uEye");
    p.grass = glGetUniformLocation(p.id, "uGrass");
    p.inverse = glGetUniformLocation(p.id, "uInverse");
}

void GlRenderer::Use(const Program3d& p, const CameraFrame& f) {
    glUseProgram(p.id);
    if (p.viewProj >= 0) glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
    const Vec3 light = SunDirection();
    if (p.light >= 0) glUniform3f(p.light, light.x, light.y, light.z);
    if (p.eye >= 0) glUniform3f(p.eye, f.eye.x, f.eye.y, f.eye.z);
    if (p.clouds >= 0) glUniform1i(p.clouds, 1);
    if (p.grass >= 0) glUniform1i(p.grass, 2);
    if (p.inverse >= 0) {
        const Mat4 inverse = f.viewProj.Inverse();
        glUniformMatrix4fv(p.inverse, 1, GL_FALSE, inverse.m);
    }
}

bool GlRenderer::InView(const Mat4& model) const {
    // The unit box's bounding sphere first (cheap), then its corners: a wide sheet such as the
    // cloud cover has a sphere that reaches into every view.
    const Vec3 c = model.MultiplyPoint({0, 0, 0});
    float r2 = 0;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) r2 += model.At(row, col) * model.At(row, col);
    const float radius = 0.5f * std::sqrt(r2);
    bool inside = true;
    for (const auto& pl : planes_) {
        const float d = pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3];
        if (d < -radius) return false;
        if (d < radius) inside = false;
    }
    return inside || !BoxOutside(viewProj_ * model);
}

int GlRenderer::DrawnMesh(const Item& item, const Mat4& proj) const {
    if (!HasLowDetail(item.mesh)) return item.mesh;
    const float pixelsPerUnit = proj.At(1, 1) * 0.5f * static_cast<float>(viewPixels_);
    const Detail d = DetailOnScreen(static_cast<platform::Primitive>(item.mesh), item.model, viewProj_, pixelsPerUnit);
    return d == Detail::Low ? LowDetailMesh(item.mesh) : item.mesh;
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
        // A figure: its clip poses everything below it; a blow just taken jolts it, and the
        // winners cheer whatever clip they were left in.
        const platform::AnimationClip* clip = anim->CurrentClip();
        platform::Motion m = clip ? clip->motion : platform::Motion::Idle;
        t = clip ? PoseTime(anim->CurrentTime(), clip->length, clip->wrapMode == platform::WrapMode::Loop) : 0;
        const Vec3 at = (parent * local).MultiplyPoint({0, 0, 0});
        const bool mounted = go.FindChild("Horse") != nullptr;
        const Vec3 scale = tr.lossyScale();
        // A little above the feet: over the grid's cells (5 cm high) as well as the bare ground.
        shadows_.push_back({{at.x, at.y + 0.07f, at.z}, (mounted ? 1.3f : 1.0f) * std::fabs(scale.x),
                            (mounted ? 2.2f : 1.0f) * std::fabs(scale.z), tr.rotation()});
        effects_.clear();
        MotionEffects(m, t, mounted, at, scale, now_, effects_);
        AddEffects(effects_);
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
        if (look && look->cheering) {
            m = platform::Motion::Cheer;
            t = CheerTime(now_, at);
        }
        motion = static_cast<int>(m);
        RootPose rp = FigurePose(m, t);
        if (look) rp = WithHitReaction(rp, look->secondsSinceHit);
        world = parent * local * Mat4::TRS(rp.offset, rp.rotation, Vec3::One());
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
    if (go.name == "ArrowModel") trails_.Note(&go, world.MultiplyPoint({0, 0, 0}));
    for (const auto& c : go.components()) {
        auto* s = dynamic_cast<const platform::Shape*>(c.get());
        if (!s || s->color.a <= 0.002f) continue;
        const platform::Color color = look ? FigureTint(*look, s->color) : s->color;
        Item item{ShapeMesh(*s), world * Mat4::TRS(s->offset, Quat::Identity(), s->size), color, 0};
        if (s->texture == "grass") {
            item.grass = true;
            item.color = LitTop(item.model, color);
        } else if (s->castShadow && s->color.a >= 0.99f) {
            // Flat things on the ground (the grid's cells, marks) leave no shadow worth its pixels.
            const Mat4& m = item.model;
            const float top = m.At(1, 3) + 0.5f * (std::fabs(m.At(1, 0)) + std::fabs(m.At(1, 1)) + std::fabs(m.At(1, 2)));
            item.casts = top > 0.15f;
        }
        if (s->texture == "clouds") {
            // The drift moves the picture in steps of 1/512 of the texture, a fraction of a
            // pixel where the cover is seen: a still screen under the sky is drawn again a few
            // times a second rather than at every fixed step.
            item.texOffset = {std::floor(s->textureOffset.x * 512) / 512, std::floor(s->textureOffset.y * 512) / 512};
            item.textured = true;
            clear_.push_back(item);
        } else {
            (s->color.a < 0.99f ? clear_ : opaque_).push_back(item);
        }
    }
    for (const auto& child : go.children()) Collect(*child, world, motion, t, look);
}

void GlRenderer::AddInstance(const Item& item, CameraFrame& f) {
    Instance in;
    std::copy_n(item.model.m, 16, in.model);
    NormalMatrix(item.model, in.normal);
    in.color[0] = item.color.r;
    in.color[1] = item.color.g;
    in.color[2] = item.color.b;
    in.color[3] = item.color.a;
    f.instances.push_back(in);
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

void GlRenderer::PrepareCamera(const platform::Camera& cam, CameraFrame& f) {
    f.background = cam.backgroundColor;
    f.viewProj = cam.ProjectionMatrix() * cam.ViewMatrix();
    if (shake_ > 0) {
        // A landing rock shakes the picture, not the camera: taps still see the view as it is.
        Mat4 jolt;
        jolt.At(0, 3) = 0.014f * shake_ * static_cast<float>(std::sin(now_ * 71.0));
        jolt.At(1, 3) = 0.014f * shake_ * static_cast<float>(std::cos(now_ * 53.0));
        f.viewProj = jolt * f.viewProj;
    }
    f.instances.clear();
    f.draws.clear();
    const Mat4& viewProj = f.viewProj;
    viewProj_ = viewProj;
    const Vec3 eye = cam.transform().position();
    f.eye = eye;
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
    const Mat4 proj = cam.ProjectionMatrix();
    for (Item& item : opaque_) item.drawn = DrawnMesh(item, proj);
    for (Item& item : clear_) item.drawn = DrawnMesh(item, proj);
    // Stable: shapes that touch (a patch on a patch, a flag on its pole) keep their scene order,
    // so that the same scene draws the same pixels whatever else is in it.
    std::stable_sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) { return a.drawn < b.drawn; });
    for (Item& item : clear_) item.depth = Distance(item.model.MultiplyPoint({0, 0, 0}), eye);
    std::sort(clear_.begin(), clear_.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    auto add = [&](DrawKind kind, int mesh, platform::Vec2 texOffset = {}) {
        const uint32_t at = static_cast<uint32_t>(f.instances.size() - 1);
        DrawCall* last = f.draws.empty() ? nullptr : &f.draws.back();
        // Opaque shapes of one mesh and the shadows go in one instanced draw each, and so do
        // see-through ones of one mesh next to each other far to near (the arrows' streaks).
        if (last && kind != DrawKind::Clouds && last->kind == kind && last->mesh == mesh)
            ++last->count;
        else
            f.draws.push_back({kind, static_cast<uint8_t>(mesh), at, 1, texOffset});
    };
    // On software GL, the largest opaque box may fill the whole picture (the ground). Then it
    // is drawn first, on its own and over whatever the last picture left, which stands in for
    // clearing the colour and the depth: every pixel gets its colour and depth, and the rest is
    // tested against them as it would be against the ground drawn after a clear.
    const Item* widest = nullptr;
    if (cheapGround_) {
        float widestSquared = 0;  // the top face's area, squared
        for (const Item& item : opaque_) {
            if (item.mesh != MeshIndex(platform::Primitive::Box)) continue;
            const Mat4& m = item.model;
            const float squared = (m.At(0, 0) * m.At(0, 0) + m.At(1, 0) * m.At(1, 0) + m.At(2, 0) * m.At(2, 0)) *
                               (m.At(0, 2) * m.At(0, 2) + m.At(1, 2) * m.At(1, 2) + m.At(2, 2) * m.At(2, 2));
            if (squared > widestSquared) {
                widestSquared = squared;
                widest = &item;
            }
        }
        if (widest && !render::TopCoversView(viewProj, widest->model)) widest = nullptr;
    }
    // Better still, the ground is not drawn at all where no see-through shape reaches through
    // its top: the picture is cleared to its colour (a flat face, lit the same all over), which
    // costs software GL next to nothing against a pass over every pixel. Seen from above, what
    // stands on or above the top is in front of the ground wherever it shows, as the depth test
    // finds (bar its rounding at the very top); what lies wholly below is hidden by the ground
    // and left out, and an opaque shape reaching through the top is drawn with its part below
    // cut away.
    // The frame is kept to compare with the next: nothing of an earlier clear stays in it.
    f.groundClear = false;
    f.grassFill = false;
    f.groundColor = {};
    std::fill(std::begin(f.groundPlane), std::end(f.groundPlane), 0.0f);
    std::optional<render::TopPlane> top;
    auto shadowModel = [](const ShadowItem& sh) { return Mat4::TRS(sh.at, sh.yaw, {sh.sx, 1, sh.sz}); };
    auto through = [&](const Mat4& model, float height) {
        return !(top->Lowest(model, height) >= 0) && !(top->Highest(model, height) <= 0);
    };
    if (widest) {
        top.emplace(widest->model);
        bool clears = top->normal.Length() > 0;
        for (const ShadowItem& sh : shadows_) clears = clears && !through(shadowModel(sh), 0);
        for (const Item& item : clear_) clears = clears && !through(item.model, 1);
        f.groundClear = clears;
    }
    // Under a ground that is not drawn: wholly below its top, so hidden by it.
    auto hidden = [&](const Mat4& model, float height) {
        return f.groundClear && !(top->Lowest(model, height) >= 0);
    };
    if (f.groundClear) {
        f.groundColor = widest->grass ? widest->color : LitTop(widest->model, widest->color);
        f.groundPlane[0] = top->normal.x;
        f.groundPlane[1] = top->normal.y;
        f.groundPlane[2] = top->normal.z;
        f.groundPlane[3] = top->offset;
    } else if (widest) {
        AddInstance(*widest, f);
        add(DrawKind::Fill, widest->mesh);
        f.grassFill = widest->grass;
    }
    cut_.clear();
    casters_.clear();
    const Item* grass = widest && widest->grass ? widest : nullptr;
    for (const Item& item : opaque_) {
        if (item.casts) casters_.push_back(&item);
        if (&item == widest || !InView(item.model)) continue;
        if (f.groundClear && !(top->Lowest(item.model) >= 0)) {
            if (!(top->Highest(item.model) <= 0)) cut_.push_back(&item);
            continue;
        }
        if (item.grass) grass = &item;
        AddInstance(item, f);
        add(item.grass ? DrawKind::Grass : DrawKind::Opaque, item.drawn);
    }
    for (const Item* item : cut_) {
        AddInstance(*item, f);
        add(DrawKind::Cut, item->drawn);
    }
    // The sun's shadows: every caster flattened onto the field's ground along the sun's rays,
    // darkening the grass, its patches and the grid's cells under it, each pixel once. Only
    // where the field's grass is in view.
    if (grass) {
        const Mat4 flatten = FlattenAlongSun(kShadowPlaneY);
        const platform::Color shade{kShadowShade, kShadowShade, kShadowShade, 1};
        // A shadow's outline is soft enough for the round shapes' low-detail meshes.
        auto castMesh = [](const Item* item) { return ShadowMesh(item->mesh); };
        std::stable_sort(casters_.begin(), casters_.end(),
                  [&](const Item* a, const Item* b) { return castMesh(a) < castMesh(b); });
        for (const Item* item : casters_) {
            Item cast{item->mesh, flatten * item->model, shade, 0};
            if (!InView(cast.model)) continue;
            AddInstance(cast, f);
            add(DrawKind::Cast, castMesh(item));
        }
    }
    // The sky behind what is drawn, unless the ground fills the picture.
    if (!widest) f.draws.push_back({DrawKind::Sky, 0, 0, 0, {}});
    for (const ShadowItem& sh : shadows_) {
        const Item item{kGroundQuadMesh, shadowModel(sh), {0, 0, 0, 0.45f}};
        if (!hidden(item.model, 0) && InView(item.model)) {
            AddInstance(item, f);
            add(DrawKind::Shadow, kGroundQuadMesh);
        }
    }
    // The cloud cover drifts at every fixed step: seen by the menu's stage camera it would make
    // the idle menu's picture change all over (the frame cache would draw it whole at every
    // frame), so only the battle's cameras see it.
    const bool clouds = cam.gameObject()->tag == "MainCamera";
    for (const Item& item : clear_)
        if ((clouds || !item.textured) && !hidden(item.model, 1) && InView(item.model)) {
            AddInstance(item, f);
            add(item.textured ? DrawKind::Clouds : DrawKind::Clear, item.drawn, item.texOffset);
        }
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

void GlRenderer::BuildUiList(platform::Engine& engine, int width, int height) {
    batch_.Reset(static_cast<float>(width), static_cast<float>(height));
    BuildUi(engine.scene(), batch_, engine.time().unscaledTime());
    if (!notice_.empty()) {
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

void GlRenderer::UploadAtlas() {
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool first = fontRevision_ == 0;
    const uint8_t* level = font_.bitmap().data();
    for (int l = 0, size = Font::kAtlasSize;; ++l, size /= 2) {
        if (first)
            glTexImage2D(GL_TEXTURE_2D, l, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, level);
        else
            glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, size, size, GL_RED, GL_UNSIGNED_BYTE, level);
        if (size == 1) break;
        std::vector<uint8_t>& next = mipScratch_[l % 2];
        HalveAtlas(level, size, next);
        level = next.data();
    }
    fontRevision_ = font_.revision();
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

void GlRenderer::DropSceneTarget() {
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneColor_) glDeleteRenderbuffers(1, &sceneColor_);
    if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
    sceneFbo_ = sceneColor_ = sceneDepth_ = 0;
    sceneW_ = sceneH_ = 0;
}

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
    glTexImage2D(GL_TEXTURE_2D, 0, bgra ? kBgra : GL_RGBA8, width, height, 0, bgra ? kBgra : GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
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

namespace {

// The window pixels a unit box under `mvp` may cover, added to `out` (clipped to the near
// plane, so a wide sheet reaching behind the eye adds the part in front). A box wholly outside
// the view adds nothing; false when no extent can be trusted (then all of the view).
bool AddBoxExtent(const Mat4& mvp, int width, int height, DamageRect& out) {
    const ClippedBox c(mvp);
    if (c.Outside()) return true;
    for (int k = 0; k < c.n; ++k) {
        if (c.w[k] <= 1e-6f) return false;  // not a perspective view: no extent to trust
        out.Add((c.x[k] / c.w[k] + 1) * 0.5f * width, (c.y[k] / c.w[k] + 1) * 0.5f * height);
    }
    return true;
}

}  // namespace

bool GlRenderer::Damage(int width, int height, DamageRect& damage) const {
    const std::vector<CameraFrame>& now = cameraFrames_[current_];
    const std::vector<CameraFrame>& before = cameraFrames_[1 - current_];
    if (width != lastW_ || height != lastH_ || now.size() != before.size() || fontRevision_ != font_.revision())
        return false;
    auto sameBytes = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t c = 0; c < now.size(); ++c) {
        const CameraFrame &a = now[c], &b = before[c];
        if (!sameBytes(a.viewProj, b.viewProj) || !sameBytes(a.background, b.background) ||
            a.groundClear != b.groundClear || !sameBytes(a.groundColor, b.groundColor) ||
            !sameBytes(a.groundPlane, b.groundPlane) ||
            a.instances.size() != b.instances.size() || a.draws.size() != b.draws.size())
            return false;
        for (size_t d = 0; d < a.draws.size(); ++d) {
            const DrawCall &x = a.draws[d], &y = b.draws[d];
            if (x.kind != y.kind || x.mesh != y.mesh || x.first != y.first || x.count != y.count) return false;
            // A cloud cover's drift changes nothing where it is hidden everywhere.
            const bool hidden = x.kind == DrawKind::Clouds && c < cloudsHidden_.size() && cloudsHidden_[c];
            const bool moved = !sameBytes(x.texOffset, y.texOffset) && !hidden;
            for (uint32_t i = x.first; i < x.first + x.count; ++i) {
                if (!moved && sameBytes(a.instances[i], b.instances[i])) continue;
                Mat4 m, n;
                std::copy_n(a.instances[i].model, 16, m.m);
                std::copy_n(b.instances[i].model, 16, n.m);
                if (!AddBoxExtent(a.viewProj * m, width, height, damage) ||
                    !AddBoxExtent(b.viewProj * n, width, height, damage))
                    return false;
            }
        }
    }
    const std::vector<UiVertex>& v = batch_.vertices();
    if (v.size() != lastUi_.size() || batch_.runs().size() != lastRuns_.size()) return false;
    for (size_t r = 0; r < lastRuns_.size(); ++r)
        if (batch_.runs()[r].first != lastRuns_[r].first || batch_.runs()[r].count != lastRuns_[r].count ||
            batch_.runs()[r].textured != lastRuns_[r].textured)
            return false;
    for (size_t t = 0; t + 2 < v.size(); t += 3) {
        if (std::memcmp(&v[t], &lastUi_[t], 3 * sizeof(UiVertex)) == 0) continue;
        for (size_t k = t; k < t + 3; ++k) {
            damage.Add((v[k].x + 1) * 0.5f * width, (v[k].y + 1) * 0.5f * height);
            damage.Add((lastUi_[k].x + 1) * 0.5f * width, (lastUi_[k].y + 1) * 0.5f * height);
        }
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
