// Storm, clouds and panel fades.
#include <gtest/gtest.h>

#include "effects/lightning.h"
#include "effects/panel_fade.h"
#include "effects/scroll_uv_clouds.h"
#include "platform/scene/engine.h"
#include "backends/headless/headless.h"
#include "platform/media/shape.h"

namespace {

// Steps effect components frame by frame on a headless backend and reads what they leave behind:
// sounds played, texture offsets and group alphas. Each fixture test builds its own objects in the
// engine's scene, advances time through the backend, then checks the result. The random generator
// is seeded before each of them, so the storm draws the same values on every run.
class EffectsTest : public ::testing::Test {
protected:
    EffectsTest() : backend(engine) { engine.random().Seed(5); }
    platform::Engine engine;
    platform::HeadlessBackend backend;
};

TEST(ThunderDelay, LouderThunderFollowsSooner) {
    EXPECT_FLOAT_EQ(Lightning::ThunderDelay(0.2f), 5.2f);
    EXPECT_NEAR(Lightning::ThunderDelay(7.0f / 9.0f), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Lightning::ThunderDelay(1.0f), -2.0f);
}

TEST_F(EffectsTest, EveryFlashIsFollowedByOneThunderAtTheVolumeDrawn) {
    auto* sounds = static_cast<platform::NullAudioDevice*>(&engine.audio());
    platform::GameObject* storm = engine.scene().CreateGameObject("storm");
    auto* l = storm->AddComponent<Lightning>();
    // Pauses longer than the longest thunder delay, so that no two thunders are ever pending.
    l->offMin = 6;
    // The quietest thunder allowed below has volume 0.2 and so a delay of 5.2 seconds, which is
    // under the 6 second minimum pause.
    l->offMax = 8;
    platform::GameObject* bolt = engine.scene().CreateGameObject("bolt", storm);
    bolt->SetActive(false);
    l->LightningBolt = bolt;
    auto clip = std::make_shared<platform::AudioClip>();
    clip->name = "thunder";
    // All four sources get a clip, so whichever one the storm picks, the play is recorded.
    for (auto* r : {&l->ThunderAudioA, &l->ThunderAudioB, &l->ThunderAudioC, &l->ThunderAudioD}) {
        auto* src = engine.scene().CreateGameObject("thunder", storm)->AddComponent<platform::AudioSource>();
        src->clip = clip;
        *r = src;
    }
    int flashes = 0;
    bool wasOn = false;
    // Ten minutes at 60 frames a second.
    for (int f = 0; f < 60 * 600; ++f) {
        backend.Frame();
        // Counts only the change from off to on, so a bolt that stays lit for several frames is
        // one flash.
        if (bolt->activeSelf() && !wasOn) ++flashes;
        wasOn = bolt->activeSelf();
    }
    EXPECT_GE(flashes, 60) << "a flash every 6 to 8 seconds plus its length";
    // The last flash's thunder may still be pending.
    EXPECT_GE(static_cast<int>(sounds->played().size()), flashes - 1);
    EXPECT_LE(static_cast<int>(sounds->played().size()), flashes);
    for (auto& p : sounds->played()) {
        EXPECT_GE(p.volume, 0.2f);
        EXPECT_LE(p.volume, 1.0f);
    }
}

TEST_F(EffectsTest, CloudsFollowTheTotalTimeAndOneWithoutARendererSwitchesOff) {
    platform::GameObject* sky = engine.scene().CreateGameObject("clouds");
    auto* shape = sky->AddComponent<platform::Shape>();
    auto* clouds = sky->AddComponent<ScrollUV_Clouds>();
    auto* bare = engine.scene().CreateGameObject("bare")->AddComponent<ScrollUV_Clouds>();
    backend.Seconds(2);
    EXPECT_FALSE(bare->enabled);
    const float t = static_cast<float>(engine.time().time());
    // The tolerance is 0.03 seconds of drift, a little under two frames, so an offset computed
    // from the previous frame's time still passes.
    EXPECT_NEAR(shape->textureOffset.x, 0.25f * t, 0.25f * 0.03f);
    clouds->DoActivateTrigger();
    backend.Seconds(2);
    platform::Vec2 frozen = shape->textureOffset;
    // t still holds the time from before the switch-off, so this compares with the old position.
    EXPECT_NEAR(frozen.x, 0.25f * t, 0.25f * 0.03f) << "no drift while off";
    clouds->DoActivateTrigger();
    backend.Seconds(0.1);
    // At about 4.1 seconds the offset is near 1.03; had it resumed from where it stopped, it would
    // be near 0.53.
    EXPECT_NEAR(shape->textureOffset.x, 0.25f * static_cast<float>(engine.time().time()), 0.25f * 0.03f)
        << "back on, the clouds jump to where they would have drifted";
}

TEST_F(EffectsTest, PanelsFadeInAgainFromZeroEachTimeTheyAreShown) {
    platform::GameObject* gift = engine.scene().CreateGameObject("gift");
    auto* group = gift->AddComponent<platform::ui::CanvasGroup>();
    auto* fade = gift->AddComponent<GiftPanelCode>();
    platform::GameObject* rate = engine.scene().CreateGameObject("rate");
    auto* group2 = rate->AddComponent<platform::ui::CanvasGroup>();
    rate->AddComponent<PanelAlphaCode>();
    // Half speed tells the two panels apart: after 10 frames the per-frame one is at 10 * 0.05 =
    // 0.5, the one on game time at about 0.083.
    engine.time().SetTimeScale(0.5f);
    backend.Frames(10);  // start-up sets 0, then 0.05 per frame (gift) or game time (rate)
    EXPECT_NEAR(group->alpha, 0.5f, 1e-4f);
    EXPECT_NEAR(group2->alpha, 10 * 0.5f / 60, 1e-4f);
    backend.Frames(20);
    EXPECT_GT(group->alpha, 1.0f - 1e-4f);
    EXPECT_LE(group->alpha, 1.05f + 1e-4f) << "it stops once above 1";
    fade->SetAlpha(0);
    backend.Frames(4);
    EXPECT_NEAR(group->alpha, 0.2f, 1e-4f);
}

}  // namespace
