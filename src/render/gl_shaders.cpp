// The renderer's shaders: their sources, and their compiling and linking into programs.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <string>

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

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

}  // namespace

namespace gl {

Vec3 SunDirection() { return Vec3{0.62f, -0.7f, 0.28f}.Normalized(); }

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

}  // namespace gl

bool GlRenderer::LinkPrograms(std::string& error) {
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
    programUi_ = Link(kVertexUi, kFragmentUi, error);
    if (!programUi_) return false;
    programUiSolid_ = Link(kVertexUi, kFragmentUiSolid, error);
    if (!programUiSolid_) return false;
    uFont_ = glGetUniformLocation(programUi_, "uFont");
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

}  // namespace render
