// The app's private data folder: whole-file reads, crash-safe whole-file writes, and keeping a
// damaged file aside. File names are the game's fixed names with a leading slash ("/gmd.dat");
// a file's path is the folder's path followed by its name. Depends on POSIX file calls.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DataFolder {
public:
    // Creates the folder (and its parents) when missing; a folder that cannot be created
    // shows up later as failed reads and writes.
    explicit DataFolder(std::string path);

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

    bool Exists(std::string_view name) const;

    // The whole file, or nothing with `error` set when it cannot be read.
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::string* error = nullptr) const;

    // Replaces the file in one step: the bytes go to a temporary file in the same folder, which
    // is flushed to disk and then renamed over the old file, so a crash or a full disk leaves
    // either the old file or the new one, never a mix. False with `error` set on failure, in
    // which case the old file is untouched and no temporary file is left behind.
    bool Write(std::string_view name, std::span<const std::uint8_t> bytes, std::string* error = nullptr);

    // Removes the temporary files that interrupted writes of the file left beside it
    // ("/gmd.dat.tmp-XXXXXX"); call it before the file's first write of a run, when no write of
    // it can be under way. Returns how many were removed.
    int RemoveTemporaries(std::string_view name);

    // Renames the file to an unused name beside it ("/gmd.dat" -> "/gmd.dat.damaged-1") and
    // returns the new path. When that fails the file is left where it is and, so that it can
    // never be lost, Write refuses to replace it for the life of this object.
    std::optional<std::string> MoveAside(std::string_view name, std::string* error = nullptr);

private:
    std::string path_;
    std::set<std::string, std::less<>> held_;  // names Write must not replace
};

}  // namespace platform
