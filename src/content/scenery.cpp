// The world around the field, built from the shared primitives (the renderer draws each kind
// of primitive in one instanced call, so a hundred trees cost a handful of draws).
#include "content/scenery.h"

#include <cmath>
#include <cstdint>

#include "battle/canvas_ui.h"
#include "combat/game_types.h"
#include "platform/media/shape.h"

using platform::Color;
using platform::GameObject;
using platform::Primitive;
using platform::Quat;
using platform::Vec3;

namespace {

// A fixed sequence of numbers in [0, 1): the same world at every start, and not one draw
// taken from the engine's random source, which the fights own.
class Scatter {
public:
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    float Between(float a, float b) { return a + (b - a) * Next(); }

private:
    uint32_t state_ = 20240611u;
};

// The cloth colour of a race's camp: its soldiers' own.
Color CampColour(ERace race) {
    switch (race) {
        case ERace::WoodElf: return {0.2f, 0.55f, 0.25f, 1};
        case ERace::Barbarian: return {0.7f, 0.16f, 0.1f, 1};
        default: return {0.2f, 0.35f, 0.75f, 1};
    }
}

struct Builder {
    platform::Scene& scene;
    GameObject* root;
    Scatter rnd;

    // A shape of `parent` at `at` in its axes (one object carries all the shapes of a tree or a
    // tent: the renderer walks objects every frame, and fewer of them cost less); without a
    // parent, a shape of the scenery's own root. The shape, for a dye.
    platform::Shape* Part(GameObject* parent, const char* /*name*/, Primitive p, Vec3 at, Vec3 size, Color c,
                          bool shadow = true) {
        auto* s = (parent ? parent : root)->AddComponent<platform::Shape>(p, size, c);
        s->offset = at;
        s->castShadow = shadow;
        return s;
    }
    GameObject* Group(const char* name, Vec3 at, float yaw = 0) {
        GameObject* g = scene.CreateGameObject(name, root);
        g->transform().SetLocalPosition(at);
        g->transform().SetLocalRotation(Quat::AngleAxis(yaw, Vec3::Up()));
        return g;
    }

    // A pine (two stacked cones) or a leafy tree (a ball of leaves), a little varied in size
    // and hue.
    void Tree(Vec3 at) {
        const float k = rnd.Between(0.8f, 1.35f), hue = rnd.Between(-0.04f, 0.04f);
        GameObject* t = Group("tree", at, rnd.Between(0, 360));
        Part(t, "trunk", Primitive::Cylinder, {0, 0.8f * k, 0}, {0.35f * k, 1.6f * k, 0.35f * k},
             {0.4f, 0.27f, 0.16f, 1});
        if (rnd.Next() < 0.55f) {
            const Color pine{0.14f + hue, 0.34f + hue, 0.2f, 1};
            Part(t, "needles", Primitive::Cone, {0, 2.3f * k, 0}, {2.4f * k, 2.6f * k, 2.4f * k}, pine);
            Part(t, "top", Primitive::Cone, {0, 3.6f * k, 0}, {1.6f * k, 2.0f * k, 1.6f * k},
                 {pine.r + 0.03f, pine.g + 0.05f, pine.b + 0.02f, 1});
        } else {
            Part(t, "leaves", Primitive::Sphere, {0, 2.6f * k, 0}, {2.6f * k, 2.3f * k, 2.6f * k},
                 {0.3f + hue, 0.5f + hue, 0.18f, 1});
        }
    }
    void Rock(Vec3 at, float size) {
        const float grey = rnd.Between(0.48f, 0.6f);
        GameObject* r = Group("rock", at, rnd.Between(0, 360));
        Part(r, "stone", Primitive::Sphere, {0, 0.2f * size, 0},
             {size * rnd.Between(1.0f, 1.5f), size * rnd.Between(0.55f, 0.8f), size}, {grey, grey * 0.98f, grey * 0.92f, 1});
    }
    void Bush(Vec3 at) {
        const float k = rnd.Between(0.5f, 0.9f);
        Part(nullptr, "bush", Primitive::Sphere, at + Vec3{0, 0.3f * k, 0}, {1.4f * k, 0.9f * k, 1.2f * k},
             {0.22f, 0.42f, 0.16f, 1});
    }
    // A run of fence along x from `at`, `posts` posts 2 m apart.
    void Fence(Vec3 at, int posts, float yaw) {
        GameObject* f = Group("fence", at, yaw);
        const Color wood{0.5f, 0.36f, 0.22f, 1};
        for (int i = 0; i < posts; ++i)
            Part(f, "post", Primitive::Box, {2.0f * i, 0.5f, 0}, {0.16f, 1.0f, 0.16f}, wood);
        const float length = 2.0f * (posts - 1);
        Part(f, "rail", Primitive::Box, {length * 0.5f, 0.75f, 0}, {length, 0.1f, 0.06f}, wood);
        Part(f, "rail", Primitive::Box, {length * 0.5f, 0.4f, 0}, {length, 0.1f, 0.06f}, wood);
    }
    // A tent with its cloth kept in `cloth` for the camp's dye.
    void Tent(Vec3 at, float yaw, std::vector<platform::Ref<GameObject>>& cloth) {
        GameObject* t = Group("tent", at, yaw);
        Part(t, "canvas", Primitive::Cone, {0, 1.3f, 0}, {3.2f, 2.6f, 3.2f}, {1, 1, 1, 1});  // first: the dyed cloth
        cloth.emplace_back(t);
        Part(t, "door", Primitive::Box, {0, 0.5f, -1.25f}, {0.7f, 1.0f, 0.5f}, {0.25f, 0.2f, 0.16f, 1}, false);
        Part(t, "pole", Primitive::Cylinder, {0, 2.9f, 0}, {0.08f, 0.8f, 0.08f}, {0.45f, 0.32f, 0.2f, 1});
    }
    // A banner on a tall pole, its flag kept in `cloth`.
    void Banner(Vec3 at, float yaw, std::vector<platform::Ref<GameObject>>& cloth) {
        GameObject* b = Group("banner", at, yaw);
        Part(b, "flag", Primitive::Box, {0.0f, 3.1f, 0.55f}, {0.06f, 1.4f, 1.0f}, {1, 1, 1, 1});  // first: the dyed cloth
        cloth.emplace_back(b);
        Part(b, "pole", Primitive::Cylinder, {0, 2.0f, 0}, {0.12f, 4.0f, 0.12f}, {0.45f, 0.32f, 0.2f, 1});
        Part(b, "knob", Primitive::Sphere, {0, 4.05f, 0}, {0.22f, 0.22f, 0.22f}, {0.85f, 0.7f, 0.25f, 1});
        Part(b, "tail", Primitive::Box, {0.0f, 2.2f, 0.5f}, {0.05f, 0.4f, 0.8f}, {0.85f, 0.7f, 0.25f, 1});
    }
};

bool NearField(float x, float z) { return std::fabs(x) < 13 && std::fabs(z) < 9; }
// The grid's cells (the tufts would poke through them).
bool OnGrid(float x, float z) { return std::fabs(x) < 8 && std::fabs(z) < 3.8f; }
// The upright fight's camera looks across the field from the near side: nothing tall between.
bool BeforeCamera(float x, float z) { return std::fabs(x) < 20 && z < -8 && z > -32; }
// The menu's stage and the line from its camera to the pedestal stay clear.
bool NearStage(float x, float z) { return std::fabs(x) < 7 && z > -52 && z < -36; }

}  // namespace

