// Routes, validation and ownership of build/battle-leaderboard. Failures of the store answer
// 500 with a generic error (the cause goes to standard error); nothing a client sends is
// echoed into SQL or into the log.
#include "leaderboard_server/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>

#include "leaderboard_server/secret.h"

namespace leaderboard_server {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kTooLarge = "the body is larger than 4 KiB";
// A body announced as larger than this is refused before it is read.
constexpr unsigned long long kMaxUpload = 64 * 1024;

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

namespace {

// What one request of a connection has gathered so far.
struct Request {
    std::string body;
    bool tooLarge = false;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();  // headers read
};

// How long this server took to answer, by route, since it started: counts in buckets 10%
// wide (bucket i ends at 0.01 ms x 1.1^i), so that a reader who looks twice can take the
// difference and find the percentiles of what happened in between. A request is timed from
// the moment its headers were read to the moment its answer was handed to the connection.
class Timings {
public:
    static constexpr int kBuckets = 200;  // up to half an hour

    void Add(std::chrono::steady_clock::duration taken, int status) {
        const double ms = std::chrono::duration<double, std::milli>(taken).count();
        int i = ms <= 0.01 ? 0 : static_cast<int>(std::ceil(std::log(ms / 0.01) / std::log(1.1) - 1e-9));
        i = std::min(std::max(i, 0), kBuckets - 1);
        counts_[i].fetch_add(1, std::memory_order_relaxed);
        if (status >= 500) failed_.fetch_add(1, std::memory_order_relaxed);
        else if (status >= 400) refused_.fetch_add(1, std::memory_order_relaxed);
    }
    static double Upper(int i) { return 0.01 * std::pow(1.1, i); }

    nlohmann::ordered_json ToJson() const {
        std::vector<long long> n(kBuckets);
        long long total = 0;
        for (int i = 0; i < kBuckets; ++i) total += n[static_cast<size_t>(i)] = counts_[i].load(std::memory_order_relaxed);
        auto at = [&](double q) {
            long long seen = 0;
            for (int i = 0; i < kBuckets; ++i)
                if ((seen += n[static_cast<size_t>(i)]) > 0 && static_cast<double>(seen) >= q * static_cast<double>(total))
                    return Upper(i);
            return 0.0;
        };
        nlohmann::ordered_json j;
        j["count"] = total;
        j["refused"] = refused_.load(std::memory_order_relaxed);  // 4xx
        j["failed"] = failed_.load(std::memory_order_relaxed);    // 5xx
        j["p50_ms"] = at(0.5);
        j["p90_ms"] = at(0.9);
        j["p99_ms"] = at(0.99);
        j["max_ms"] = at(1.0);
        j["buckets"] = nlohmann::ordered_json::array();  // [upper bound in ms, count], the filled ones
        for (int i = 0; i < kBuckets; ++i)
            if (n[static_cast<size_t>(i)] > 0) j["buckets"].push_back({Upper(i), n[static_cast<size_t>(i)]});
        return j;
    }

private:
    std::atomic<long long> counts_[kBuckets] = {};
    std::atomic<long long> refused_{0}, failed_{0};
};

enum Route { kWriteRoute, kRankingRoute, kListingRoute, kFileRoute, kOtherRoute, kRoutes };
constexpr const char* kRouteNames[kRoutes] = {"write", "ranking", "listing", "file", "other"};

// A connection's socket and the moment by which its current request must be done.
struct Watched {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string client;  // its ClientKey, counted in the connections per address
};

// Decodes %HH in place, as the library does by default, except %00: a NUL would cut the path
// short (`/game.js%00.png` must not name `/game.js`), so it is left as written.
size_t Unescape(void*, MHD_Connection*, char* s) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    char* out = s;
    for (const char* in = s; *in;) {
        if (in[0] == '%' && in[1] && in[2] && hex(in[1]) >= 0 && hex(in[2]) >= 0 && (in[1] != '0' || in[2] != '0')) {
            *out++ = static_cast<char>(hex(in[1]) * 16 + hex(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<size_t>(out - s);
}

MHD_Result Send(MHD_Connection* c, int status, const std::string& body, const char* type) {
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), r);
    MHD_destroy_response(r);
    return ok;
}

MHD_Result SendError(MHD_Connection* c, int status, const std::string& why) {
    return Send(c, status, nlohmann::json{{"error", why}}.dump(), kJson);
}

// A refusal after which the connection is closed: what follows the headers cannot be trusted
// to be where the next request starts.
MHD_Result SendErrorAndClose(MHD_Connection* c, int status, const std::string& why) {
    const std::string body = nlohmann::json{{"error", why}}.dump();
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kJson);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), r);
    MHD_destroy_response(r);
    return ok;
}

