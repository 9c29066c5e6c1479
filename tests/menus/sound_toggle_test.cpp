// The main menu's sound switch: what it shows, that a launch keeps the choice, that the storm
// falls silent while it is off, and that the saved game's files never change for it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../battle/battle_fixture.h"
#include "platform/media/audio.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = platform::ui;

class SoundToggleTest : public BattleFixture {
protected:
    ui::Button* Toggle() {
        std::vector<ui::Button*> all;
        engine().scene().FindObjectsOfType(all, true);
        for (ui::Button* b : all)
            if (b->gameObject()->name == "btSound") return b;
        return nullptr;
    }
    std::string Caption() { return Toggle()->gameObject()->FindChild("label")->GetComponent<ui::Text>()->text; }
    // Sounds heard in `seconds` on the menu. The storm's first flash comes within a minute and
    // its thunder seconds later, so a minute and a half always holds one.
    size_t HeardIn(double seconds) {
        auto& device = static_cast<platform::NullAudioDevice&>(engine().audio());
        device.Clear();
        Seconds(seconds);
        return device.played().size();
    }
    std::vector<char> FileBytes(const char* name) {
        std::ifstream f(dataDir.string() + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SoundToggleTest, TheChoiceSurvivesALaunchAndSilencesTheGame) {
    ASSERT_NE(Toggle(), nullptr);
    EXPECT_EQ(Caption(), "SOUND\nON");
    EXPECT_GT(HeardIn(90), 0u);

    const auto game = FileBytes("/gmd.dat"), counters = FileBytes("/ads.dat");
    ASSERT_TRUE(Toggle()->Click());
    EXPECT_FALSE(engine().SoundOn());
    EXPECT_EQ(Caption(), "SOUND\nOFF");
    EXPECT_EQ(FileBytes("/gmd.dat"), game);
    EXPECT_EQ(FileBytes("/ads.dat"), counters);

    Launch();
    EXPECT_FALSE(engine().SoundOn());
    EXPECT_EQ(Caption(), "SOUND\nOFF");
    EXPECT_EQ(HeardIn(90), 0u);

    ASSERT_TRUE(Toggle()->Click());
    EXPECT_EQ(Caption(), "SOUND\nON");
    EXPECT_GT(HeardIn(90), 0u);
    Launch();
    EXPECT_TRUE(engine().SoundOn());
}

}  // namespace
