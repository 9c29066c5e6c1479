// The sound setting: read from the data folder when the game starts (ApplySettings, as the game
// scene does), falling back to sound on for a missing or damaged file, and a muted device that
// hears nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/audio.h"
#include "platform/scene/engine.h"
#include "platform/core/log.h"
#include "platform/core/system_services.h"
#include "save/sound_setting.h"

namespace {

namespace fs = std::filesystem;

class SoundSetting : public ::testing::Test {
protected:
    SoundSetting() {
        std::string pattern = (fs::temp_directory_path() / "battle-sound-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
        dir = pattern;
    }
    ~SoundSetting() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::unique_ptr<platform::Engine> Start() {
        platform::EngineConfig config;
        config.dataPath = dir;
        auto engine = std::make_unique<platform::Engine>(std::move(config));
        save::ApplySettings(*engine);
        return engine;
    }
    void WriteSettings(const std::string& bytes) {
        std::ofstream f(dir + std::string(save::kSettingsFile), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    static size_t Heard(platform::Engine& engine) {
        auto* device = static_cast<platform::NullAudioDevice*>(&engine.audio());
        platform::AudioClip clip;
        clip.name = "thunder";
        const size_t before = device->played().size();
        device->Play(clip, 1, {});
        return device->played().size() - before;
    }

    std::string dir;
};

TEST_F(SoundSetting, SurvivesARestartAndStaysOutOfTheSavedGame) {
    {
        auto first = Start();
        EXPECT_TRUE(first->SoundOn());  // nothing saved yet
        save::ChooseSoundOn(*first, false);
    }
    {
        auto second = Start();
        EXPECT_FALSE(second->SoundOn());
        EXPECT_TRUE(second->audio().muted());
        EXPECT_EQ(Heard(*second), 0u);
        save::ChooseSoundOn(*second, true);
    }
    auto third = Start();
    EXPECT_TRUE(third->SoundOn());
    EXPECT_EQ(Heard(*third), 1u);
    // The setting has its own file and nothing else appears beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.txt"});
}

TEST_F(SoundSetting, FileContentsGiveTheSettingAndDamageFallsBackToOn) {
    struct Case {
        const char* name;
        std::string bytes;
        bool on;
        bool warned;
    };
    const Case cases[] = {
        {"off", "sound=off\n", false, false},
        {"off without newline", "sound=off", false, false},
        {"off from another system's line end", "sound=off\r\n", false, false},
        {"on", "sound=on\n", true, false},
        {"empty", "", true, true},
        {"unknown value", "sound=quiet\n", true, true},
        {"trailing words", "sound=off please\n", true, true},
        {"binary junk", std::string("\x00\xff\x13sound=off", 12), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.bytes);
        platform::LogCapture log;
        auto engine = Start();
        EXPECT_EQ(engine->SoundOn(), c.on);
        EXPECT_EQ(engine->audio().muted(), !c.on);
        EXPECT_EQ(log.Contains("settings file"), c.warned);
    }
}

TEST_F(SoundSetting, AnUnreadableFileIsNeverFatal) {
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directory(dir + std::string(save::kSettingsFile));
    platform::LogCapture log;
    auto engine = Start();
    EXPECT_TRUE(engine->SoundOn());
    EXPECT_TRUE(log.Contains("cannot be read"));
    save::ChooseSoundOn(*engine, false);  // takes effect for this run even though it cannot be kept
    EXPECT_FALSE(engine->SoundOn());
    EXPECT_EQ(Heard(*engine), 0u);
    EXPECT_TRUE(log.Contains("could not be saved"));
}

TEST(MutedDevice, RecordsNothingUntilUnmuted) {
    platform::Engine engine;  // a throwaway folder: sound on
    EXPECT_TRUE(engine.SoundOn());
    auto* device = static_cast<platform::NullAudioDevice*>(&engine.audio());
    platform::AudioClip clip;
    clip.name = "sword";
    device->Play(clip, 1, {});
    device->SetMuted(true);
    device->Play(clip, 1, {});
    device->SetMuted(false);
    device->Play(clip, 0.5f, {});
    ASSERT_EQ(device->played().size(), 2u);
    EXPECT_EQ(device->played()[1].volume, 0.5f);
}

}  // namespace

// The vibration setting beside the sound one: in the same file, each kept when the other
// changes, and a device asked to vibrate only while it is on.
TEST_F(SoundSetting, VibrationIsKeptBesideTheSoundAndSilencesTheDeviceWhenOff) {
    {
        auto first = Start();
        EXPECT_TRUE(first->VibrationOn());  // nothing saved yet
        save::ChooseSoundOn(*first, false);
        save::ChooseVibrationOn(*first, false);
        save::ChooseSoundOn(*first, false);  // a later sound change keeps the vibration choice
    }
    std::ifstream f(dir + std::string(save::kSettingsFile), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "sound=off\nvibration=off\n");
    {
        auto second = Start();
        EXPECT_FALSE(second->SoundOn());
        EXPECT_FALSE(second->VibrationOn());
        second->Vibrate(20);
        auto& rec = static_cast<platform::RecordingServices&>(second->services());
        EXPECT_TRUE(rec.vibrations.empty());
        save::ChooseVibrationOn(*second, true);
        second->Vibrate(20);
        EXPECT_EQ(rec.vibrations, std::vector<int>{20});
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool sound, vibration, warned;
    };
    const Case cases[] = {
        {"an older file: sound only", "sound=off\n", false, true, false},
        {"both off", "sound=off\nvibration=off\n", false, false, false},
        {"vibration named on", "sound=on\r\nvibration=on\r\n", true, true, false},
        {"vibration first", "vibration=off\nsound=off\n", true, true, true},
        {"vibration damaged", "sound=off\nvibration=maybe\n", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.bytes);
        platform::LogCapture log;
        auto engine = Start();
        EXPECT_EQ(engine->SoundOn(), c.sound);
        EXPECT_EQ(engine->VibrationOn(), c.vibration);
        EXPECT_EQ(log.Contains("settings file"), c.warned);
    }
}
