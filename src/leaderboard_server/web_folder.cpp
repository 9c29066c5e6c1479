// Resolution of request paths inside the web folder: the path is checked segment by segment,
// then the real path of what it names (every symbolic link followed) must still lie under the
// folder's real path and pass the same rules, and only a regular file is served.
#include "leaderboard_server/web_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace leaderboard_server {

namespace {

// The real path (no links, no dots) of an existing `path`, or empty.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

WebFile::~WebFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string WebFile::Read() const {
    std::string out(size_, '\0');
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

const char* ContentTypeOf(const std::string& name) {
    static const struct {
        const char* ext;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json; charset=utf-8"},
        {".webmanifest", "application/manifest+json; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".data", "application/octet-stream"},
    };
    for (const auto& t : kTypes)
        if (EndsWith(name, t.ext)) return t.type;
    return "application/octet-stream";
}

WebFolder::WebFolder(const std::string& dir) {
    root_ = RealPath(dir);
    struct stat st {};
    if (root_.empty() || ::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(root_.c_str(), R_OK | X_OK) != 0)
        throw std::runtime_error("the web folder " + dir + " is not a readable folder");
    if (root_ == "/") root_.clear();  // every real path then starts with root_ + "/"
}

bool WebFolder::HiddenInside(const std::string& real) const {
    // Only the part below the folder: the folder itself may lie under a hidden name.
    for (size_t at = real.find('/', root_.size()); at != std::string::npos; at = real.find('/', at + 1))
        if (at + 1 < real.size() && real[at + 1] == '.') return true;
    return false;
}

bool WebFolder::Inside(const std::string& real) const {
    if (real.empty()) return false;
    if (root_.empty()) return real[0] == '/';
    return real == root_ ||
           (real.size() > root_.size() && real.compare(0, root_.size(), root_) == 0 && real[root_.size()] == '/');
}

std::optional<WebFile> WebFolder::Open(const std::string& path) const {
    if (path.empty() || path[0] != '/') return std::nullopt;
    // Segment by segment: no "..", no ".", no hidden names, no NUL or backslash anywhere.
    std::string relative;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string seg = path.substr(start, end - start);
        if (!seg.empty()) {
            if (seg[0] == '.' || seg.find('\0') != std::string::npos || seg.find('\\') != std::string::npos)
                return std::nullopt;
            relative += '/' + seg;
        }
        start = end + 1;
    }
    std::string name = RealPath(root_ + relative);
    for (int hop = 0; hop < 2; ++hop) {
        // Every rule again on where the links lead: a link to a hidden file is hidden.
        if (!Inside(name) || HiddenInside(name)) return std::nullopt;
        // Not blocking: a FIFO or a device would otherwise hold the thread in open() before
        // its type could be seen. Only a regular file, seen on the open descriptor, is served.
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (S_ISREG(st.st_mode)) return WebFile(fd, static_cast<std::uint64_t>(st.st_size), ContentTypeOf(name));
        ::close(fd);
        if (!S_ISDIR(st.st_mode) || hop == 1) return std::nullopt;
        name = RealPath(name + "/index.html");  // a folder: its page, never a listing
    }
    return std::nullopt;
}

}  // namespace leaderboard_server