MHD_Result SendRetryLater(MHD_Connection* c, const std::string& body, long seconds) {
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kJson);
    MHD_add_response_header(r, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(seconds).c_str());
    const MHD_Result ok = MHD_queue_response(c, 429, r);
    MHD_destroy_response(r);
    return ok;
}

// What the headers of a request say about its framing and size, gathered before it is served.
struct HeaderCheck {
    size_t bytes = 0;                  // names, values and their separators
    std::vector<std::string> lengths;  // every Content-Length value
    bool transferEncoding = false;
};

MHD_Result CountHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* h = static_cast<HeaderCheck*>(cls);
    const std::string name = key ? key : "";
    h->bytes += name.size() + (value ? std::strlen(value) : 0) + 4;  // ": " and CRLF
    if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) h->lengths.emplace_back(value ? value : "");
    if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) h->transferEncoding = true;
    return MHD_YES;
}

// Why a request whose headers are in must be refused and its connection closed: a body framed
// two ways (Content-Length with Transfer-Encoding, or two different lengths) would let a proxy
// in front and this server disagree on where the next request starts. Empty when it may go on.
std::string FramingFault(MHD_Connection* c, const char* url, const char* method, size_t headerLimit, int& status) {
    HeaderCheck h;
    MHD_get_connection_values(c, MHD_HEADER_KIND, &CountHeader, &h);
    h.bytes += std::strlen(method) + std::strlen(url) + 12;  // the request line
    status = 400;
    if (h.transferEncoding && !h.lengths.empty()) return "a request may not carry both Content-Length and Transfer-Encoding";
    for (const std::string& l : h.lengths)
        if (l != h.lengths.front()) return "a request may not carry differing Content-Length headers";
    if (h.bytes > headerLimit) {
        status = 431;
        return "the request line and headers are larger than " + std::to_string(headerLimit / 1024) + " KiB";
    }
    return "";
}

// The address text of a socket address ("192.0.2.1", "2001:db8::1"; IPv4 inside IPv6 as IPv4).
std::string AddressText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (!a) return "";
    if (a->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) ::inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
        else ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

// The same text form of an address written by hand or by a proxy; empty when it is none.
std::string CanonicalAddress(std::string text) {
    const char* space = " \t";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(space) - first + 1);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return AddressText(reinterpret_cast<const sockaddr*>(&v4));
    }
    if (::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return AddressText(reinterpret_cast<const sockaddr*>(&v6));
    }
    return "";
}

// Who is counted for an address: an IPv4 address itself, an IPv6 address by its /64 network
// (one subscriber's usual share, of which every address is theirs to use).
std::string ClientKey(const std::string& address) {
    in6_addr v6{};
    if (address.find(':') == std::string::npos || ::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
    std::memset(v6.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

// New entries per client: a token bucket per key that holds up to `perHour` tokens and gains
// `perHour` an hour. Full buckets are forgotten from time to time, so the table holds only the
// clients that created entries within about the last hour.
class CreationBuckets {
public:
    explicit CreationBuckets(int perHour) : perHour_(perHour) {}

    // Takes one token of `key`; when there is none, false with the seconds until there is.
    bool Take(const std::string& key, long& retryAfter) {
        if (perHour_ <= 0) return true;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        if (buckets_.size() > 4096 && now - pruned_ > std::chrono::minutes(1)) Prune(now);
        auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(perHour_), now});
        Bucket& b = it->second;
        if (!fresh) Refill(b, now);
        if (b.tokens >= 1.0) {
            b.tokens -= 1.0;
            return true;
        }
        retryAfter = static_cast<long>(std::ceil((1.0 - b.tokens) * 3600.0 / perHour_));
        return false;
    }

    // Gives back a token taken for a creation that did not happen.
    void Return(const std::string& key) {
        if (perHour_ <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = buckets_.find(key);
        if (it != buckets_.end()) it->second.tokens = std::min<double>(perHour_, it->second.tokens + 1.0);
    }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    void Refill(Bucket& b, std::chrono::steady_clock::time_point now) const {
        const double hours = std::chrono::duration<double, std::ratio<3600>>(now - b.at).count();
        b.tokens = std::min<double>(perHour_, b.tokens + hours * perHour_);
        b.at = now;
    }
    void Prune(std::chrono::steady_clock::time_point now) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            Refill(it->second, now);
            it = it->second.tokens >= perHour_ ? buckets_.erase(it) : std::next(it);
        }
        pruned_ = now;
    }

    const int perHour_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point pruned_{};
};

