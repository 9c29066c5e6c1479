// The browser build's page served by build/battle-leaderboard --web DIR: which file of DIR a
// request path names, and its Content-Type. Nothing outside DIR is ever opened: not through
// "..", an encoded dot, a symbolic link or a hidden name, and a folder is never listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace leaderboard_server {

// An open regular file of the web folder; the descriptor is closed with the object unless
// Release() handed it on.
class WebFile {
public:
    WebFile(int fd, std::uint64_t size, const char* type) : fd_(fd), size_(size), type_(type) {}
    WebFile(WebFile&& o) noexcept : fd_(o.fd_), size_(o.size_), type_(o.type_) { o.fd_ = -1; }
    WebFile& operator=(WebFile&&) = delete;
    WebFile(const WebFile&) = delete;
    ~WebFile();
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    const char* type() const { return type_; }
    // Gives up ownership of the descriptor (to a response that closes it).
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // The whole content (for small files and tests).
    std::string Read() const;

private:
    int fd_;
    std::uint64_t size_;
    const char* type_;
};

// The Content-Type of a file by its extension (application/octet-stream when unknown).
const char* ContentTypeOf(const std::string& name);

// How one request for a file is answered: the copy to send (the file itself, or its
// precompressed sibling NAME.br or NAME.gz when the browser takes that encoding), its strong
// validator, its caching rule, and whether the browser's copy is still good (304, no body).
struct WebAnswer {
    WebFile file;
    const char* type;         // the file's own type, whatever the encoding
    const char* encoding;     // "br", "gzip" or nullptr
    std::string etag;         // quoted
    const char* cacheControl;
    bool notModified;
};

// Whether the Accept-Encoding header takes `coding` ("br", "gzip"): named or "*", q not 0.
bool AcceptsEncoding(const std::string& acceptEncoding, const std::string& coding);

// A name whose last-but-one dot-separated part is 16 hexadecimal digits carries its content's
// hash (battle.0123456789abcdef.wasm): the same name is always the same bytes.
bool IsHashedName(const std::string& path);

class WebFolder {
public:
    // Throws std::runtime_error when `dir` is not a readable folder.
    explicit WebFolder(const std::string& dir);
    // The file that the already percent-decoded request path names ("/" and any folder: its
    // index.html), or nothing (answer 404) when there is none inside the folder.
    std::optional<WebFile> Open(const std::string& path) const;
    // The answer to a GET of `path` with the request's Accept-Encoding and If-None-Match (empty
    // when absent), or nothing (404). Hashed names may be kept for good; everything else is
    // checked again by its validator at each use.
    std::optional<WebAnswer> Answer(const std::string& path, const std::string& acceptEncoding,
                                    const std::string& ifNoneMatch) const;
    const std::string& root() const { return root_; }

private:
    // Whether a real path is the folder or lies under it.
    bool Inside(const std::string& real) const;
    // Whether a real path inside the folder has a hidden name below it.
    bool HiddenInside(const std::string& real) const;
    std::string root_;  // canonical, without a trailing slash
};

}  // namespace leaderboard_server