GameObject* BuildScenery(platform::Scene& scene, CanvasUI& canvas) {
    GameObject* root = scene.CreateGameObject("scenery");
    Builder b{scene, root, {}};
    auto* camps = root->AddComponent<CampColours>();
    camps->canvasUI = &canvas;

    // The grass's own colours, flat shapes just above the ground (the software rasteriser
    // clears the picture to the ground's colour and pays only for what lies on it): lush and
    // worn patches, drier rough ground beyond the field's rim, and tufts.
    for (int i = 0; i < 36; ++i) {
        const float x = b.rnd.Between(-24, 24), z = b.rnd.Between(-12, 22), r = b.rnd.Between(0.8f, 2.4f);
        const float pick = b.rnd.Next();
        const Color c = pick < 0.45f ? Color{0.32f, 0.5f, 0.21f, 1}
                        : pick < 0.8f ? Color{0.39f, 0.54f, 0.24f, 1}
                                      : Color{0.43f, 0.52f, 0.26f, 1};
        b.Part(nullptr, "patch", Primitive::Cylinder, {x, 0.005f + 0.0005f * (i % 4), z},
               {r * b.rnd.Between(1.0f, 1.8f), 0.004f, r}, c, false);
    }
    for (int i = 0; i < 16; ++i) {
        const float angle = b.rnd.Between(0, 6.2832f), reach = b.rnd.Between(17, 40), r = b.rnd.Between(5, 11);
        const float x = std::cos(angle) * reach * 1.3f, z = std::sin(angle) * reach;
        if (NearStage(x, z)) continue;
        b.Part(nullptr, "rough", Primitive::Cylinder, {x, 0.004f, z}, {r * 1.4f, 0.004f, r},
               {0.45f, 0.48f, 0.25f, 1}, false);
    }
    for (int i = 0; i < 120; ++i) {
        const float x = b.rnd.Between(-24, 24), z = b.rnd.Between(-12, 22);
        const float h = b.rnd.Between(0.12f, 0.24f);
        if (OnGrid(x, z)) continue;
        b.Part(nullptr, "tuft", Primitive::Cone, {x, h * 0.5f, z}, {h * 0.9f, h, h * 0.9f},
               {0.27f, 0.45f + b.rnd.Between(-0.04f, 0.04f), 0.17f, 1}, false);
    }

    // Woods: thick beyond the far side and along both ends of the field, thinning out toward
    // the near side, so that every camera sees a wood edge behind the armies.
    for (int i = 0; i < 150; ++i) {
        const float x = b.rnd.Between(-70, 70), z = b.rnd.Between(-60, 70);
        const float edge = std::fmax(std::fabs(x) - 15, z - 11);  // beyond the field's ends or far side
        if (NearField(x, z) || NearStage(x, z) || BeforeCamera(x, z) || (edge < 0 && b.rnd.Next() < 0.85f)) continue;
        b.Tree({x, 0, z});
    }
    for (int i = 0; i < 40; ++i) {
        const float x = b.rnd.Between(-40, 40), z = b.rnd.Between(-30, 40);
        if (NearField(x, z) || NearStage(x, z)) continue;
        if (i % 3 == 0)
            b.Rock({x, 0, z}, b.rnd.Between(0.6f, 1.6f));
        else
            b.Bush({x, 0, z});
    }
    // A few stones at the field's rim, where the grass turns rough.
    const Vec3 rim[] = {{14, 0, -6}, {-15, 0, 4}, {11, 0, 10}, {-12, 0, -9}, {16, 0, 7}, {-17, 0, -3}};
    for (const Vec3& at : rim) b.Rock(at, b.rnd.Between(0.5f, 1.0f));

    // The two camps at the field's ends, fenced toward the field, their banners at its corners.
    b.Fence({13, 0, -7}, 8, -90);
    b.Fence({-13, 0, -7}, 8, -90);
    const Vec3 playerTents[] = {{19, 0, -4}, {21, 0, 2}, {18, 0, 8}};
    const Vec3 opponentTents[] = {{-19, 0, -4}, {-21, 0, 2}, {-18, 0, 8}};
    for (const Vec3& at : playerTents) b.Tent(at, b.rnd.Between(0, 360), camps->playerCloth);
    for (const Vec3& at : opponentTents) b.Tent(at, b.rnd.Between(0, 360), camps->opponentCloth);
    b.Banner({11.5f, 0, 6.5f}, 0, camps->playerCloth);
    b.Banner({11.5f, 0, -6.5f}, 0, camps->playerCloth);
    b.Banner({-11.5f, 0, 6.5f}, 180, camps->opponentCloth);
    b.Banner({-11.5f, 0, -6.5f}, 180, camps->opponentCloth);

    // The menu's stage stands in a clearing of its own: banners either side of the pedestal,
    // a tent and trees behind it.
    b.Banner({-4.6f, 0, -39.5f}, 180, camps->playerCloth);
    b.Banner({4.6f, 0, -39.5f}, 0, camps->playerCloth);
    b.Tent({-5.5f, 0, -38}, 30, camps->playerCloth);
    b.Tent({6, 0, -37}, -20, camps->opponentCloth);
    const Vec3 stageTrees[] = {{-9, 0, -40}, {9.5f, 0, -41}, {-2, 0, -33}, {3, 0, -31}, {-12, 0, -34}, {13, 0, -35}};
    for (const Vec3& at : stageTrees) b.Tree(at);

    // Hills on the horizon: broad low mounds far off, their colour fading into the haze.
    for (int i = 0; i < 18; ++i) {
        const float angle = i * 20.0f + b.rnd.Between(-6, 6), distance = b.rnd.Between(120, 170);
        const float rad = angle * 3.14159265f / 180.0f;
        const float wide = b.rnd.Between(60, 95), high = b.rnd.Between(18, 34);
        const float shade = b.rnd.Between(-0.04f, 0.04f);
        b.Part(nullptr, "hill", Primitive::Sphere, {std::cos(rad) * distance, -high * 0.2f, std::sin(rad) * distance},
               {wide, high, wide * 0.7f}, {0.3f + shade, 0.45f + shade, 0.28f, 1}, false);
    }
    // The storm's clouds, dark and low over the bolt far behind the opponent's side.
    const Vec3 storm{-30, 24, 35};
    for (int i = 0; i < 7; ++i) {
        const float g = b.rnd.Between(0.36f, 0.46f);
        b.Part(nullptr, "stormCloud", Primitive::Sphere,
               storm + Vec3{b.rnd.Between(-10, 10), b.rnd.Between(-1.5f, 2.5f), b.rnd.Between(-6, 6)},
               {b.rnd.Between(10, 16), b.rnd.Between(4, 6), b.rnd.Between(7, 11)}, {g, g, g * 1.08f, 1}, false);
    }
    camps->LateUpdate();
    return root;
}

void CampColours::LateUpdate() {
    if (!canvasUI) return;
    const ERace player = canvasUI->Race(), opponent = canvasUI->OtherRace();
    const int shown = static_cast<int>(player) * 3 + static_cast<int>(opponent);
    if (shown == shown_) return;
    shown_ = shown;
    auto dye = [](std::vector<platform::Ref<GameObject>>& cloth, Color c) {
        for (auto& g : cloth)
            if (g)
                if (auto* s = g->GetComponent<platform::Shape>()) s->color = c;
    };
    dye(playerCloth, CampColour(player));
    dye(opponentCloth, CampColour(opponent));
}