// The full listing sent a page at a time from the store as the client reads it: a client that
// does not read holds one page, never the board.
class Listing {
public:
    explicit Listing(Store& store) : store_(store) {}

    // Reads the first page (a store that fails says so before the answer's status is sent).
    void Start() {
        if (!started_) Next();
    }
    // After Start: whether the first page was the whole listing (then it is `text`).
    bool Whole(const std::string*& text) const {
        text = &pending_;
        return done_ && sent_ == 0;
    }

    // The next bytes into `out` (at most `max`); 0 at the end. Throws when the store fails.
    size_t Read(char* out, size_t max) {
        while (sent_ == pending_.size()) {
            if (done_) return 0;
            Next();
        }
        const size_t n = std::min(max, pending_.size() - sent_);
        std::memcpy(out, pending_.data() + sent_, n);
        sent_ += n;
        return n;
    }

    static constexpr size_t kPage = 512;

private:
    void Next() {
        pending_.clear();
        sent_ = 0;
        if (!started_) pending_ += '{';
        started_ = true;
        const std::vector<Entry> page = store_.Page(after_, kPage);
        for (const Entry& e : page) {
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
            if (any_) pending_ += ',';
            pending_ += one;
            any_ = true;
        }
        if (!page.empty()) after_ = Store::Position{page.back().score, page.back().guid};
        if (page.size() < kPage) {
            pending_ += '}';
            done_ = true;
        }
    }

    Store& store_;
    std::optional<Store::Position> after_;
    std::string pending_;
    size_t sent_ = 0;
    bool started_ = false, any_ = false, done_ = false;
};

}  // namespace

struct Server::Impl {
    Impl(Store& s, const WebFolder* w, const ServerLimits& l)
        : store(s), web(w), limits(l), creations(l.newEntriesPerHour) {
        for (const std::string& p : l.trustedProxies) {
            if (std::string a = CanonicalAddress(p); !a.empty()) proxies.insert(a);
            else std::cerr << "battle-leaderboard: the trusted proxy \"" << p << "\" is not an address; ignored\n";
        }
    }
    Store& store;
    const WebFolder* web;
    ServerLimits limits;
    CreationBuckets creations;
    std::set<std::string> proxies;  // canonical addresses
    int listenFd = -1;
    int port = -1;

    int metricsFd = -1;
    int metricsPort = -1;
    Timings timings[kRoutes];
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool running = false;
    // Every open connection, for the watch that ends requests past their deadline.
    std::map<MHD_Connection*, Watched> open;
    std::map<std::string, int> perClient;  // open connections by ClientKey

    // Who sent a request, for the count of new entries: the peer's address, or behind a
    // trusted proxy the last address of its X-Forwarded-For (the proxy's own when it gave none).
    std::string ClientOf(MHD_Connection* c) const {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        const std::string peer = info ? AddressText(info->client_addr) : "";
        if (!proxies.count(peer)) return ClientKey(peer);
        const char* forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For");
        if (!forwarded) return ClientKey(peer);
        const std::string list = forwarded;
        const size_t comma = list.rfind(',');
        const std::string last = CanonicalAddress(comma == std::string::npos ? list : list.substr(comma + 1));
        return ClientKey(last.empty() ? peer : last);
    }

    struct Answer {
        int status = 200;
        std::string body;
        long retryAfter = 0;  // seconds, for a 429
    };

