// The board's order kept in Redis beside the PostgreSQL record: one sorted set of identifiers
// by score, whose ZREVRANK answers a place in O(log n). Redis orders equal scores by member,
// byte by byte, and ZREVRANK reverses that too: the greater identifier first, as the panel
// shows ties. Scores up to 2^53 are exact in its doubles.
//
// The set is derived data: it can always be made again from the record. A marker holds the
// run id of the Redis process that holds a complete set; a restarted Redis (empty, or
// reloaded from an older snapshot) has another run id, so the servers see that its set cannot
// be trusted, answer from PostgreSQL alone meanwhile, and one of them builds it again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace leaderboard_server {

class RedisRanking {
public:
    using Score = std::pair<std::string, std::int64_t>;  // identifier, score

    // The place of one entry (0 for the best) and the score the set holds for it.
    struct Place {
        std::int64_t rank = 0;
        std::int64_t score = 0;
    };
    struct Answer {
        bool ready = false;          // the set is complete; without it nothing else is filled
        std::vector<Score> top;      // best first
        std::optional<Place> player;
    };

    // "HOST:PORT"; connections are made when needed, up to `pool` at once.
    RedisRanking(const std::string& address, size_t pool);
    ~RedisRanking();
    RedisRanking(const RedisRanking&) = delete;
    RedisRanking& operator=(const RedisRanking&) = delete;

    // Sets these scores (idempotent). Throws StoreError when Redis cannot be reached.
    void Push(const std::vector<Score>& scores);
    // The `count` best and the place of `guid` (empty: none), with whether the set is complete,
    // in one round trip.
    Answer Read(size_t count, const std::string& guid);
    // Whether the set is complete in the Redis running now.
    bool Ready();
    // The right to build the set again, for a while: true for at most one server at a time.
    bool ClaimRebuild();
    // Keeps the claim for another while; false when it was lost (the building stops).
    bool KeepRebuild();
    // Empties the set before building it again.
    void StartRebuild();
    // Marks the set complete for the Redis running now and gives the claim up.
    void FinishRebuild();
    // Empties the set and marks it complete (an empty board).
    void Clear();
    // The set's size.
    std::int64_t Size();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace leaderboard_server
