// The GL ES 3.0 renderer: the scene's shapes through every enabled camera (lit, with the
// figures' limbs posed from their clips and a soft shadow under each figure), then the UI
// draw list on top. Needs a current GL ES 3 context (desktop window now, WebGL2 later).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/media/shape.h"
#include "render/figure_effects.h"
#include "render/font.h"
#include "render/quality_governor.h"
#include "render/ui_batch.h"

namespace platform {
class Camera;
}

namespace render {

// A rectangle of window pixels (from the bottom left) that changed; gathered as points, then
// made whole pixels with Grow.
struct DamageRect {
    float fx0 = 1e30f, fy0 = 1e30f, fx1 = -1e30f, fy1 = -1e30f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void Add(float x, float y) {
        fx0 = x < fx0 ? x : fx0;
        fy0 = y < fy0 ? y : fy0;
        fx1 = x > fx1 ? x : fx1;
        fy1 = y > fy1 ? y : fy1;
    }
    // The points' extent, `pad` pixels wider on every side, clipped to a width x height target.
    void Grow(int pad, int width, int height);
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long Area() const { return Empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
    static DamageRect All(int width, int height);
};

class GlRenderer {
public:
    GlRenderer() = default;
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders, builds the meshes and bakes the font; false with `error` set.
    bool Init(const std::string& fontPath, std::string& error);
    // Whether GL rasterises on the CPU (known once Init has run).
    bool softwareGl() const { return softwareGl_; }
    // How a drawn frame is to be shown: not at all (the picture is the one last shown and the
    // framebuffer was left alone), by swapping the window's buffers, or (with a kept window
    // buffer) by showing only `shownRect()` of the window's buffer, without a swap.
    enum class Show { None, Swap, Part };
    // Draws one frame of `engine`'s scene into the window's framebuffer of this size.
    Show Draw(platform::Engine& engine, int width, int height);
    const DamageRect& shownRect() const { return shownRect_; }
    // The window's buffer keeps its contents from frame to frame because the backend shows
    // parts of it without swapping: the frame cache then keeps the picture there, with no
    // off-screen copy. A swap (a frame drawn whole) loses it again.
    void SetWindowKept(bool kept) { windowKept_ = kept; }
    // Keeps the finished picture (in the window's buffer when it is kept, else in an off-screen
    // frame copied to the window) and draws again only the part that changed since the last
    // frame (the desktop turns this on: a still menu costs a small part of a full frame). Off:
    // every frame is drawn whole.
    void SetFrameCache(bool on) { frameCache_ = on; }
    // The next Draw draws and shows the whole picture (the window was uncovered or lost its
    // contents, a screenshot is taken).
    void Invalidate() {
        cacheValid_ = false;
        forcePresent_ = true;
    }
    // The share of the window's area up to which a change is drawn into the kept frame; more
    // than this (a fight) is drawn straight into the window.
    static constexpr float kCachedShare = 0.4f;
    // A short message of the platform's own (e.g. "copied to the clipboard") shown over the
    // game near the bottom of the screen until cleared with an empty text.
    void SetNotice(std::string text) { notice_ = std::move(text); }
    // The share of the window's pixels per side the 3D view is drawn at (0.5 to 1), scaled up
    // to the window afterwards; the UI stays at the window's resolution. 1 draws directly.
    void SetSceneScale(float scale) { sceneScale_ = scale; }
    // How much detail the 3D view spends triangles on (chosen from the frames' times by the
    // backend, never by the game: nothing in a fight depends on it). Reduced: every modelled
    // part and every round shape short of a large one at its coarser mesh, and the parts'
    // shadows cast by their boxes.
    void SetQuality(Quality quality) { quality_ = quality; }
    Quality quality() const { return quality_; }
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
        int drawn = 0;  // the mesh drawn for the camera being prepared: `mesh` at its detail
        bool grass = false;   // the field's ground, drawn with the grass program (color: lit)
        bool casts = false;   // casts a shadow onto the field's ground
        bool effect = false;  // a piece of the fight's effects: drawn coarse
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
    struct Instance {
        float model[16];
        float normal[9];
        float color[4];
    };
    // Fill: the ground filling the whole picture, drawn first in place of a clear. Cut: opaque
    // shapes reaching below the top of a ground that is not drawn, their part below cut away.
    // Grass: the field's ground (the Fill too when the ground fills). Cast: shadows flattened
    // onto the ground, multiplied into what lies there. Sky: the picture's background where
    // nothing covers it.
    enum class DrawKind : uint8_t { Opaque, Shadow, Clear, Clouds, Fill, Cut, Grass, Cast, Sky };
    // One instanced draw of `count` instances from `first`.
    struct DrawCall {
        DrawKind kind;
        uint8_t mesh;
        uint32_t first, count;
        platform::Vec2 texOffset;  // the cloud cover's drift
    };
    // What one camera draws in a frame; the last frame's is kept to see what changed.
    struct CameraFrame {
        platform::Mat4 viewProj;
        platform::Vec3 eye;
        platform::Color background;
        // The ground is not drawn: the picture is cleared to its colour, and the Cut shapes
        // lose what lies below its top (the plane's normal and offset).
        bool groundClear = false;
        bool grassFill = false;  // the Fill is the field's grass
        platform::Color groundColor;
        float groundPlane[4] = {};
        std::vector<Instance> instances;
        std::vector<DrawCall> draws;
    };
    void PrepareCamera(const platform::Camera& cam, CameraFrame& frame);
    // Draws the picture of the frame's `camera`-th camera; true when any of its cloud cover
    // passed the depth test (it is asked only when `ask`).
    bool RenderCamera(const CameraFrame& frame, size_t camera, bool ask);
    // Every camera's picture, or the empty background without a camera. `drawn` (when given)
    // tells per camera whether its cloud cover showed anywhere in what was drawn.
    void DrawView(const std::vector<CameraFrame>& frames, std::vector<char>* drawn = nullptr);
    void BuildUiList(platform::Engine& engine, int width, int height);
    void RenderUi();
    // The font atlas and its mipmaps into the texture.
    void UploadAtlas();
    std::vector<uint8_t> mipScratch_[2];
    // The window pixels where this frame differs from the last; false when that is not known
    // (a new size, other cameras, other shapes, new glyphs, other UI): then all of it.
    bool Damage(int width, int height, DamageRect& damage) const;
    // The off-screen target of the scaled 3D view, (re)made at this size; false if GL refuses.
    bool SceneTarget(int width, int height);
    void DropSceneTarget();
    // The kept full-size picture of the frame cache, (re)made at this size; false if GL refuses.
    bool FrameTarget(int width, int height);
    void AddInstance(const Item& item, CameraFrame& frame);
    // A place in a camera's list of instanced draws, with a vertex array of its own pointed at
    // its mesh and at its room in the instance buffer. The rooms keep their places from frame
    // to frame while the draws stay alike (a room grows, and never shrinks, while its mesh
    // stays), so that most frames point no vertex array anew: a browser pays for every GL call,
    // and a fight's forty draws would otherwise point eight attributes each.
    struct DrawSlot {
        unsigned vao = 0;
        int mesh = -1;               // what the room holds and the array is pointed at
        uint32_t base = 0, room = 0;  // the room's first instance and how many it holds
        int pointedMesh = -1;        // the mesh the array's vertices and indices are
        int64_t pointedBase = -1;    // the first instance its instance attributes read
    };
    // The draws' rooms for `f`, and its instances laid out in them (`staged_`).
    void LayOutSlots(const CameraFrame& f, std::vector<DrawSlot>& slots);
    // One instanced draw of `count` instances in `slot`'s room, of its mesh (the instance
    // buffer bound as the array buffer).
    void DrawInstances(DrawSlot& slot, size_t count);
    std::vector<std::vector<DrawSlot>> slots_;  // per camera of the frame
    std::vector<Instance> staged_;

