// The ranking in Redis through hiredis: a small pool of blocking connections, every command
// sent as an argument vector (identifiers are never spliced into command text), several
// commands pipelined into one round trip.
#include "leaderboard_server/redis_ranking.h"

#include <hiredis/hiredis.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <random>

#include "leaderboard_server/store.h"

namespace leaderboard_server {

namespace {

constexpr const char* kRank = "battle-board:rank";
constexpr const char* kReady = "battle-board:ready";
// Holds the claim token of the server that is rebuilding, and expires by itself.
constexpr const char* kRebuild = "battle-board:rebuild";
constexpr const char* kClaimMs = "30000";  // a builder that stops keeping its claim loses it
constexpr size_t kPerCommand = 1000;      // members per ZADD

// One reply, freed with it.
struct Reply {
    // Owned. A copy of a Reply would free the same reply twice, so pass it by reference or move
    // the vector that holds it.
    redisReply* r = nullptr;
    ~Reply() {
        if (r) freeReplyObject(r);
    }
};

// Null, nil and error replies become an empty string, which callers read as "not there". The
// length is used so that bytes after a NUL survive.
std::string Text(const redisReply* r) {
    return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                                 : std::string();
}

// Redis may send a score as text, so "1500" gives 1500. It goes through a double because large
// values can come in exponent form. Nil gives 0, so a caller that must tell a missing member from
// a score of 0 has to check the type first.
std::int64_t Number(const redisReply* r) {
    if (!r) return 0;
    if (r->type == REDIS_REPLY_INTEGER) return r->integer;
    if (r->type == REDIS_REPLY_STRING)
        return static_cast<std::int64_t>(std::stod(std::string(r->str, r->len)));
    return 0;
}

}  // namespace

struct RedisRanking::Impl {
    struct Conn {
        redisContext* c = nullptr;
        std::string runId;    // of the Redis process it reached
        bool broken = false;  // replies left unread: never used again
    };

    std::string host;
    int port = 6379;
    size_t limit;
    std::string claim;  // this server's token for the right to rebuild
    // Guards `idle` and `open`. It is not held while a connection is made or a command runs.
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<Conn> idle;
    // Connections idle, leased or being made; never more than `limit`.
    size_t open = 0;

    Conn Connect() {
        Conn k;
        k.c = redisConnectWithTimeout(host.c_str(), port, timeval{2, 0});
        // hiredis gives null when it cannot allocate, otherwise a context with `err` set that must
        // still be freed. The message lives inside that context, so it is copied first.
        if (!k.c || k.c->err) {
            const std::string why = k.c ? k.c->errstr : "out of memory";
            if (k.c) redisFree(k.c);
            throw StoreError("Redis: cannot connect to " + host + ":" + std::to_string(port) + ": " + why);
        }
        // The timeout above covers connecting; this one bounds later reads and writes, so a silent
        // Redis cannot hold a lease forever.
        redisSetTimeout(k.c, timeval{2, 0});
        Reply info;
        info.r = static_cast<redisReply*>(redisCommand(k.c, "INFO server"));
        const std::string text = Text(info.r);
        const size_t at = text.find("run_id:");
        if (at == std::string::npos) {
            redisFree(k.c);
            throw StoreError("Redis: INFO gave no run id");
        }
        // Skips the 7 characters of "run_id:" and stops at the line end: found at 40 with the line
        // ending at 87, the id is 87 - 40 - 7 = 40 characters. It stays right for the connection's
        // life, since a restart of Redis ends the connection.
        k.runId = text.substr(at + 7, text.find_first_of("\r\n", at) - at - 7);
        return k;
    }

