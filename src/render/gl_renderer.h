// The GL ES 3.0 renderer: the scene's shapes through every enabled camera (lit, with the
// figures' limbs posed from their clips and a soft shadow under each figure), then the UI
// draw list on top. Needs a current GL ES 3 context (desktop window now, WebGL2 later).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/engine.h"
#include "render/figure_effects.h"
#include "render/font.h"
#include "render/ui_batch.h"

namespace platform {
class Camera;
}

namespace render {

class GlRenderer {
public:
    GlRenderer() = default;
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders, builds the meshes and bakes the font; false with `error` set.
    bool Init(const std::string& fontPath, std::string& error);
    // Draws one frame of `engine`'s scene into the current framebuffer of this size.
    void Draw(platform::Engine& engine, int width, int height);
    // A short message of the platform's own (e.g. "copied to the clipboard") shown over the
    // game near the bottom of the screen until cleared with an empty text.
    void SetNotice(std::string text) { notice_ = std::move(text); }
    // The share of the window's pixels per side the 3D view is drawn at (0.5 to 1), scaled up
    // to the window afterwards; the UI stays at the window's resolution. 1 draws directly.
    void SetSceneScale(float scale) { sceneScale_ = scale; }
    // The framebuffer's pixels, top row first, 8-bit RGBA.
    void ReadPixels(int width, int height, std::vector<uint8_t>& rgba) const;

private:
    struct Mesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int count = 0;
    };
    struct Item {
        int mesh;
        platform::Mat4 model;
        platform::Color color;
        float depth = 0;  // distance from the camera, for sorting the see-through ones
        bool textured = false;  // the cloud cover, drifting by texOffset
        platform::Vec2 texOffset{};
    };
    struct ShadowItem {
        platform::Vec3 at;
        float sx, sz;
        platform::Quat yaw;
    };

    // `look`: the effects of the figure being walked (null outside figures or without any).
    void Collect(const platform::GameObject& go, const platform::Mat4& parent, int motion, float t,
                 const platform::FigureLook* look);
    // The fight's effects as instances among the opaque shapes (flames, the falling rock).
    void AddEffects(const std::vector<EffectPiece>& pieces);
    void DrawCamera(const platform::Camera& cam);
    void DrawUi(platform::Engine& engine, int width, int height);
    // The off-screen target of the scaled 3D view, (re)made at this size; false if GL refuses.
    bool SceneTarget(int width, int height);
    struct Instance {
        float model[16];
        float normal[9];
        float color[4];
    };
    void AddInstance(const Item& item);
    // One instanced draw of `mesh` for `count` instances of the list from `first`.
    void DrawInstances(int mesh, size_t first, size_t count);

    // A 3D program and its uniforms (-1 where the program has none).
    struct Program3d {
        unsigned id = 0;
        int viewProj = -1, light = -1, texOffset = -1, clouds = -1;
    };
    bool Link3d(Program3d& p, bool local, const char* fragment, std::string& error);
    void Use(const Program3d& p, const platform::Mat4& viewProj);
    // Whether the unit box under `model` may be seen by the camera of `viewProj`'s planes.
    bool InView(const platform::Mat4& model) const;
    Program3d opaqueProgram_, shadowProgram_, cloudProgram_;
    unsigned programUi_ = 0, programUiSolid_ = 0;
    unsigned cloudTexture_ = 0;
    int uFont_ = -1;
    float planes_[6][4] = {};  // the camera's frustum planes, normalised, inside positive
    Mesh meshes_[7];  // the six primitives, then the ground quad of the shadows
    unsigned uiVao_ = 0, uiVbo_ = 0, fontTexture_ = 0;
    Font font_;
    uint64_t fontRevision_ = 0;  // the atlas revision the texture holds
    std::vector<Item> opaque_, clear_;
    std::vector<ShadowItem> shadows_;
    std::vector<const Item*> seenOpaque_, seenClear_;  // the ones in the camera's view
    std::vector<EffectPiece> effects_;
    struct RockSeen {
        platform::Vec3 at;
        float seconds;
    };
    std::vector<RockSeen> rocks_;  // one rock per strike, however many soldiers it is aimed at
    double now_ = 0;               // game time of the frame, for the flames' flicker
    std::vector<Instance> instances_;
    std::string notice_;
    unsigned instanceVbo_ = 0;
    float sceneScale_ = 1;
    unsigned sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
    int sceneW_ = 0, sceneH_ = 0;
    bool sceneTargetFailed_ = false;  // then the scene is always drawn at full size
    std::vector<const platform::Camera*> cams_;
    UiBatch batch_{1280, 720, &font_};
};

}  // namespace render
