// The database client's answers: JSON text to values (bounded in depth, built without
// recursion, so that a hostile answer cannot exhaust the stack) and values to snapshots in a
// query's order. Depends on nlohmann/json's event parser only.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/services/database_store.h"

namespace platform::db {

// ---- Values ---------------------------------------------------------------------------------

Value::Value(Map m) : v_(std::make_shared<const Map>(std::move(m))) {}
// The container sits behind a shared pointer to const, so copying a Value copies a pointer rather
// than the whole subtree, and no holder can change what the others see.
Value::Value(List l) : v_(std::make_shared<const List>(std::move(l))) {}

const Value::Map* Value::AsMap() const {
    auto* p = std::get_if<std::shared_ptr<const Map>>(&v_);
    return p ? p->get() : nullptr;
}
const Value::List* Value::AsList() const {
    auto* p = std::get_if<std::shared_ptr<const List>>(&v_);
    return p ? p->get() : nullptr;
}

// kind() casts the variant's index, so the order of the Kind enumerators and of the variant's
// alternatives must stay the same, or values would be reported and read as the wrong kind.
const char* Value::TypeName() const {
    switch (kind()) {
        case Kind::Null: return "Null";
        case Kind::Boolean: return "Boolean";
        case Kind::Int64: return "Int64";
        case Kind::Double: return "Double";
        case Kind::String: return "String";
        case Kind::Map: return "Map";
        case Kind::List: return "List";
    }
    return "Null";
}

namespace {

// Builds a Value from the parser's events with an explicit stack of open maps and lists. An
// empty map or list reads as absent; a member named twice keeps its last value.
class ValueBuilder {
public:
    using json = nlohmann::json;

