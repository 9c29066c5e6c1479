// The fight's effects on a figure: who gets flames, smoke, ice and sparks, how the flames move,
// the frozen and hit tints, dust and glow from what a figure does, and the falling rock's path
// and the shake it gives the view.
#include "render/figure_effects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::Color;
using platform::FigureLook;
using platform::Vec3;
using render::EffectPiece;

// Checks the pieces that the effect functions append to a list, each with a primitive, a colour
// and a model matrix. The tests tell flames, ice, sparks and smoke apart by shape and colour, and
// find where a piece stands by sending local points through its matrix. Figure effects, tints and
// the rock depend only on the arguments given, so any moment can be asked for directly. Arrow
// trails keep state between frames and need Begin, then Note for each arrow drawn, then Emit, with
// time moving on.
FigureLook Looking(bool burning, bool frozen, float sinceHit) {
    FigureLook l;
    l.burning = burning;
    l.frozen = frozen;
    l.secondsSinceHit = sinceHit;
    return l;
}

// Flames and ice are both cones, so colour decides: red above 0.9 with little blue is fire, blue
// above 0.9 with less red is ice. The ranges do not overlap, so no piece counts as both.
bool Flame(const EffectPiece& p) { return p.primitive == platform::Primitive::Cone && p.color.r > 0.9f && p.color.b < 0.5f; }
bool Ice(const EffectPiece& p) { return p.primitive == platform::Primitive::Cone && p.color.b > 0.9f && p.color.r < 0.8f; }
bool Spark(const EffectPiece& p) { return p.primitive == platform::Primitive::Box && p.color.r > 0.95f; }
// Red and blue nearly equal and below a half means a dark grey.
bool Smoke(const EffectPiece& p) {
    return p.primitive == platform::Primitive::Sphere && std::fabs(p.color.r - p.color.b) < 0.01f && p.color.r < 0.5f;
}

TEST(FigureEffectsTest, EachStateShowsItsOwnEffectsAndFlamesStandOnTheFeet) {
    // The states add up: a figure burning, frozen and just hit shows all three effects. A time of
    // -1 stands for no blow, and at exactly kHitSparkSeconds the sparks are already gone.
    const struct {
        FigureLook look;
        bool flames, ice, sparks;
    } cases[] = {
        {Looking(true, false, -1), true, false, false},   {Looking(true, true, 0.05f), true, true, true},
        {Looking(false, false, -1), false, false, false}, {Looking(false, true, -1), false, true, false},
        {Looking(false, false, 0.01f), false, false, true}, {Looking(false, false, render::kHitSparkSeconds), false, false, false},
    };
    const Vec3 feet{3, 0.5f, -7};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "burning " << c.look.burning << " frozen " << c.look.frozen << " hit "
                                        << c.look.secondsSinceHit);
        std::vector<EffectPiece> out;
        render::FigureEffects(c.look, feet, {1.2f, 1.2f, 1.2f}, 4.25, out);
        int flames = 0, ice = 0, sparks = 0, smoke = 0;
        for (const EffectPiece& p : out) {
            flames += Flame(p), ice += Ice(p), sparks += Spark(p), smoke += Smoke(p);
            if (!Flame(p)) continue;
            // The cone's base (local y -0.5) is on the ground near the feet, its tip above them.
            const Vec3 base = p.model.MultiplyPoint({0, -0.5f, 0}), tip = p.model.MultiplyPoint({0, 0.5f, 0});
            EXPECT_NEAR(base.y, feet.y, 0.05f);
            // Only the distance along the ground counts here; the height was checked just above.
            EXPECT_LT(std::hypot(base.x - feet.x, base.z - feet.z), 0.6f);
            EXPECT_GT(tip.y - feet.y, 0.5f) << "a flame at least half a metre tall";
        }
        EXPECT_EQ(flames > 0, c.flames);
        EXPECT_EQ(smoke > 0, c.flames) << "smoke rises from every fire, and only there";
        EXPECT_EQ(ice > 0, c.ice);
        EXPECT_EQ(sparks > 0, c.sparks);
    }
}

