// The player's sound on/off choice, and beside it the vibration on/off choice. They live in
// their own small text file in the data folder, "/settings.txt", one line "sound=on" or
// "sound=off", then "vibration=off" when vibration is off, so the saved game's files never carry
// them. A missing file means sound and vibration on; a damaged one means both on too, with a log
// line, and the next change replaces it.
#pragma once

#include <string_view>

#include "platform/storage/data_folder.h"

namespace platform {

inline constexpr std::string_view kSettingsFile = "/settings.txt";

// Whether sound is on, as the folder's settings file says.
bool LoadSoundOn(const DataFolder& folder);

// Replaces the settings file; false (with a log line) when it cannot be written.
bool SaveSoundOn(DataFolder& folder, bool on);

// Whether vibration is on, as the folder's settings file says.
bool LoadVibrationOn(const DataFolder& folder);

// Replaces the settings file, keeping the sound setting; false (with a log line) when it
// cannot be written.
bool SaveVibrationOn(DataFolder& folder, bool on);

}  // namespace platform
