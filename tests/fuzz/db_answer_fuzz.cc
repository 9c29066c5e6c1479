// libFuzzer target for the leaderboard client's reading of a server's answers (built by
// scripts/test-fuzz.sh, not part of the unit tests): any answer gives a value or a
// DatabaseException, never a crash, a hang or a runaway allocation; no value is nested deeper
// than the client accepts, a listing's snapshot holds every child of the value once, and a
// ranking (a server's, or worked out from the value) places its entries from 1.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/database_store.h"

namespace db = platform::db;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    db::Value v;
    try {
        v = db::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const db::DatabaseException&) {
        return 0;
    }
    // Depth of what came back, walked without recursion.
    std::vector<std::pair<const db::Value*, std::size_t>> open{{&v, 0}};
    while (!open.empty()) {
        auto [at, depth] = open.back();
        open.pop_back();
        const bool container = at->AsMap() || at->AsList();
        if (container && depth >= db::kMaxJsonDepth) std::abort();
        if (const auto* m = at->AsMap())
            for (const auto& [k, child] : *m) open.push_back({&child, depth + 1});
        if (const auto* l = at->AsList())
            for (const auto& child : *l) open.push_back({&child, depth + 1});
    }
    db::DataSnapshot s = db::MakeSnapshot("users", v, "score");
    std::size_t expected = 0;
    if (const auto* m = v.AsMap()) expected = m->size();
    if (const auto* l = v.AsList())
        for (const auto& child : *l) expected += child.IsNull() ? 0 : 1;
    if (s.Children().size() != expected) std::abort();
    // As a ranked answer: placed entries or a DatabaseException; as a node: a ranking whose
    // places run from 1 and whose chosen child, when there, has a place among them.
    try {
        for (const db::Placed& p : db::ParseRanking(v).top)
            if (p.position < 1) std::abort();
    } catch (const db::DatabaseException&) {
    }
    const db::Ranking r = db::RankNode(v, "score", 5, s.Children().empty() ? "" : s.Children().front().Key());
    for (std::size_t i = 0; i < r.top.size(); ++i)
        if (r.top[i].position != static_cast<std::int64_t>(i) + 1) std::abort();
    if (r.own && (r.own->position < 1 || r.own->position > static_cast<std::int64_t>(expected))) std::abort();
    return 0;
}
