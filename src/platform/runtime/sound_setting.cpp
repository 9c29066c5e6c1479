// Reading and writing the sound setting's file.
#include "platform/runtime/sound_setting.h"

#include <string>

#include "platform/runtime/log.h"

namespace platform {

bool LoadSoundOn(const DataFolder& folder) {
    // Tested before reading, so a missing file gives the default without a warning, unlike one
    // that fails to read.
    if (!folder.Exists(kSettingsFile)) return true;
    std::string error;
    auto bytes = folder.Read(kSettingsFile, &error);
    if (!bytes) {
        Log::Warning("The settings file " + folder.PathOf(kSettingsFile) + " cannot be read (" + error +
                     "); sound stays on");
        return true;
    }
    // Trailing line ends and spaces are cut because the comparisons below are exact: SaveSoundOn's
    // "sound=on\n" becomes "sound=on", while "Sound=on" or an empty file counts as damaged.
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text == "sound=on") return true;
    if (text == "sound=off") return false;
    Log::Warning("The settings file " + folder.PathOf(kSettingsFile) + " is damaged; sound stays on");
    return true;
}

bool SaveSoundOn(DataFolder& folder, bool on) {
    const std::string text = on ? "sound=on\n" : "sound=off\n";
    std::string error;
    // The explicit size (9 bytes for "sound=on\n") leaves out the terminating zero, which
    // LoadSoundOn would not trim.
    if (folder.Write(kSettingsFile, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &error))
        return true;
    Log::Warning("The sound setting could not be saved to " + folder.PathOf(kSettingsFile) + " (" + error + ")");
    return false;
}

}  // namespace platform