    Answer Put(MHD_Connection* c, const std::string& key, const std::string& body) {
        auto error = [](int status, const std::string& why) { return Answer{status, nlohmann::json{{"error", why}}.dump()}; };
        if (body.size() > kMaxBody) return error(413, kTooLarge);
        std::string why;
        std::optional<Entry> entry = ParseWrite(key, body, why);
        if (!entry) return error(400, why);
        const char* given = MHD_lookup_connection_value(c, MHD_HEADER_KIND, kSecretHeader);
        const std::string secret = given ? given : "";
        if (secret.empty()) return error(403, "a write needs the installation's secret");
        if (secret.size() < 16 || secret.size() > 256) return error(400, "the secret must be 16 to 256 bytes");
        try {
            // Two tries: another request may create or rewrite the entry between the steps.
            for (int attempt = 0; attempt < 2; ++attempt) {
                std::optional<Owner> owner = store.FindOwner(entry->guid);
                bool done = false;
                if (!owner) {
                    // Only creations are counted: a flood of new entries from one client would
                    // push every listing past what the game reads and leave every board empty.
                    const std::string client = ClientOf(c);
                    long wait = 0;
                    if (!creations.Take(client, wait)) {
                        Answer a = error(429, "too many new entries from this address; try again later");
                        a.retryAfter = wait;
                        return a;
                    }
                    done = store.Insert(*entry, MakeOwner(secret));
                    if (!done) creations.Return(client);
                } else {
                    if (!Matches(*owner, secret)) return error(403, "the entry belongs to another player");
                    done = store.Update(*entry, *owner);
                }
                if (done) return {200, ToJson(*entry).dump()};
            }
            return error(409, "the entry changed during the write; try again");
        } catch (const std::exception& e) {
            std::cerr << "battle-leaderboard: write failed: " << e.what() << "\n";
            return error(500, "the store failed");
        }
    }