    // A connection for one call; a broken one is dropped instead of going back.
    class Lease {
    public:
        explicit Lease(Impl& m) : m_(m) {
            std::unique_lock<std::mutex> lock(m.mutex);
            // Blocks with no time limit until a connection comes back or there is room for a new
            // one, so a thread that already holds a lease should not take a second.
            m.freed.wait(lock, [&] { return !m.idle.empty() || m.open < m.limit; });
            if (!m.idle.empty()) {
                k_ = m.idle.back();
                m.idle.pop_back();
                return;
            }
            // The place is reserved before unlocking, so slow connects do not block other threads
            // and still cannot exceed the limit.
            ++m.open;
            lock.unlock();
            try {
                k_ = m.Connect();
            } catch (...) {
                // The destructor does not run when the constructor throws, so the reserved place
                // is given back here and a waiter is woken to try.
                lock.lock();
                --m.open;
                m.freed.notify_one();
                throw;
            }
        }
        ~Lease() {
            std::lock_guard<std::mutex> lock(m_.mutex);
            if (k_.c && !k_.c->err && !k_.broken) {
                m_.idle.push_back(k_);
            } else {
                if (k_.c) redisFree(k_.c);
                --m_.open;
            }
            // Either a connection or a free place has appeared, enough for one waiter.
            m_.freed.notify_one();
        }
        Conn& operator*() { return k_; }
        Conn* operator->() { return &k_; }

    private:
        Impl& m_;
        Conn k_;
    };

