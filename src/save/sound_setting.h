// The player's sound on/off choice, and beside it the vibration on/off choice: the game reads
// them when its scene is built and gives them to the engine, which mutes its audio device and
// gates vibration by them. They live in their own small text file in the data folder, "/settings.txt", one line "sound=on" or
// "sound=off", then "vibration=off" when vibration is off, so the saved game's files never carry
// them. A missing file means sound and vibration on; a damaged one means both on too, with a log
// line, and the next change replaces it.
#pragma once

#include <string_view>

#include "platform/storage/data_folder.h"

namespace platform {
class Engine;
}  // namespace platform

namespace save {

inline constexpr std::string_view kSettingsFile = "/settings.txt";

// Whether sound is on, as the folder's settings file says.
bool LoadSoundOn(const platform::DataFolder& folder);

// Replaces the settings file; false (with a log line) when it cannot be written.
bool SaveSoundOn(platform::DataFolder& folder, bool on);

// Whether vibration is on, as the folder's settings file says.
bool LoadVibrationOn(const platform::DataFolder& folder);

// Replaces the settings file, keeping the sound setting; false (with a log line) when it
// cannot be written.
bool SaveVibrationOn(platform::DataFolder& folder, bool on);

// Sets the engine's sound and vibration switches as the settings file in its data folder says.
void ApplySettings(platform::Engine& engine);
// The player's choices: each takes effect at once, and is saved (a choice that cannot be saved
// still holds for this run).
void ChooseSoundOn(platform::Engine& engine, bool on);
void ChooseVibrationOn(platform::Engine& engine, bool on);

}  // namespace save