    // The full listing, made a page at a time as the client reads it.
    MHD_Result Get(MHD_Connection* c, int& status) {
        status = 200;
        const char* order = nullptr;
        if (MHD_lookup_connection_value_n(c, MHD_GET_ARGUMENT_KIND, "orderBy", 7, &order, nullptr) == MHD_YES &&
            (!order || std::string(order) != "\"score\""))
            return SendError(c, status = 400, "entries can only be ordered by \"score\"");
        auto listing = std::make_unique<Listing>(store);
        try {
            listing->Start();
        } catch (const std::exception& e) {
            std::cerr << "battle-leaderboard: listing failed: " << e.what() << "\n";
            return SendError(c, status = 500, "the store failed");
        }
        if (const std::string* text = nullptr; listing->Whole(text)) return Send(c, 200, *text, kJson);  // with its length
        const auto read = [](void* cls, std::uint64_t, char* buf, size_t max) -> ssize_t {
            try {
                const size_t n = static_cast<Listing*>(cls)->Read(buf, max);
                return n == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(n);
            } catch (const std::exception& e) {
                // The status is sent already: the client sees the listing cut short.
                std::cerr << "battle-leaderboard: listing failed: " << e.what() << "\n";
                return MHD_CONTENT_READER_END_WITH_ERROR;
            }
        };
        const auto done = [](void* cls) { delete static_cast<Listing*>(cls); };
        MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, read, listing.get(), done);
        if (!r) return MHD_NO;
        listing.release();  // the response's now: `done` deletes it
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kJson);
        const MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
        MHD_destroy_response(r);
        return ok;
    }

    // `GET /users/ranking.json?player={guid}[&top=N][&orderBy="score"]`: the N best entries
    // (5 unless told, at most kMaxTop) and the player's own with its place, a few hundred bytes
    // whatever the size of the board.
    Answer Ranking(MHD_Connection* c) {
        auto error = [](int status, const std::string& why) { return Answer{status, nlohmann::json{{"error", why}}.dump()}; };
        auto argument = [c](const char* name) -> std::optional<std::string> {
            const char* v = nullptr;
            if (MHD_lookup_connection_value_n(c, MHD_GET_ARGUMENT_KIND, name, std::strlen(name), &v, nullptr) != MHD_YES)
                return std::nullopt;
            return std::string(v ? v : "");
        };
        if (auto order = argument("orderBy"); order && *order != "\"score\"")
            return error(400, "entries can only be ordered by \"score\"");
        size_t top = kRankingTop;
        if (auto t = argument("top")) {
            char* end = nullptr;
            const long n = std::strtol(t->c_str(), &end, 10);
            if (t->empty() || *end || n < 1 || n > static_cast<long>(kMaxTop))
                return error(400, "top must be a whole number from 1 to " + std::to_string(kMaxTop));
            top = static_cast<size_t>(n);
        }
        const std::string player = argument("player").value_or("");
        if (!player.empty() && !IsUuid(player)) return error(400, "player must be a UUID in lowercase text form");
        try {
            const Standing s = store.Rank(top, player);
            auto placed = [](const Placed& p) {
                nlohmann::ordered_json j;
                j["position"] = p.position;
                const nlohmann::ordered_json members = ToJson(p.entry);
                for (auto it = members.begin(); it != members.end(); ++it) j[it.key()] = it.value();
                return j;
            };
            nlohmann::ordered_json out;
            out["top"] = nlohmann::ordered_json::array();
            for (const Placed& p : s.top) out["top"].push_back(placed(p));
            out["player"] = s.player ? placed(*s.player) : nlohmann::ordered_json();
            // A stored name that is not UTF-8 (an older server, a hand edit) is shown mended.
            return {200, out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
        } catch (const std::exception& e) {
            std::cerr << "battle-leaderboard: ranking failed: " << e.what() << "\n";
            return error(500, "the store failed");
        }
    }

    MHD_Result File(MHD_Connection* c, const std::string& path, int& status) {
        auto header = [c](const char* name) {
            const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
            return std::string(v ? v : "");
        };
        std::optional<WebAnswer> answer =
            web->Answer(path, header(MHD_HTTP_HEADER_ACCEPT_ENCODING), header(MHD_HTTP_HEADER_IF_NONE_MATCH));
        if (!answer) return SendError(c, status = 404, "no such resource");
        status = answer->notModified ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK;
        MHD_Response* r = nullptr;
        if (answer->notModified) {
            r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        } else {
            const std::uint64_t size = answer->file.size();
            r = MHD_create_response_from_fd64(size, answer->file.Release());  // closes it when done
        }
        if (!r) return MHD_NO;
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, answer->type);
        if (answer->encoding) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_ENCODING, answer->encoding);
        MHD_add_response_header(r, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
        if (!answer->etag.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, answer->etag.c_str());
        MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, answer->cacheControl);
        const MHD_Result ok = MHD_queue_response(c, answer->notModified ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK, r);
        MHD_destroy_response(r);
        return ok;
    }

    // Called once the headers are in (with *state null), then for every piece of the body,
    // then once more with nothing left to read: the moment to answer.
    MHD_Result Handle(MHD_Connection* c, const char* url, const char* method, const char* data, size_t* size,
                      void** state) {
        const std::string path = url;
        const std::string verb = method;
        const bool write = verb == MHD_HTTP_METHOD_PUT && path.size() > 12 && path.compare(0, 7, "/users/") == 0 &&
                           path.compare(path.size() - 5, 5, ".json") == 0 &&
                           path.find('/', 7) == std::string::npos;
        if (!*state) {
            int status = 400;
            if (const std::string why = FramingFault(c, url, method, static_cast<size_t>(limits.connectionMemory), status);
                !why.empty())
                return SendErrorAndClose(c, status, why);
            if (write) {
                // A body announced as far over the limit is refused before it is read.
                const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
                if (length && std::strtoull(length, nullptr, 10) > kMaxUpload) return SendError(c, 413, kTooLarge);
            }
            *state = new Request;
            return MHD_YES;
        }
        auto* request = static_cast<Request*>(*state);
        if (*size > 0) {
            // Kept only up to one byte past the limit: enough to know it is too large.
            const size_t room = kMaxBody + 1 - std::min(request->body.size(), kMaxBody + 1);
            request->body.append(data, std::min(*size, room));
            request->tooLarge = request->tooLarge || *size > room;
            *size = 0;
            return MHD_YES;
        }
        auto timed = [&](Route route, int status, MHD_Result sent) {
            timings[route].Add(std::chrono::steady_clock::now() - request->since, status);
            return sent;
        };
        if (write) {
            const std::string key = path.substr(7, path.size() - 12);
            const Answer a = request->tooLarge ? Answer{413, nlohmann::json{{"error", kTooLarge}}.dump()}
                                               : Put(c, key, request->body);
            if (a.retryAfter > 0) return timed(kWriteRoute, 429, SendRetryLater(c, a.body, a.retryAfter));
            return timed(kWriteRoute, a.status, Send(c, a.status, a.body, kJson));
        }
        const bool read = verb == MHD_HTTP_METHOD_GET || verb == MHD_HTTP_METHOD_HEAD;  // HEAD: the library drops the body
        int status = 200;
        if (read && path == "/users.json") {
            const MHD_Result sent = Get(c, status);
            return timed(kListingRoute, status, sent);  // to its first page
        }
        if (read && path == kRankingPath) {
            const Answer a = Ranking(c);
            return timed(kRankingRoute, a.status, Send(c, a.status, a.body, kJson));
        }
        if (read && web) {
            const MHD_Result sent = File(c, path, status);
            return timed(kFileRoute, status, sent);
        }
        return timed(kOtherRoute, 404, SendError(c, 404, "no such resource"));
    }

    // What the metrics address answers: the timings by route and the ranking's lag. Nothing
    // in it names a player or carries a secret.
    std::string Metrics() {
        nlohmann::ordered_json j;
        j["uptime_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        {
            std::lock_guard<std::mutex> lock(mutex);
            j["connections"] = open.size();
        }
        j["routes"] = nlohmann::ordered_json::object();
        for (int r = 0; r < kRoutes; ++r) j["routes"][kRouteNames[r]] = timings[r].ToJson();
        std::optional<RankingLag> lag;
        try {
            lag = store.Lag();
        } catch (const std::exception&) {
        }
        std::optional<WriteBatches> batches;
        try {
            batches = store.Batches();
        } catch (const std::exception&) {
        }
        if (batches) {
            j["write_batches"] = {{"batches", batches->batches},
                                  {"writes", batches->writes},
                                  {"commit_seconds", batches->commitSeconds},
                                  {"settle_seconds", batches->settleSeconds}};
        } else {
            j["write_batches"] = nullptr;
        }
        if (lag) {
            j["ranking_lag"] = {{"pending", lag->pending}, {"oldest_seconds", lag->oldestSeconds}, {"alarm", lag->alarm}};
        } else {
            j["ranking_lag"] = nullptr;
        }
        return j.dump();
    }

    MHD_Result HandleMetrics(MHD_Connection* c, const char* url, const char* method) {
        if (std::string(method) != MHD_HTTP_METHOD_GET || std::string(url) != "/metrics.json")
            return SendError(c, 404, "no such resource");
        return Send(c, 200, Metrics(), kJson);
    }

    // Each connection may take its request at most `requestDeadline` from its opening or the
    // end of its last request: the library's own timeout counts from the last byte received,
    // which a client trickling one byte at a time keeps renewing.
    void Notify(MHD_Connection* c, MHD_ConnectionNotificationCode code) {
        std::lock_guard<std::mutex> lock(mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* from = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            const std::string client = ClientKey(from ? AddressText(from->client_addr) : "");
            if (info) {
                open[c] = {info->connect_fd, std::chrono::steady_clock::now() + limits.requestDeadline, client};
                ++perClient[client];
            }
        } else if (auto it = open.find(c); it != open.end()) {
            if (--perClient[it->second.client] <= 0) perClient.erase(it->second.client);
            open.erase(it);  // before the library closes the socket, so the watch never shuts another's
        }
    }

    // Whether a new connection from `a` may open: each address holds at most
    // `connectionsPerAddress` at once (trusted proxies any number, up to the server's limit).
    bool Admit(const sockaddr* a) {
        const std::string peer = AddressText(a);
        if (proxies.count(peer) || limits.connectionsPerAddress <= 0) return true;
        std::lock_guard<std::mutex> lock(mutex);
        auto it = perClient.find(ClientKey(peer));
        return it == perClient.end() || it->second < limits.connectionsPerAddress;
    }

    void Completed(MHD_Connection* c, void** state) {
        delete static_cast<Request*>(*state);
        *state = nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        auto it = open.find(c);
        if (it != open.end()) it->second.deadline = std::chrono::steady_clock::now() + limits.requestDeadline;
    }

    // Until Stop: shuts down the sockets of connections past their deadline; the library then
    // sees them end and frees them.
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            const auto now = std::chrono::steady_clock::now();
            for (auto& [connection, w] : open) {
                if (w.deadline <= now && w.fd >= 0) {
                    ::shutdown(w.fd, SHUT_RDWR);
                    w.fd = -1;
                }
            }
            wake.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
};