TEST(FigureEffectsTest, RunningHorsesRaiseDustAndHealersGlow) {
    using platform::Motion;
    const struct {
        Motion motion;
        bool mounted;
        // Exact counts: three puffs for a walking mount, six pieces for a healer, and none for the
        // same walk on foot or for a mount that stands or strikes.
        size_t pieces;
    } cases[] = {
        {Motion::Walk, true, 3}, {Motion::Walk, false, 0}, {Motion::Idle, true, 0},
        {Motion::Strike, true, 0}, {Motion::Heal, false, 6},
    };
    for (const auto& c : cases) {
        std::vector<EffectPiece> out;
        render::MotionEffects(c.motion, 0.3f, c.mounted, {1, 0, 2}, {1, 1, 1}, 2.0, out);
        EXPECT_EQ(out.size(), c.pieces) << "motion " << static_cast<int>(c.motion) << " mounted " << c.mounted;
        // Measured from a point one unit above the feet, so the pieces may lie around the body but
        // not far from it.
        for (const EffectPiece& p : out) EXPECT_LT(Distance(p.model.MultiplyPoint({0, 0, 0}), {1, 1, 2}), 2.5f);
    }
}

TEST(FigureEffectsTest, FlamesFlickerAndNeighboursDoNotFlickerTogether) {
    // The highest top point among all the pieces, smoke as well as flames, at one place and
    // moment.
    auto tallest = [](Vec3 feet, double time) {
        std::vector<EffectPiece> out;
        render::FigureEffects(Looking(true, false, -1), feet, {1, 1, 1}, time, out);
        float top = 0;
        for (const EffectPiece& p : out) top = std::max(top, p.model.MultiplyPoint({0, 0.5f, 0}).y);
        return top;
    };
    float low = 1e9f, high = 0;
    // Thirty samples a thirtieth of a second apart; the lowest and highest start at extremes so
    // that the first sample replaces both.
    for (int frame = 0; frame < 30; ++frame) {
        const float h = tallest({0, 0, 0}, frame / 30.0);
        low = std::min(low, h);
        high = std::max(high, h);
    }
    EXPECT_GT(high - low, 0.15f) << "the flames' height changes over half a second";
    // Two fires 1.5 units apart at the same moment differ in height, so the flicker must depend on
    // position as well as time.
    EXPECT_GT(std::fabs(tallest({0, 0, 0}, 1.0) - tallest({1.5f, 0, 0}, 1.0)), 0.01f);
}

TEST(FigureEffectsTest, FrozenLooksIcyAndABlowFlashesBriefly) {
    const Color red{0.7f, 0.15f, 0.1f, 1};
    const Color frozen = render::FigureTint(Looking(false, true, -1), red);
    EXPECT_GT(frozen.b, 0.6f);
    EXPECT_GT(frozen.b, frozen.r) << "blue over the red cloth";
    const Color struck = render::FigureTint(Looking(false, false, 0), red);
    // The cloth's own green and blue add up to only 0.25, so passing 1.2 takes a strong push
    // towards white.
    EXPECT_GT(struck.g + struck.b, 1.2f) << "a light flash at the blow";
    // Halfway through the flash the green lies between the cloth's and the full flash, so the tint
    // fades instead of switching off.
    const float fading = render::FigureTint(Looking(false, false, render::kHitFlashSeconds * 0.5f), red).g;
    EXPECT_GT(fading, red.g);
    EXPECT_LT(fading, struck.g);
    // No blow, the exact end of the flash and long after it must all give back the cloth colour
    // unchanged. The figure burns throughout, which shows that fire adds no tint.
    for (float since : {-1.0f, render::kHitFlashSeconds, 3.0f}) {
        const Color c = render::FigureTint(Looking(true, false, since), red);
        EXPECT_EQ(c, red) << "no tint " << since << " s after a blow, burning or not";
    }
}

