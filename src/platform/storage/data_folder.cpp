// The app's private data folder on POSIX file calls (the desktop and the browser's file system
// both provide them).
#include "platform/storage/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// Puts the folder's path before a name and works on that file with direct system calls. A write
// fills a temporary file beside the target, flushes and closes it, renames it over the target and
// then syncs the folder; the first step to fail supplies the error text. MoveAside and Write share
// `held_`: a name enters it when a file could not be set aside, nothing here takes it out, and
// Write checks it before touching the disk. RemoveTemporaries depends on the naming pattern Write
// uses.
std::string Reason() { return std::strerror(errno); }

void Set(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    // One call may take fewer bytes than offered: if 4 of 10 are taken, the next call offers the
    // last 6. A call interrupted by a signal is repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename in the folder durable; some file systems cannot sync a folder, which is fine.
void SyncFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

DataFolder::DataFolder(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    std::filesystem::create_directories(path_, ec);
}

bool DataFolder::Exists(std::string_view name) const {
    struct stat st;
    // Every stat failure counts as absence, even a lack of permission, and a folder of that name
    // counts as present.
    return ::stat(PathOf(name).c_str(), &st) == 0;
}

std::optional<std::vector<std::uint8_t>> DataFolder::Read(std::string_view name, std::string* error) const {
    const std::string path = PathOf(name);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        Set(error, "cannot open " + path + ": " + Reason());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 14];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The reason is taken before close, which could change errno.
            Set(error, "cannot read " + path + ": " + Reason());
            ::close(fd);
            return std::nullopt;
        }
        // End of file: an empty file yields an empty vector, not nullopt.
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

bool DataFolder::Write(std::string_view name, std::span<const std::uint8_t> bytes, std::string* error) {
    const std::string path = PathOf(name);
    if (held_.count(name)) {
        Set(error, path + " holds a damaged file that could not be kept aside; it is not replaced");
        return false;
    }
    std::string temp = path + ".tmp-XXXXXX";
    // mkstemp fills in the X's within `temp` itself, so the later rename, unlink and messages use
    // the real name.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Set(error, "cannot create a temporary file beside " + path + ": " + Reason());
        return false;
    }
    std::string failure;
    if (!WriteAll(fd, bytes)) failure = "cannot write " + temp + ": " + Reason();
    else if (::fsync(fd) != 0) failure = "cannot flush " + temp + ": " + Reason();
    // The descriptor is closed even after a failed write or flush, but a close error never
    // replaces the earlier one.
    if (::close(fd) != 0 && failure.empty()) failure = "cannot close " + temp + ": " + Reason();
    if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0) {
        failure = "cannot move " + temp + " over " + path + ": " + Reason();
    }
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        Set(error, failure);
        return false;
    }
    SyncFolder(path_);
    return true;
}

int DataFolder::RemoveTemporaries(std::string_view name) {
    const std::filesystem::path file(PathOf(name));
    // The pattern of Write's temporary files: the name, ".tmp-" and mkstemp's six characters.
    const std::string prefix = file.filename().string() + ".tmp-";
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // For "/gmd.dat" the prefix "gmd.dat.tmp-" has 12 characters, so only names of exactly 18
        // can match.
        if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code rm;
        if (it->is_regular_file(rm) && std::filesystem::remove(it->path(), rm)) ++removed;
    }
    return removed;
}

std::optional<std::string> DataFolder::MoveAside(std::string_view name, std::string* error) {
    const std::string path = PathOf(name);
    for (int n = 1; n < 10000; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
        struct stat st;
        // Taken names are skipped because rename would silently replace an earlier damaged copy.
        if (::stat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            SyncFolder(path_);
            return aside;
        }
        Set(error, "cannot rename " + path + " to " + aside + ": " + Reason());
        held_.emplace(name);
        return std::nullopt;
    }
    Set(error, "no unused name is left beside " + path);
    held_.emplace(name);
    return std::nullopt;
}

}  // namespace platform