Server::Server(Store& store, const WebFolder* web, const ServerLimits& limits)
    : impl_(std::make_unique<Impl>(store, web, limits)) {}

Server::~Server() {
    Stop();
    if (impl_->listenFd >= 0) ::close(impl_->listenFd);
    if (impl_->metricsFd >= 0) ::close(impl_->metricsFd);
}

namespace {

// A listening socket on host:port (port 0: any free one) and the port bound; -1 when none.
int Listen(const std::string& host, int port, int& bound) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

}  // namespace

int Server::Bind(const std::string& host, int port) {
    const int fd = Listen(host, port, impl_->port);
    if (fd < 0) return -1;
    impl_->listenFd = fd;
    return impl_->port;
}

int Server::BindMetrics(const std::string& host, int port) {
    const int fd = Listen(host, port, impl_->metricsPort);
    if (fd < 0) return -1;
    impl_->metricsFd = fd;
    return impl_->metricsPort;
}

void Server::Run() {
    Impl& m = *impl_;
    if (m.listenFd < 0) return;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (m.stopping) return;
    }
    const auto handle = [](void* self, MHD_Connection* c, const char* url, const char* method, const char*,
                           const char* data, size_t* size, void** state) {
        return static_cast<Impl*>(self)->Handle(c, url, method, data, size, state);
    };
    const auto completed = [](void* self, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        static_cast<Impl*>(self)->Completed(c, state);
    };
    const auto notify = [](void* self, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
        static_cast<Impl*>(self)->Notify(c, code);
    };
    const auto admit = [](void* self, const sockaddr* a, socklen_t) {
        return static_cast<Impl*>(self)->Admit(a) ? MHD_YES : MHD_NO;
    };
    // Kept within the process's descriptor limit, with room for the store's files.
    long connections = m.limits.connections;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        connections = std::min<long>(connections, static_cast<long>(files.rlim_cur) - 64);
    connections = std::max<long>(connections, m.limits.threads);
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(m.limits.idleTimeout).count();
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, static_cast<MHD_AcceptPolicyCallback>(admit), &m,
        static_cast<MHD_AccessHandlerCallback>(handle), &m,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(m.listenFd),
        MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(m.limits.threads),
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(connections),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::max<long long>(1, idle)),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(m.limits.connectionMemory) * 3,
        MHD_OPTION_NOTIFY_COMPLETED, static_cast<MHD_RequestCompletedCallback>(completed), &m,
        MHD_OPTION_NOTIFY_CONNECTION, static_cast<MHD_NotifyConnectionCallback>(notify), &m,
        MHD_OPTION_UNESCAPE_CALLBACK, &Unescape, nullptr,
        MHD_OPTION_END);
    if (!daemon) {
        std::cerr << "battle-leaderboard: the HTTP server did not start\n";
        return;
    }
    m.listenFd = -1;  // the library's now: it closes it when it stops
    MHD_Daemon* metrics = nullptr;
    if (m.metricsFd >= 0) {
        const auto answer = [](void* self, MHD_Connection* c, const char* url, const char* method, const char*,
                               const char*, size_t* size, void** state) {
            if (!*state) {  // the headers: the body, if any, is not wanted
                *state = self;
                return MHD_YES;
            }
            if (*size > 0) {
                *size = 0;
                return MHD_YES;
            }
            return static_cast<Impl*>(self)->HandleMetrics(c, url, method);
        };
        metrics = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr,
                                   static_cast<MHD_AccessHandlerCallback>(answer), &m,
                                   MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(m.metricsFd),
                                   MHD_OPTION_CONNECTION_LIMIT, 16u, MHD_OPTION_CONNECTION_TIMEOUT, 10u,
                                   MHD_OPTION_END);
        if (!metrics) std::cerr << "battle-leaderboard: the metrics address did not start\n";
        else m.metricsFd = -1;
    }
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.running = true;
    }
    m.Watch();  // until Stop
    if (metrics) MHD_stop_daemon(metrics);
    MHD_stop_daemon(daemon);
    std::lock_guard<std::mutex> lock(m.mutex);
    m.running = false;
    m.open.clear();
    m.perClient.clear();
}

bool Server::Running() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->running;
}

void Server::Stop() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
}

}  // namespace leaderboard_server
