// libFuzzer target for the leaderboard client's reading of a server's answers (built by
// scripts/test-fuzz.sh, not part of the unit tests): any answer gives a value or a
// DatabaseException, never a crash, a hang or a runaway allocation; no value is nested deeper
// than the client accepts, and a listing's snapshot holds every child of the value once.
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
    return 0;
}
