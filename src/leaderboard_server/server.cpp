// Routes, validation and ownership of build/battle-leaderboard. Failures of the store answer
// 500 with a generic error (the cause goes to standard error); nothing a client sends is
// echoed into SQL or into the log.
#include "leaderboard_server/server.h"

#include <httplib.h>

#include <iostream>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>

#include "leaderboard_server/secret.h"

namespace leaderboard_server {

namespace {

// With the charset named the library does not compress answers: its brotli at full quality
// costs more time than a listing's transfer on any network the game meets.
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kTooLarge = "the body is larger than 4 KiB";

bool IsUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Characters of valid UTF-8 text without control characters; -1 when it is not.
long ShowableLength(const std::string& s) {
    long n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return -1;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto x = static_cast<unsigned char>(s[i + k]);
            if ((x >> 6) != 2) return -1;
            c = (c << 6) | (x & 0x3F);
        }
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;  // overlong, surrogates
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return -1;
        i += len;
    }
    return n;
}

void Error(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", why}}.dump(), kJson);
}

nlohmann::ordered_json ToJson(const Entry& e) {
    nlohmann::ordered_json j;
    j["username"] = e.username;
    j["score"] = e.score;
    j["guid"] = e.guid;
    j["platform"] = e.platform;
    return j;
}

}  // namespace

std::optional<Entry> ParseWrite(const std::string& guid, const std::string& body, std::string& why) {
    if (!IsUuid(guid)) return why = "the key must be a UUID in lowercase text form", std::nullopt;
    if (body.size() > kMaxBody) return why = "the body is larger than 4 KiB", std::nullopt;
    // A repeated member would let the last one win silently: the parser reports each key, and
    // every object open keeps the keys seen so far.
    bool repeated = false;
    std::vector<std::set<std::string>> keys;
    const nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keys.emplace_back();
        } else if (event == Event::object_end) {
            if (!keys.empty()) keys.pop_back();
        } else if (event == Event::key && !keys.empty() && parsed.is_string() &&
                   !keys.back().insert(parsed.get<std::string>()).second) {
            repeated = true;
        }
        return true;
    };
    nlohmann::json j = nlohmann::json::parse(body, watch, false);
    if (repeated) return why = "the body repeats a member", std::nullopt;
    if (j.is_discarded() || !j.is_object()) return why = "the body must be one JSON object", std::nullopt;
    if (j.size() != 4 || !j.contains("username") || !j.contains("score") || !j.contains("guid") || !j.contains("platform"))
        return why = "the entry must have exactly username, score, guid and platform", std::nullopt;
    const auto& name = j["username"];
    const auto& score = j["score"];
    const auto& g = j["guid"];
    const auto& platform = j["platform"];
    if (!name.is_string()) return why = "username must be text", std::nullopt;
    const long length = ShowableLength(name.get_ref<const std::string&>());
    if (length < 0) return why = "username must be UTF-8 text without control characters", std::nullopt;
    if (length > static_cast<long>(kMaxName)) return why = "username must be at most 32 characters", std::nullopt;
    if (!score.is_number_integer()) return why = "score must be an integer", std::nullopt;
    if ((score.is_number_unsigned() && score.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxScore)) ||
        (!score.is_number_unsigned() && (score.get<std::int64_t>() < 0 || score.get<std::int64_t>() > kMaxScore)))
        return why = "score must be from 0 to 2^53", std::nullopt;
    if (!g.is_string() || g.get_ref<const std::string&>() != guid) return why = "guid must be the entry's key", std::nullopt;
    if (!platform.is_string() || (platform != "Google" && platform != "Amazon"))
        return why = "platform must be Google or Amazon", std::nullopt;
    return Entry{guid, name.get<std::string>(), score.get<std::int64_t>(), platform.get<std::string>()};
}

struct Server::Impl {
    explicit Impl(Store& s) : store(s) {}
    Store& store;
    httplib::Server http;