    bool null() { return Put(Value()); }
    bool boolean(bool b) { return Put(Value(b)); }
    bool number_integer(json::number_integer_t i) { return Put(Value(static_cast<std::int64_t>(i))); }
    // The parser reports integers without a minus sign here. 9223372036854775807 still fits and
    // stays an Int64; 9223372036854775808 becomes a Double, so larger integers may lose their low
    // digits.
    bool number_unsigned(json::number_unsigned_t u) {
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Put(Value(static_cast<std::int64_t>(u)));
        return Put(Value(static_cast<double>(u)));
    }
    bool number_float(json::number_float_t d, const json::string_t&) { return Put(Value(static_cast<double>(d))); }
    bool string(json::string_t& s) { return Put(Value(std::move(s))); }
    bool binary(json::binary_t&) { return Put(Value()); }
    bool start_object(std::size_t) { return Open(true); }
    bool key(json::string_t& k) {
        // The name waits in the open map's frame until Put files the value. If that value is
        // itself a map or list, the name stays here while the inner frame lies on top.
        open_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }
    // Returning false makes sax_parse report failure; ParseJson then throws its own message
    // instead of the parser's.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool tooDeep = false;
    Value result;

private:
    struct Open_ {
        bool isMap;
        Value::Map map;
        Value::List list;
        std::string key;
    };
    bool Open(bool isMap) {
        // Tested before pushing, so the stack never holds more than kMaxJsonDepth frames and the
        // first container beyond that stops the parse.
        if (open_.size() >= kMaxJsonDepth) {
            tooDeep = true;
            return false;  // stops the parse
        }
        open_.push_back(Open_{isMap, {}, {}, {}});
        return true;
    }
    bool Close() {
        // The frame has to leave the stack before Put, which files into whatever is on top. For
        // {"a":{"b":1}} the inner map is popped and put under "a" in the outer one; the outer is
        // popped last, finds the stack empty and becomes the result.
        Open_ done = std::move(open_.back());
        open_.pop_back();
        // Emptiness is judged by the count of members, not by their values: {"a":{}} becomes a map
        // whose "a" is Null, and that map is not empty.
        if (done.isMap) return Put(done.map.empty() ? Value() : Value(std::move(done.map)));
        return Put(done.list.empty() ? Value() : Value(std::move(done.list)));
    }
    bool Put(Value v) {
        if (open_.empty()) {
            result = std::move(v);
        } else if (open_.back().isMap) {
            // A null member is kept: it is there, with no value.
            open_.back().map.insert_or_assign(std::move(open_.back().key), std::move(v));
        } else {
            open_.back().list.push_back(std::move(v));
        }
        return true;
    }
    std::vector<Open_> open_;
};

}  // namespace

Value ParseJson(std::string_view text) {
    ValueBuilder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    // Tested before `ok`, because stopping at the depth limit also makes sax_parse return false
    // and would otherwise be reported as text that is not JSON.
    if (builder.tooDeep)
        throw DatabaseException("the value is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    if (!ok) throw DatabaseException("the value is not JSON");
    return std::move(builder.result);
}

// ---- Query order -----------------------------------------------------------------------------

namespace {

// Query order of child values: absent, booleans (false first), numbers, texts, then the rest.
int Rank(const Value& v) {
    // Int64 and Double share a rank so that 2 and 2.5 are compared as numbers rather than by type.
    // Lists fall in the last group together with maps.
    switch (v.kind()) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Boolean: return 1;
        case Value::Kind::Int64:
        case Value::Kind::Double: return 2;
        case Value::Kind::String: return 3;
        default: return 4;
    }
}

// To be called only for the two number kinds, since AsDouble is null for others. Where long double
// has a 64-bit significand, as on x86 Linux, neighbours such as 9007199254740992 and
// 9007199254740993 stay apart; a double would merge them.
long double Number(const Value& v) {
    if (auto* i = v.AsInt64()) return static_cast<long double>(*i);
    return static_cast<long double>(*v.AsDouble());
}

// Negative, zero or positive as a comes before, with or after b.
int CompareValues(const Value& a, const Value& b) {
    int ra = Rank(a), rb = Rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 1: return static_cast<int>(*a.AsBool()) - static_cast<int>(*b.AsBool());
        case 2: {
            long double x = Number(a), y = Number(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case 3: return a.AsString()->compare(*b.AsString()) < 0 ? -1 : *a.AsString() == *b.AsString() ? 0 : 1;
        // Two absent values, or two maps or lists, count as equal; MakeSnapshot then decides by
        // key.
        default: return 0;
    }
}

// A child that is not a map has no members and so sorts as one whose member is absent. The static
// Null gives that case a reference that outlives the call.
const Value& Member(const Value& v, const std::string& name) {
    static const Value none;
    if (const auto* m = v.AsMap()) {
        auto it = m->find(name);
        if (it != m->end()) return it->second;
    }
    return none;
}

}  // namespace

DataSnapshot MakeSnapshot(const std::string& key, Value value, const std::string& orderBy) {
    std::vector<DataSnapshot> children;
    if (const auto* m = value.AsMap()) {
        for (const auto& [k, v] : *m) children.emplace_back(k, v, std::vector<DataSnapshot>{});
    } else if (const auto* l = value.AsList()) {
        // A list's children are keyed by index, and gaps are skipped without renumbering:
        // [5,null,7] gives "0" and "2". A map's null members, in contrast, are kept as children.
        for (size_t i = 0; i < l->size(); ++i)
            if (!(*l)[i].IsNull()) children.emplace_back(std::to_string(i), (*l)[i], std::vector<DataSnapshot>{});
    }
    if (!orderBy.empty()) {
        // Equal values go by key compared as text, so "10" comes before "2". With a:5, b:5 and c
        // lacking the member, the order is c, a, b.
        std::stable_sort(children.begin(), children.end(), [&](const DataSnapshot& a, const DataSnapshot& b) {
            int c = CompareValues(Member(a.GetValue(), orderBy), Member(b.GetValue(), orderBy));
            return c != 0 ? c < 0 : a.Key() < b.Key();
        });
    }
    return DataSnapshot(key, std::move(value), std::move(children));
}

// ---- Rankings ----------------------------------------------------------------------------------

Ranking RankNode(const Value& node, const std::string& orderBy, std::size_t count, const std::string& key) {
    // The order is ascending, so place n - i counts from the end. For values 10, 30 and 20 the
    // sorted children are 10, 20, 30: index 2 gets place 1 and index 0 place 3. A count above n
    // simply returns them all.
    const DataSnapshot all = MakeSnapshot("", node, orderBy);
    const std::vector<DataSnapshot>& children = all.Children();
    const auto n = static_cast<std::int64_t>(children.size());
    Ranking out;
    for (std::int64_t i = n - 1; i >= 0 && out.top.size() < count; --i)
        out.top.push_back({n - i, children[static_cast<size_t>(i)]});
    // The search covers the whole node, so the chosen child is found with its true place even when
    // it lies below the top entries, and is reported a second time when it is among them.
    if (!key.empty())
        for (std::int64_t i = 0; i < n; ++i)
            if (children[static_cast<size_t>(i)].Key() == key) out.own = Placed{n - i, children[static_cast<size_t>(i)]};
    return out;
}

namespace {

// One entry of a ranked answer: its members but "position" are the entry, keyed by "guid".
Placed PlacedOf(const Value& v) {
    const Value::Map* m = v.AsMap();
    // The place must be written as an integer: 1.0 arrives as a Double, leaves this pointer null
    // and is refused.
    const std::int64_t* position = m && m->count("position") ? m->at("position").AsInt64() : nullptr;
    const std::string* key = m && m->count("guid") ? m->at("guid").AsString() : nullptr;
    if (!position || *position < 1 || !key || key->empty())
        throw DatabaseException("the ranking's answer has an entry without a place or an identifier");
    // The parsed map is shared and const, so "position" is removed from a copy. "guid" stays among
    // the members as well as being the key.
    Value::Map members = *m;
    members.erase("position");
    return {*position, DataSnapshot(*key, Value(std::move(members)), {})};
}

}  // namespace

Ranking ParseRanking(const Value& answer) {
    const Value::Map* m = answer.AsMap();
    if (!m) throw DatabaseException("the ranking's answer is not an object");
    Ranking out;
    // An empty list reads as absent: a board with no entries.
    if (auto top = m->find("top"); top != m->end() && !top->second.IsNull()) {
        const Value::List* list = top->second.AsList();
        if (!list) throw DatabaseException("the ranking's answer has no list of the best");
        // The server's order and places are taken as they come, without sorting. One bad entry
        // throws and so fails the whole answer.
        for (const Value& v : *list) out.top.push_back(PlacedOf(v));
    }
    if (auto own = m->find("player"); own != m->end() && !own->second.IsNull()) out.own = PlacedOf(own->second);
    return out;
}

}  // namespace platform::db
