// Sound requests reaching the audio device, and input events reaching the frame after they
// were queued.
#include <memory>

#include "../engine_fixture.h"
#include "platform/media/audio.h"
#include "platform/core/input.h"

namespace platform_test {
namespace {

using platform::AudioSource;
using platform::Input;
using platform::KeyCode;
using platform::PointerPhase;

// Follows sound on its way out and input on its way in. A played source leaves an entry with clip
// name, volume and position in the headless device, which the test reads back. Input events wait
// in a queue until BeginFrame hands them to the frame it opens, and the next BeginFrame drops
// them.
class AudioTest : public EngineTest {
protected:
    // The cast is unchecked, so it holds only while the headless engine's device is a
    // NullAudioDevice.
    platform::NullAudioDevice& device() { return static_cast<platform::NullAudioDevice&>(engine.audio()); }
};

TEST_F(AudioTest, SourcePlaysItsClipFromItsWorldPosition) {
    // The parent at x = 10 and the child's offset (0, 1, 2) add up to (10, 1, 2), so a recorded
    // local position would fail the check.
    GameObject* rank = Create("rank", nullptr, {10, 0, 0});
    AudioSource* source = Create("soldier", rank, {0, 1, 2})->AddComponent<AudioSource>();

    source->Play();  // no clip yet
    EXPECT_TRUE(device().played().empty());

    auto clip = std::make_shared<platform::AudioClip>();
    clip->name = "sword";
    source->clip = clip;
    source->volume = 0.5f;
    source->Play();
    ASSERT_EQ(device().played().size(), 1u);
    EXPECT_EQ(device().played()[0].clip, "sword");
    EXPECT_EQ(device().played()[0].volume, 0.5f);
    EXPECT_TRUE(Near(device().played()[0].position, {10, 1, 2}));
}

TEST(InputTest, QueuedEventsBelongToTheNextFrameOnly) {
    Input input;
    input.QueueKeyDown(KeyCode::Space);
    input.QueuePointer({PointerPhase::Down, {10, 20}});
    input.QueuePointer({PointerPhase::Drag, {30, 40}});
    EXPECT_FALSE(input.GetKeyDown(KeyCode::Space));

    input.BeginFrame();
    EXPECT_TRUE(input.GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(input.GetKeyDown(KeyCode::Escape));
    ASSERT_EQ(input.pointerEvents().size(), 2u);
    EXPECT_EQ(input.pointerEvents()[0].phase, PointerPhase::Down);
    // The position follows the last event of the frame, the drag to (30, 40), not the press at
    // (10, 20).
    EXPECT_EQ(input.pointerPosition(), (platform::Vec2{30, 40}));

    input.BeginFrame();
    EXPECT_FALSE(input.GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(input.pointerEvents().empty());
    EXPECT_EQ(input.pointerPosition(), (platform::Vec2{30, 40}));  // the pointer stays where it was
    input.BeginFrame();
    EXPECT_FALSE(input.GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(input.pointerEvents().empty());
}

}  // namespace
}  // namespace platform_test