    // A 3D program and its uniforms (-1 where the program has none).
    struct Program3d {
        unsigned id = 0;
        int viewProj = -1, light = -1, texOffset = -1, clouds = -1, plane = -1, eye = -1, grass = -1, inverse = -1;
    };
    // Every program the renderer draws with; false with `error` set.
    bool LinkPrograms(std::string& error);
    bool Link3d(Program3d& p, bool local, const char* fragment, std::string& error, bool cut = false);
    // The program's uniforms looked up (after it linked).
    void Locate(Program3d& p);
    void Use(const Program3d& p, const CameraFrame& frame);
    // Whether the unit box under `model` may be seen by the camera being prepared.
    bool InView(const platform::Mat4& model) const;
    // The mesh `item` is drawn with by the camera being prepared: a round primitive that stands
    // only a few pixels across gets its low-detail mesh.
    int DrawnMesh(const Item& item, const platform::Mat4& proj) const;
    Program3d opaqueProgram_, shadowProgram_, cloudProgram_, cutProgram_, grassProgram_, skyProgram_, shadeProgram_;
    bool stencil_ = false;  // the window has a stencil: every shadow darkens a pixel once
    unsigned grassTexture_ = 0, skyVao_ = 0;
    std::vector<const Item*> casters_;  // the shapes of the camera being prepared that cast a shadow
    unsigned programUi_ = 0, programUiSolid_ = 0;
    unsigned cloudTexture_ = 0;
    int uFont_ = -1;
    float planes_[6][4] = {};  // the camera's frustum planes, normalised, inside positive
    platform::Mat4 viewProj_;  // the camera's being prepared
    // The six primitives, the ground quad of the shadows, the round primitives (sphere,
    // capsule, cylinder, cone) at low detail, the figures' modelled parts, the four round
    // primitives at the shadows' coarsest outline, the modelled parts' coarse meshes, then the
    // four round primitives' coarse ones.
    static constexpr int kMeshes = 11 + 2 * static_cast<int>(platform::PartMesh::Count) + 8;
    Mesh meshes_[kMeshes];
    int viewPixels_ = 720;  // the height of the window being drawn, in pixels
    unsigned uiVao_ = 0, uiVbo_ = 0, fontTexture_ = 0;
    Font font_;
    uint64_t fontRevision_ = 0;  // the atlas revision the texture holds
    std::vector<Item> opaque_, clear_;
    std::vector<Item> sorted_;  // the opaque shapes being put in mesh order
    std::vector<const Item*> cut_;  // the opaque shapes of the camera being prepared that reach below the ground
    std::vector<ShadowItem> shadows_;
    std::vector<EffectPiece> effects_;
    ArrowTrails trails_;  // the streaks behind flying arrows, from where they were drawn
    struct RockSeen {
        platform::Vec3 at;
        float seconds;
    };
    std::vector<RockSeen> rocks_;  // one rock per strike, however many soldiers it is aimed at
    double now_ = 0;               // game time of the frame, for the flames' flicker
    float shake_ = 0;              // how hard a landing rock shakes this frame's picture
    std::vector<CameraFrame> cameraFrames_[2];  // this frame's and the last one's
    int current_ = 0;
    std::vector<UiVertex> lastUi_;
    std::vector<UiRun> lastRuns_;
    int lastW_ = 0, lastH_ = 0;
    bool frameCache_ = false, cacheValid_ = false, forcePresent_ = false, windowKept_ = false;
    DamageRect shownRect_;
    unsigned frameFbo_ = 0, frameColor_ = 0, frameDepth_ = 0;
    int frameW_ = 0, frameH_ = 0;
    bool frameTargetFailed_ = false;
    // Per camera: its cloud cover is hidden everywhere in the kept picture (behind the stage's
    // backdrop, say), so its drift changes nothing there. Learnt from an occlusion query when
    // the kept picture is drawn whole, and kept only while every part drawn since hid it too.
    std::vector<char> cloudsHidden_;
    std::vector<char> cloudsDrawn_;
    unsigned cloudQuery_ = 0;
    std::string notice_;
    unsigned instanceVbo_ = 0;
    float sceneScale_ = 1;
    Quality quality_ = Quality::Full;
    unsigned sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
    int sceneW_ = 0, sceneH_ = 0;
    bool sceneTargetFailed_ = false;  // then the scene is always drawn at full size
    // A software rasteriser, which fills every pixel of a clear: a clear of what is drawn over
    // anyway is worth leaving out there. A GPU's clear costs next to nothing, and a tiled one's
    // tells it not to read the last picture back, so it is always done there. (The desktop
    // backend reads it too: there the 3D view keeps the window's resolution.)
    bool softwareGl_ = false;
    // The ground without its texture (software GL, or a browser, which does not say what
    // draws its WebGL): cleared to its colour where it fills the view, or filled plainly.
    bool cheapGround_ = false;
    std::vector<const platform::Camera*> cams_;
    UiBatch batch_{1280, 720, &font_};
};

}  // namespace render
