// Reading and writing the sound setting's file.
#include "save/sound_setting.h"

#include <string>

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace save {

using platform::DataFolder;
using platform::Log;

namespace {

// Keeps the sound and vibration switches in one small text file and passes them to the engine.
// Load parses the file into a Settings and Save rewrites it whole, so SaveSoundOn and
// SaveVibrationOn load first, change one switch and write both back; otherwise changing one would
// reset the other. The Choose functions set the engine before saving, so a failed write does not
// hold back the choice. Nothing is cached: each question about a switch reads the file again.
struct Settings {
    bool sound = true, vibration = true;
};

// Both choices from the file; a missing, unreadable or damaged one means both on.
Settings Load(const DataFolder& folder) {
    Settings out;
    if (!folder.Exists(kSettingsFile)) return out;
    std::string error;
    auto bytes = folder.Read(kSettingsFile, &error);
    if (!bytes) {
        Log::Warning("The settings file " + folder.PathOf(kSettingsFile) + " cannot be read (" + error +
                     "); sound stays on");
        return out;
    }
    const std::string text(bytes->begin(), bytes->end());
    // Parsed values gather here and not in out, so damage found on a late line still returns both
    // defaults.
    Settings read;
    bool sawSound = false, damaged = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts; at then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        // The sound line must come first and only once: a second one, or a vibration line before
        // it, falls through to damaged.
        if (!sawSound && (line == "sound=on" || line == "sound=off")) {
            read.sound = line == "sound=on";
            sawSound = true;
        } else if (sawSound && (line == "vibration=on" || line == "vibration=off")) {
            read.vibration = line == "vibration=on";
        } else {
            damaged = true;
        }
    }
    if (damaged || !sawSound) {
        Log::Warning("The settings file " + folder.PathOf(kSettingsFile) + " is damaged; sound stays on");
        return out;
    }
    return read;
}

bool Save(DataFolder& folder, const Settings& s, const char* what) {
    std::string text = s.sound ? "sound=on\n" : "sound=off\n";
    // Vibration on is written as no line at all, which Load reads back as the default true.
    if (!s.vibration) text += "vibration=off\n";
    std::string error;
    if (folder.Write(kSettingsFile, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &error))
        return true;
    Log::Warning(std::string("The ") + what + " setting could not be saved to " + folder.PathOf(kSettingsFile) + " (" +
                 error + ")");
    return false;
}

}  // namespace

bool LoadSoundOn(const DataFolder& folder) { return Load(folder).sound; }

bool SaveSoundOn(DataFolder& folder, bool on) {
    Settings s = Load(folder);
    s.sound = on;
    return Save(folder, s, "sound");
}

bool LoadVibrationOn(const DataFolder& folder) { return Load(folder).vibration; }

bool SaveVibrationOn(DataFolder& folder, bool on) {
    Settings s = Load(folder);
    s.vibration = on;
    return Save(folder, s, "vibration");
}

void ApplySettings(platform::Engine& engine) {
    engine.SetSoundOn(LoadSoundOn(engine.dataFolder()));
    engine.SetVibrationOn(LoadVibrationOn(engine.dataFolder()));
}

void ChooseSoundOn(platform::Engine& engine, bool on) {
    engine.SetSoundOn(on);
    SaveSoundOn(engine.dataFolder(), on);
}

void ChooseVibrationOn(platform::Engine& engine, bool on) {
    engine.SetVibrationOn(on);
    SaveVibrationOn(engine.dataFolder(), on);
}

}  // namespace save
