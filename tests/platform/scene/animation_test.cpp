// The named-clip player: what Play does to the clip that is on, how each wrap mode ends a
// pass, and the strike rhythm built on a Once clip played every frame.
#include <functional>

#include "../engine_fixture.h"
#include "platform/scene/animation.h"

namespace platform_test {
namespace {

using platform::Animation;
using platform::WrapMode;

class AnimationTest : public EngineTest {
protected:
    AnimationTest() {
        figure = Create("figure");
        anim = figure->AddComponent<Animation>();
        anim->AddClip({"walk", 1.0f, WrapMode::Loop});
        anim->AddClip({"strike", 0.5f, WrapMode::Once});
        anim->AddClip({"death", 2.0f, WrapMode::ClampForever});
    }
    GameObject* figure;
    Animation* anim;
};

TEST_F(AnimationTest, PlayingTheCurrentClipContinuesAndAnotherClipStartsFromZero) {
    EXPECT_FALSE(anim->Play("fly"));
    EXPECT_FALSE(anim->isPlaying());

    ASSERT_TRUE(anim->Play("walk"));
    anim->Advance(0.25f);
    anim->Play("walk");
    EXPECT_FLOAT_EQ(anim->NormalizedTime("walk"), 0.25f);

    anim->Play("death");
    EXPECT_FALSE(anim->IsPlaying("walk"));
    EXPECT_EQ(anim->NormalizedTime("walk"), 0);
    EXPECT_EQ(anim->NormalizedTime("death"), 0);
    anim->Advance(0.5f);
    EXPECT_FLOAT_EQ(anim->NormalizedTime("death"), 0.25f);  // elapsed over the 2 s length

    anim->Play("walk");  // walk was stopped: it starts again
    EXPECT_EQ(anim->NormalizedTime("walk"), 0);
}

// Playing and reading by a clip's place gives what playing and reading by its name gives, step
// for step, on twin players; a place that names no clip plays nothing and reads 0.
TEST_F(AnimationTest, AClipsPlaceStandsForItsName) {
    Animation* twin = Create("twin")->AddComponent<Animation>();
    twin->clips = anim->clips;
    twin->AddClip({"walk", 3.0f, WrapMode::Loop});  // a later clip of the same name is never the one
    const char* steps[] = {"walk", "walk", "strike", "strike", "strike", "fly", "death", "walk", "death"};
    const char* read[] = {"walk", "strike", "death", "fly"};
    for (const char* name : steps) {
        SCOPED_TRACE(name);
        EXPECT_EQ(twin->Play(twin->ClipIndex(name)), anim->Play(name));
        anim->Advance(0.3f);
        twin->Advance(0.3f);
        for (const char* r : read) EXPECT_EQ(twin->NormalizedTime(twin->ClipIndex(r)), anim->NormalizedTime(r)) << r;
    }
    EXPECT_EQ(twin->ClipIndex("fly"), -1);
    twin->Stop();
    for (int place : {-1, 4, 99}) {
        EXPECT_FALSE(twin->Play(place)) << place;
        EXPECT_FALSE(twin->isPlaying()) << place;
        EXPECT_EQ(twin->NormalizedTime(place), 0) << place;
    }
}

TEST_F(AnimationTest, EachWrapModeEndsAPassItsOwnWay) {
    struct Case {
        const char* clip;
        float advance;  // seconds, past the clip's length
        bool playing;
        float normalized;
    };
    for (const Case c : {Case{"strike", 0.6f, false, 0}, Case{"walk", 1.25f, true, 0.25f},
                         Case{"death", 3.0f, true, 1}}) {
        SCOPED_TRACE(c.clip);
        anim->Stop();
        anim->Play(c.clip);
        anim->Advance(c.advance * 0.5f);
        anim->Advance(c.advance * 0.5f);
        EXPECT_EQ(anim->IsPlaying(c.clip), c.playing);
        EXPECT_NEAR(anim->NormalizedTime(c.clip), c.normalized, 1e-5f);
    }
    // The Once clip that ran out starts a new pass when played again.
    anim->Play("strike");
    anim->Advance(0.1f);
    EXPECT_NEAR(anim->NormalizedTime("strike"), 0.2f, 1e-5f);
}

TEST_F(AnimationTest, EngineAdvancesByScaledTimeOnlyOnActiveObjects) {
    // However the figure comes to be hidden and shown: on its own as a small tree, by a
    // parent with a large tree, or by being moved under a hidden parent and back.
    GameObject* crowd = Create("crowd");
    for (int i = 0; i < 12; ++i) Create("member", crowd);
    GameObject* hidden = Create("hidden");
    hidden->SetActive(false);
    struct Case {
        const char* what;
        std::function<void(bool shown)> set;
    };
    const Case cases[] = {
        {"its own flag", [&](bool shown) { figure->SetActive(shown); }},
        {"a large parent's flag",
         [&](bool shown) {
             figure->SetParent(crowd);
             crowd->SetActive(shown);
         }},
        {"moved under a hidden parent", [&](bool shown) { figure->SetParent(shown ? nullptr : hidden); }},
    };
    engine.time().SetTimeScale(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        anim->Play("walk");
        anim->Stop();
        anim->Play("walk");
        Frames(30);  // 0.25 s of game time
        EXPECT_NEAR(anim->NormalizedTime("walk"), 0.25f, 1e-4f);

        c.set(false);
        Frames(30);
        EXPECT_NEAR(anim->NormalizedTime("walk"), 0.25f, 1e-4f);

        c.set(true);
        Frames(30);
        EXPECT_NEAR(anim->NormalizedTime("walk"), 0.5f, 1e-4f);
        figure->SetParent(nullptr);
    }
}

// The melee rhythm: fire once when the strike passes its middle, re-arm near its start.
class Striker : public platform::Cloneable<Striker> {
public:
    Animation* anim = nullptr;
    bool latched = false;
    int blows = 0;
    void Update() override {
        anim->Play("strike");
        float t = anim->NormalizedTime("strike");
        if (t > 0.5f && !latched) {
            latched = true;
            ++blows;
        } else if (t < 0.3f && latched) {
            latched = false;
        }
    }
};

TEST_F(AnimationTest, StrikePlayedEveryFrameLandsOneBlowPerClipLength) {
    struct Case {
        float timeScale;
        long frames;
        int blows;
    };
    // The 0.5 s strike is 30 frames at full speed and 60 at half; each blow falls past its
    // middle, so a run of 10 lengths plus a few frames holds exactly 10.
    for (const Case c : {Case{1, 305, 10}, Case{0.5f, 610, 10}, Case{2, 155, 10}}) {
        SCOPED_TRACE(c.timeScale);
        anim->Stop();
        engine.time().SetTimeScale(c.timeScale);
        auto* s = figure->AddComponent<Striker>();
        s->anim = anim;
        Frames(c.frames);
        EXPECT_EQ(s->blows, c.blows);
        scene().DestroyImmediate(s);
    }
}

}  // namespace
}  // namespace platform_test