TEST(FigureEffectsTest, TheRockFallsLandsAtEachImpactAndThenGoes) {
    const Vec3 at{2, 0.2f, 5};
    // Gives the height of the lowest grey sphere's centre over the strike point and, when asked,
    // counts the dust cylinders afresh for each call.
    auto rock = [&](float s, int* dust = nullptr) {
        std::vector<EffectPiece> out;
        render::RockStrike(at, s, out);
        if (dust) *dust = 0;
        float lowest = 1e9f;
        for (const EffectPiece& p : out) {
            if (p.primitive == platform::Primitive::Sphere && p.color.r < 0.5f)  // the grey rock, not its dust
                lowest = std::min(lowest, p.model.MultiplyPoint({0, 0, 0}).y - at.y);
            else if (dust && p.primitive == platform::Primitive::Cylinder)
                ++*dust;
        }
        // With no pieces at all the answer is -1. A visible rock's centre stays above the ground,
        // so a negative height can only mean that there is no rock.
        return out.empty() ? -1.0f : lowest;  // the rock's centre above the ground
    };
    EXPECT_GT(rock(0), 10) << "starts high in the sky";
    EXPECT_GT(rock(0.25f), rock(0.4f)) << "falling";
    int dust = 0;
    // The two impacts come 0.5 and 2.5 seconds into the strike; halfway between, at 1.5, the rock
    // must be in the air again with its dust gone.
    for (float landing : {0.5f, 2.5f}) {
        const float resting = rock(landing, &dust);
        EXPECT_GT(resting, 0.3f) << "not sunk into the ground";
        EXPECT_LT(resting, 1.0f) << "on the ground at the impact " << landing;
        EXPECT_EQ(dust, 1);
        EXPECT_LT(rock(landing + 0.1f, &dust), 1.5f);
        EXPECT_EQ(dust, 1) << "dust still spreading";
    }
    EXPECT_GT(rock(1.5f, &dust), 2) << "bounced up between the impacts";
    EXPECT_EQ(dust, 0);
    EXPECT_LT(rock(5), 0) << "gone after the strike";
    EXPECT_LT(rock(-0.1f), 0);
    // The view shakes hardest as the rock lands, less at its second landing, and is still
    // between them and after.
    EXPECT_EQ(render::RockShake(0.3f), 0);
    // 0.7 is a fifth of a second after the first landing, so the shake dies down gradually and has
    // ended by 1.5. The second one has ended by 3.2.
    EXPECT_GT(render::RockShake(0.5f), render::RockShake(0.7f));
    EXPECT_GT(render::RockShake(0.7f), 0);
    EXPECT_EQ(render::RockShake(1.5f), 0);
    EXPECT_GT(render::RockShake(2.5f), 0);
    EXPECT_LT(render::RockShake(2.5f), render::RockShake(0.5f));
    EXPECT_EQ(render::RockShake(3.2f), 0);
}

}  // namespace

namespace {

// An arrow flying along x at 9 units a second, 2 above the ground, drawn at 60 frames a second
// from t = 10 s for `frames` frames; the streaks of the last frame.
std::vector<EffectPiece> Fly(render::ArrowTrails& trails, const void* key, int frames, Vec3 eye = {0, 20, -20}) {
    std::vector<EffectPiece> out;
    for (int f = 0; f < frames; ++f) {
        const double t = 10 + f / 60.0;
        // Begin opens the frame with its time, Note reports where the arrow is, and Emit turns the
        // positions gathered so far into streaks.
        trails.Begin(t);
        // Nine units a second at 60 frames a second is 0.15 units per frame.
        trails.Note(key, {static_cast<float>(9 * (t - 10)), 2, 0});
        out.clear();
        trails.Emit(eye, out);
    }
    return out;
}

}  // namespace