    // Only writes the command into hiredis's output buffer; the first Get that finds no reply
    // waiting sends the buffer.
    static void Append(Conn& k, const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        if (redisAppendCommandArgv(k.c, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK)
            throw StoreError(std::string("Redis: ") + k.c->errstr);
    }

    static void Get(Conn& k, Reply& out) {
        void* r = nullptr;
        if (redisGetReply(k.c, &r) != REDIS_OK || !r)
            throw StoreError(std::string("Redis: ") + (k.c->err ? k.c->errstr : "no reply"));
        // Handed to `out` before the type check, so an error reply is freed too when this throws.
        out.r = static_cast<redisReply*>(r);
        if (out.r->type == REDIS_REPLY_ERROR) throw StoreError("Redis: " + std::string(out.r->str, out.r->len));
    }

    // Sends the commands in one round trip; the replies in order.
    static std::vector<Reply> Pipeline(Conn& k, const std::vector<std::vector<std::string>>& commands) {
        std::vector<Reply> replies(commands.size());
        try {
            for (const auto& c : commands) Append(k, c);
            for (auto& r : replies) Get(k, r);
        } catch (...) {
            // One failed reply leaves the later ones unread, and the next user would take them for
            // its own. The lease therefore closes the connection, even after a plain error reply.
            k.broken = true;
            throw;
        }
        return replies;
    }
};

RedisRanking::RedisRanking(const std::string& address, size_t pool) : impl_(std::make_unique<Impl>()) {
    // "HOST:6380" gives port 6380; without a colon the default stays. A port that is not a number
    // makes std::stoi throw.
    const size_t colon = address.rfind(':');
    impl_->host = colon == std::string::npos ? address : address.substr(0, colon);
    if (colon != std::string::npos) impl_->port = std::stoi(address.substr(colon + 1));
    // With a limit of 0 the first lease would wait forever.
    impl_->limit = std::max<size_t>(1, pool);
    std::random_device rd;
    // The process id alone could repeat on another machine, hence the random numbers.
    impl_->claim = std::to_string(::getpid()) + "-" + std::to_string(rd()) + std::to_string(rd());
}

RedisRanking::~RedisRanking() {
    // Frees idle connections only, so no call may still be running.
    for (auto& k : impl_->idle) redisFree(k.c);
}

void RedisRanking::Push(const std::vector<Score>& scores) {
    Impl::Lease k(*impl_);
    std::vector<std::vector<std::string>> commands;
    // 2500 scores become commands of 1000, 1000 and 500. They are not one transaction: after a
    // failure some may be applied, and pushing the same scores again is harmless.
    for (size_t i = 0; i < scores.size(); i += kPerCommand) {
        std::vector<std::string> zadd{"ZADD", kRank};
        for (size_t j = i; j < std::min(scores.size(), i + kPerCommand); ++j) {
            zadd.push_back(std::to_string(scores[j].second));
            zadd.push_back(scores[j].first);
        }
        commands.push_back(std::move(zadd));
    }
    Impl::Pipeline(*k, commands);
}

// `count` must be at least 1. ZREVRANGE includes its end, so 5 asks for 0 to 4, while 0 would ask
// for 0 to -1, which Redis takes as the whole set.
RedisRanking::Answer RedisRanking::Read(size_t count, const std::string& guid) {
    Impl::Lease k(*impl_);
    // One transaction: the top and the player's place and score are of the same moment.
    std::vector<std::vector<std::string>> commands{
        {"MULTI"}, {"GET", kReady}, {"ZREVRANGE", kRank, "0", std::to_string(static_cast<long long>(count) - 1), "WITHSCORES"}};
    if (!guid.empty()) {
        commands.push_back({"ZREVRANK", kRank, guid});
        commands.push_back({"ZSCORE", kRank, guid});
    }
    commands.push_back({"EXEC"});
    std::vector<Reply> replies = Impl::Pipeline(*k, commands);
    // The earlier replies just acknowledge MULTI and the queued commands; EXEC's array holds the
    // results in order: marker, top, then place and score when a guid was given.
    const redisReply* all = replies.back().r;
    Answer out;
    if (!all || all->type != REDIS_REPLY_ARRAY || all->elements < 2) throw StoreError("Redis: the transaction failed");
    // A missing marker reads as empty text and so does not match.
    out.ready = Text(all->element[0]) == k->runId;
    if (!out.ready) return out;
    const redisReply* top = all->element[1];
    // Members and scores alternate in one flat array, hence the step of two.
    for (size_t i = 0; top->type == REDIS_REPLY_ARRAY && i + 1 < top->elements; i += 2)
        out.top.push_back({Text(top->element[i]), Number(top->element[i + 1])});
    // ZREVRANK answers nil for an identifier outside the set, which leaves `player` empty.
    if (!guid.empty() && all->elements >= 4 && all->element[2]->type == REDIS_REPLY_INTEGER)
        out.player = Place{all->element[2]->integer, Number(all->element[3])};
    return out;
}

bool RedisRanking::Ready() {
    Impl::Lease k(*impl_);
    std::vector<Reply> r = Impl::Pipeline(*k, {{"GET", kReady}});
    return Text(r[0].r) == k->runId;
}

bool RedisRanking::ClaimRebuild() {
    Impl::Lease k(*impl_);
    // NX makes the test and the write one step. When the key exists, even with this server's own
    // token, the reply is nil and the result false.
    std::vector<Reply> r = Impl::Pipeline(*k, {{"SET", kRebuild, impl_->claim, "NX", "PX", kClaimMs}});
    return Text(r[0].r) == "OK";
}

bool RedisRanking::KeepRebuild() {
    Impl::Lease k(*impl_);
    // Comparing and extending in one script keeps a server whose claim has expired from prolonging
    // the claim of its successor.
    static const char* kKeep =
        "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end return 0";
    std::vector<Reply> r = Impl::Pipeline(*k, {{"EVAL", kKeep, "1", kRebuild, impl_->claim, kClaimMs}});
    return Number(r[0].r) == 1;
}

// Does not check the claim, so the caller must hold it. The ready marker is left as it is.
void RedisRanking::StartRebuild() {
    Impl::Lease k(*impl_);
    Impl::Pipeline(*k, {{"UNLINK", kRank}});
}

void RedisRanking::FinishRebuild() {
    Impl::Lease k(*impl_);
    // Checking the claim, writing the marker and dropping the claim happen as one step, so a
    // builder that lost its claim cannot declare the set complete.
    static const char* kFinish =
        "if redis.call('GET', KEYS[2]) == ARGV[1] then redis.call('SET', KEYS[1], ARGV[2]) redis.call('DEL', KEYS[2]) "
        "return 1 end return 0";
    std::vector<Reply> r = Impl::Pipeline(*k, {{"EVAL", kFinish, "2", kReady, kRebuild, impl_->claim, k->runId}});
    if (Number(r[0].r) != 1) throw StoreError("Redis: the claim to build the ranking was lost");
}

// Needs no claim and leaves one held by another server in place.
void RedisRanking::Clear() {
    Impl::Lease k(*impl_);
    Impl::Pipeline(*k, {{"UNLINK", kRank}, {"SET", kReady, k->runId}});
}

// Counts what is there now, complete or not; a missing set gives 0.
std::int64_t RedisRanking::Size() {
    Impl::Lease k(*impl_);
    std::vector<Reply> r = Impl::Pipeline(*k, {{"ZCARD", kRank}});
    return Number(r[0].r);
}

}  // namespace leaderboard_server