    void Put(const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > kMaxBody) return Error(res, 413, kTooLarge);
        std::string why;
        std::optional<Entry> entry = ParseWrite(req.matches[1], req.body, why);
        if (!entry) return Error(res, 400, why);
        const std::string secret = req.get_header_value(kSecretHeader);
        if (secret.empty()) return Error(res, 403, "a write needs the installation's secret");
        if (secret.size() < 16 || secret.size() > 256) return Error(res, 400, "the secret must be 16 to 256 bytes");
        try {
            // Two tries: another request may create or rewrite the entry between the steps.
            for (int attempt = 0; attempt < 2; ++attempt) {
                std::optional<Owner> owner = store.FindOwner(entry->guid);
                bool done = false;
                if (!owner) {
                    done = store.Insert(*entry, MakeOwner(secret));
                } else {
                    if (!Matches(*owner, secret)) return Error(res, 403, "the entry belongs to another player");
                    done = store.Update(*entry, *owner);
                }
                if (done) {
                    res.set_content(ToJson(*entry).dump(), kJson);
                    return;
                }
            }
            Error(res, 409, "the entry changed during the write; try again");
        } catch (const std::exception& e) {
            std::cerr << "battle-leaderboard: write failed: " << e.what() << "\n";
            Error(res, 500, "the store failed");
        }
    }

    void Get(const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("orderBy") && req.get_param_value("orderBy") != "\"score\"")
            return Error(res, 400, "entries can only be ordered by \"score\"");
        try {
            // Written as text: an ordered JSON object looks every key up on insertion.
            std::string all = "{";
            for (const Entry& e : store.All()) {
                std::string one;
                try {
                    one = nlohmann::json(e.guid).dump() + ':' + ToJson(e).dump();
                } catch (const nlohmann::json::type_error&) {
                    // Text that is not UTF-8 (written by an older server or by hand) cannot be
                    // sent as JSON: one damaged row must not take the whole board down.
                    std::cerr << "battle-leaderboard: the listing skips a stored entry whose text is not UTF-8: "
                              << nlohmann::json(e.guid).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)
                              << "\n";
                    continue;
                }
                if (all.size() > 1) all += ',';
                all += one;
            }
            all += '}';
            res.set_content(all, kJson);
        } catch (const std::exception& e) {
            std::cerr << "battle-leaderboard: listing failed: " << e.what() << "\n";
            Error(res, 500, "the store failed");
        }
    }
};

Server::Server(Store& store, const WebFolder* web) : impl_(std::make_unique<Impl>(store)) {
    auto& http = impl_->http;
    // Larger bodies reach the handler so that they get the same 400 as other bad writes.
    http.set_payload_max_length(64 * 1024);
    http.set_tcp_nodelay(true);  // small answers go out at once, not after the peer's delayed ACK
    http.Put(R"(/users/([^/]+)\.json)", [this](const httplib::Request& q, httplib::Response& r) { impl_->Put(q, r); });
    http.Get("/users.json", [this](const httplib::Request& q, httplib::Response& r) { impl_->Get(q, r); });
    if (web) {
        http.Get(".*", [web](const httplib::Request& q, httplib::Response& r) {
            std::optional<WebFile> file = web->Open(q.path);
            if (!file) return Error(r, 404, "no such resource");
            r.set_header("X-Content-Type-Options", "nosniff");
            r.set_header("Cache-Control", "no-cache");
            r.set_content(file->Read(), file->type());
        });
    }
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) Error(res, res.status, res.status == 404   ? "no such resource"
                                  : res.status == 413 ? kTooLarge
                                                      : "bad request");
    });
}

Server::~Server() { Stop(); }

int Server::Bind(const std::string& host, int port) {
    if (port == 0) return impl_->http.bind_to_any_port(host);
    return impl_->http.bind_to_port(host, port) ? port : -1;
}

void Server::Run() { impl_->http.listen_after_bind(); }
bool Server::Running() const { return impl_->http.is_running(); }
void Server::Stop() { impl_->http.stop(); }

}  // namespace leaderboard_server