TEST(ArrowTrailsTest, AStreakFollowsAFlyingArrowFadingBehindIt) {
    render::ArrowTrails trails;
    // Its value is never used; only its address serves as the key that tells one arrow from
    // another.
    int arrow = 0;
    const std::vector<EffectPiece> out = Fly(trails, &arrow, 30);
    // The last of the 30 frames is number 29, so the arrow ends at 9 * 29 / 60 = 4.35.
    const float head = 9 * 29 / 60.0f;
    ASSERT_GE(out.size(), 2u);
    EXPECT_LE(out.size(), static_cast<size_t>(render::ArrowTrails::kSamples)) << "a few quads per arrow";
    // Starting at the head with full alpha and width puts the first piece under the same checks as
    // the rest. The pieces must come in order from the arrow backwards.
    float behind = head, alpha = 1, width = 1;
    for (const EffectPiece& p : out) {
        EXPECT_EQ(p.primitive, platform::Primitive::Quad);
        const Vec3 mid = p.model.MultiplyPoint({0, 0, 0});
        EXPECT_LT(mid.x, behind) << "each stretch further back than the last";
        EXPECT_GT(mid.x, head - 9 * render::ArrowTrails::kLifeSeconds - 0.2f) << "short: a fraction of a second";
        EXPECT_NEAR(mid.y, 2, 0.01f);
        // The length of the matrix's second column is how far the quad reaches along its local y,
        // across the streak.
        const float w = Vec3{p.model.At(0, 1), p.model.At(1, 1), p.model.At(2, 1)}.Length();
        EXPECT_GT(p.color.a, 0.0f);
        EXPECT_LT(p.color.a, 0.99f) << "see-through";
        EXPECT_LE(p.color.a, alpha) << "fainter further back";
        EXPECT_LE(w, width) << "narrower further back";
        behind = mid.x, alpha = p.color.a, width = w;
    }
}

TEST(ArrowTrailsTest, ShotsFiredAgainLandedOrGoneLeaveNoStreak) {
    render::ArrowTrails trails;
    int a = 0, b = 0;
    Fly(trails, &a, 20);
    // The same arrow drawn back at the bow, 20 units away, in the next frame: no streak across.
    std::vector<EffectPiece> out;
    // One frame after the last, in which the arrow stood at 9 * 19 / 60 = 2.85. A jump to -20 is
    // far more than the 0.15 of a normal frame, so the trail must start over.
    trails.Begin(10 + 20 / 60.0);
    trails.Note(&a, {-20, 2, 0});
    trails.Emit({0, 20, -20}, out);
    EXPECT_TRUE(out.empty());
    // An arrow lying still on the ground: its streak is gone within the trail's life.
    out = Fly(trails, &b, 1);
    // Half a second of frames with the arrow in one spot, long enough for the samples of its
    // flight to run out.
    for (int f = 1; f <= 30; ++f) {
        trails.Begin(10 + f / 60.0);
        trails.Note(&b, {0, 0, 0});
        out.clear();
        trails.Emit({0, 20, -20}, out);
    }
    EXPECT_TRUE(out.empty());
    // Arrows no longer drawn are forgotten, and no more than the cap are ever kept.
    trails.Begin(11);
    // A frame without any Note: each arrow not reported since Begin is dropped.
    trails.Emit({0, 20, -20}, out);
    EXPECT_EQ(trails.size(), 0u);
    // Every element has its own address and so counts as a separate arrow, 40 more than the cap.
    std::vector<int> many(render::ArrowTrails::kMaxArrows + 40);
    trails.Begin(12);
    for (int& k : many) trails.Note(&k, {0, 2, 0});
    EXPECT_EQ(trails.size(), render::ArrowTrails::kMaxArrows);
}

TEST(ArrowTrailsTest, StreaksNearTheGroundStayAboveIt) {
    render::ArrowTrails trails;
    int arrow = 0;
    std::vector<EffectPiece> out;
    for (int f = 0; f < 12; ++f) {
        trails.Begin(10 + f / 60.0);
        // The height falls from 0.4 by 0.05 a frame, reaches the ground at frame 8 and ends at
        // -0.15, so the last positions noted lie below it.
        trails.Note(&arrow, {0.15f * f, 0.4f - 0.05f * f, 0});  // sinking into the ground
        out.clear();
        trails.Emit({0, 20, -20}, out);
    }
    ASSERT_FALSE(out.empty());
    // Looks at all four corners, because a quad whose centre is above the ground can still dip an
    // edge into it.
    for (const EffectPiece& p : out)
        for (float u : {-0.5f, 0.5f})
            for (float v : {-0.5f, 0.5f}) EXPECT_GT(p.model.MultiplyPoint({u, v, 0}).y, 0.05f);
}
