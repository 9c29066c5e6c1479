// Resolution of request paths inside the web folder: the path is checked segment by segment,
// then the real path of what it names (every symbolic link followed) must still lie under the
// folder's real path and pass the same rules, and only a regular file is served.
#include "leaderboard_server/web_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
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

// ---- The answer: encoding, validator, caching -----------------------------------------------

bool AcceptsEncoding(const std::string& header, const std::string& coding) {
    size_t at = 0;
    while (at <= header.size()) {
        size_t end = header.find(',', at);
        if (end == std::string::npos) end = header.size();
        std::string item = header.substr(at, end - at);
        at = end + 1;
        const size_t semi = item.find(';');
        std::string name = item.substr(0, semi);
        auto trim = [](std::string& t) {
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
        };
        trim(name);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != coding && name != "*") continue;
        if (semi != std::string::npos) {
            std::string params = item.substr(semi + 1);
            trim(params);
            if (params.size() >= 2 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
                const double q = std::strtod(params.c_str() + 2, nullptr);
                if (!(q > 0)) return false;
            }
        }
        return true;
    }
    return false;
}

bool IsHashedName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t last = name.rfind('.');
    if (last == std::string::npos || last < 17) return false;
    const size_t before = name.rfind('.', last - 1);
    if (before == std::string::npos || last - before - 1 != 16) return false;
    for (size_t i = before + 1; i < last; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

namespace {

// A strong validator from what the file is: its size, its change time to the nanosecond and
// its inode, and the encoding sent (each encoding is other bytes).
std::string ValidatorOf(const WebFile& file, const char* encoding) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return {};
    char buf[96];
    std::snprintf(buf, sizeof buf, "\"%llx-%llx%09lx-%llx%s%s\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                  static_cast<unsigned long long>(st.st_ino), encoding ? "-" : "", encoding ? encoding : "");
    return buf;
}

// Whether an If-None-Match list names `etag` (or is "*"). Weak forms match too (RFC 9110).
bool Matches(const std::string& header, const std::string& etag) {
    if (etag.empty() || header.empty()) return false;
    size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',' || header[at] == '\t')) ++at;
        if (at >= header.size()) break;
        if (header[at] == '*') return true;
        if (header.compare(at, 2, "W/") == 0) at += 2;
        if (at >= header.size() || header[at] != '"') return false;
        const size_t close = header.find('"', at + 1);
        if (close == std::string::npos) return false;
        if (header.compare(at, close - at + 1, etag) == 0) return true;
        at = close + 1;
    }
    return false;
}

}  // namespace

std::optional<WebAnswer> WebFolder::Answer(const std::string& path, const std::string& acceptEncoding,
                                           const std::string& ifNoneMatch) const {
    std::optional<WebFile> plain = Open(path);
    if (!plain) return std::nullopt;
    const char* type = plain->type();
    std::optional<WebFile> chosen;
    const char* encoding = nullptr;
    // A folder's own page ("/") is its index.html, with that file's siblings.
    const std::string name = path.back() == '/' ? path + "index.html" : path;
    if (AcceptsEncoding(acceptEncoding, "br")) {
        if (auto f = Open(name + ".br")) {
            chosen.emplace(std::move(*f));
            encoding = "br";
        }
    }
    if (!chosen && AcceptsEncoding(acceptEncoding, "gzip")) {
        if (auto f = Open(name + ".gz")) {
            chosen.emplace(std::move(*f));
            encoding = "gzip";
        }
    }
    WebFile file = chosen ? std::move(*chosen) : std::move(*plain);
    std::string etag = ValidatorOf(file, encoding);
    const bool notModified = Matches(ifNoneMatch, etag);
    const char* cache = IsHashedName(path) ? "public, max-age=31536000, immutable" : "no-cache";
    return WebAnswer{std::move(file), type, encoding, std::move(etag), cache, notModified};
}

}  // namespace leaderboard_server
