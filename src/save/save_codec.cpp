// Encoding and decoding of the saved game's records on top of the MS-NRBF object model.
#include "save/save_codec.h"

#include <map>

namespace save {

namespace nrbf = platform::nrbf;
using nrbf::MemberType;
using nrbf::PrimitiveType;

namespace {

// Converts the saved records to and from an MS-NRBF object graph. Encode has an Encoder build the
// graph inside its document, filling the root's values by position, and then writes it out.
// Decoding reads the bytes into a document, checks the root's class and lets a Decoder fetch the
// members by name; the first failure stops it and becomes the result's error. Both directions
// remember upgrade records by address, so a record shared by two entries stays shared. An Encoder
// or Decoder serves a single record.
constexpr const char* kDictionary = "System.Collections.Generic.Dictionary`2";
constexpr const char* kComparer = "System.Collections.Generic.GenericEqualityComparer`1";
constexpr const char* kKeyValuePair = "System.Collections.Generic.KeyValuePair`2";

// The brackets hold a type and its library together, since the commas inside would otherwise look
// like the ones between arguments.
std::string SystemArg(const char* type) { return "[" + std::string(type) + ", " + std::string(nrbf::kSystemLibrary) + "]"; }
std::string GameArg(const char* type) { return "[" + std::string(type) + ", " + std::string(kLibraryName) + "]"; }

// What the format needs to know of a dictionary's key or value type.
template <class T> struct Type;
// The decoder compares the bare kName, while the writer needs Arg with the library and Member for
// the field's type. A new key or value type needs a specialisation here and an overload of both
// Encode and Decode.
template <> struct Type<std::int32_t> {
    static constexpr const char* kName = "System.Int32";
    static std::string Arg() { return SystemArg(kName); }
    static MemberType Member() { return MemberType::Primitive(PrimitiveType::Int32); }
};
template <> struct Type<std::string> {
    static constexpr const char* kName = "System.String";
    static std::string Arg() { return SystemArg(kName); }
    static MemberType Member() { return MemberType::String(); }
};
// The pointer stands for the class itself, as a class member in the format may be null. The class
// belongs to the game's library, not the system one.
template <> struct Type<std::shared_ptr<CombatUnitData>> {
    static constexpr const char* kName = "CombatUnitData";
    static std::string Arg() { return GameArg(kName); }
    static MemberType Member() { return MemberType::Class(kName, std::string(kLibraryName)); }
};

// For int keys and values this is "System.Collections.Generic.Dictionary`2[[System.Int32,
// ...],[System.Int32, ...]]". It serves as the declared type of a member and in the decoder's
// error message.
template <class K, class V>
std::string DictionaryName() { return std::string(kDictionary) + "[" + Type<K>::Arg() + "," + Type<V>::Arg() + "]"; }

// ---- Writing ------------------------------------------------------------------------------

class Encoder {
public:
    // The root belongs to doc_, so it must come from this Encoder's own Root and be written while
    // the Encoder is alive.
    nrbf::WriteResult Finish(const nrbf::Object& root) { return nrbf::Write(root); }

    // Describes the class and creates its instance. The order given here is the order of the
    // values, which the caller then fills by index.
    nrbf::Object& Root(const char* name, std::vector<std::pair<const char*, MemberType>> members) {
        auto info = std::make_shared<nrbf::ClassInfo>();
        info->name = name;
        info->library = std::string(kLibraryName);
        for (auto& [member, type] : members) {
            info->memberNames.emplace_back(member);
            info->memberTypes.push_back(std::move(type));
        }
        return doc_.NewClass(std::move(info));
    }

    // Equal strings become one string object, as the same string instance would be in .NET.
    nrbf::Value String(const std::optional<std::string>& s) {
        // An absent string becomes a null, not an empty string, so that reading it back gives an
        // absent one again.
        if (!s) return {};
        // The slot is made first and filled only when new, which takes a single lookup. The map
        // keeps the object's address, so the document's objects must stay where they are as it
        // grows.
        auto [it, added] = strings_.try_emplace(*s, nullptr);
        if (added) it->second = &doc_.NewString(*s);
        return it->second;
    }

    nrbf::Value Encode(std::int32_t v) { return nrbf::Primitive::Int32(v); }
    nrbf::Value Encode(const std::string& s) { return String(s); }
    nrbf::Value Encode(const std::shared_ptr<CombatUnitData>& unit) {
        if (!unit) return {};
        // Keyed by address, not by levels: two separate records with equal levels become two
        // objects, while one record under two keys becomes one object referred to twice.
        auto [it, added] = units_.try_emplace(unit.get(), nullptr);
        if (added) {
            // The layout never changes, so one description is made on first use and shared by
            // later encoders.
            static const auto info = std::make_shared<nrbf::ClassInfo>(nrbf::ClassInfo{
                "CombatUnitData", std::string(kLibraryName), {"powerLevel", "defenseLevel"},
                {MemberType::Primitive(PrimitiveType::Int32), MemberType::Primitive(PrimitiveType::Int32)}});
            nrbf::Object& o = doc_.NewClass(info);
            // The values must stand in the order of the member names above.
            o.values = {Encode(unit->powerLevel), Encode(unit->defenseLevel)};
            it->second = &o;
        }
        return it->second;
    }

    template <class K, class V>
    nrbf::Value Dictionary(const std::optional<save::Dictionary<K, V>>& d) {
        // Absent and empty differ in the file: absent is a null, empty is a dictionary object
        // without pairs.
        if (!d) return {};
        const std::string args = "[" + Type<K>::Arg() + "," + Type<V>::Arg() + "]";
        const std::string comparerName = std::string(kComparer) + "[" + Type<K>::Arg() + "]";
        const std::string pairName = std::string(kKeyValuePair) + args;

        // An empty dictionary has no bucket array and so writes no key-value pairs at all.
        std::vector<std::pair<const char*, MemberType>> members = {
            {"Version", MemberType::Primitive(PrimitiveType::Int32)},
            {"Comparer", MemberType::SystemClass(comparerName)},
            {"HashSize", MemberType::Primitive(PrimitiveType::Int32)}};
        // The same class thus has three members when empty and four when not, which is why Info
        // keeps layouts apart by member count.
        if (!d->empty()) members.push_back({"KeyValuePairs", MemberType::SystemClass(pairName + "[]")});
        nrbf::Object& dict = doc_.NewClass(Info(std::string(kDictionary) + args, members));
        // Version counts the changes made to the dictionary; one per added entry here.
        dict.values[0] = Encode(static_cast<std::int32_t>(d->size()));
        dict.values[1] = Comparer(comparerName);
        // The table size is worked out from the count: 3 entries give 3, and 4 give 7.
        dict.values[2] = Encode(HashSize(d->size()));
        if (!d->empty()) {
            // The pairs all share one description, and the array is made at its full length, then
            // filled in the dictionary's order.
            auto pairInfo = Info(pairName, {{"key", Type<K>::Member()}, {"value", Type<V>::Member()}});
            nrbf::Object& pairs = doc_.NewArray(MemberType::SystemClass(pairName), static_cast<std::int32_t>(d->size()));
            std::size_t i = 0;
            for (const auto& [key, value] : *d) {
                nrbf::Object& pair = doc_.NewClass(pairInfo);
                pair.inlined = true;  // a struct: written inside the array
                pair.values = {Encode(key), Encode(value)};
                pairs.values[i++] = &pair;
            }
            dict.values[3] = &pairs;
        }
        return &dict;
    }

private:
    std::shared_ptr<const nrbf::ClassInfo> Info(const std::string& name,
                                                const std::vector<std::pair<const char*, MemberType>>& members) {
        nrbf::ClassInfo info{name, std::nullopt, {}, {}};
        for (const auto& [member, type] : members) {
            info.memberNames.emplace_back(member);
            info.memberTypes.push_back(type);
        }
        // The member count is part of the key, so an empty and a filled dictionary of one type get
        // separate layouts, under "/3" and "/4". Two layouts with the same name and count would be
        // taken for the same one, so their members must agree.
        auto& slot = infos_[name + "/" + std::to_string(members.size())];
        if (!slot) slot = std::make_shared<const nrbf::ClassInfo>(std::move(info));
        return slot;
    }

    // One comparer per key type, as .NET shares its default comparer between dictionaries.
    nrbf::Value Comparer(const std::string& name) {
        // A comparer has no members, so one object per type name can stand for every use.
        auto [it, added] = comparers_.try_emplace(name, nullptr);
        if (added) it->second = &doc_.NewClass(Info(name, {}));
        return it->second;
    }

    // Holds the objects; the maps below only point into it, so they must not be used beyond it.
    nrbf::Document doc_;
    std::map<std::string, const nrbf::Object*> strings_;
    std::map<std::string, const nrbf::Object*> comparers_;
    // The keys are the addresses of the caller's records, which have to stay alive while the
    // encoder runs.
    std::map<const CombatUnitData*, const nrbf::Object*> units_;
    std::map<std::string, std::shared_ptr<const nrbf::ClassInfo>> infos_;
};

// ---- Reading ------------------------------------------------------------------------------

// The type names inside a generic type name, without their libraries:
// "Dictionary`2[[System.Int32, mscorlib, ...],[CombatUnitData, Battle, ...]]" gives
// {"System.Int32", "CombatUnitData"}; nothing when the name is not of that form.
std::optional<std::vector<std::string>> GenericArguments(std::string_view name, std::string_view base) {
    // The length test comes first because it allows the look at the character just after the base
    // name.
    if (name.size() < base.size() + 2 || name.substr(0, base.size()) != base || name[base.size()] != '[' || name.back() != ']') {
        return std::nullopt;
    }
    std::string_view inner = name.substr(base.size() + 1, name.size() - base.size() - 2);
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < inner.size()) {
        std::string_view arg;
        // Counting the depth finds the bracket that closes this argument, even when others are
        // nested inside it.
        if (inner[i] == '[') {
            int depth = 0;
            std::size_t j = i;
            for (; j < inner.size(); ++j) {
                if (inner[j] == '[') ++depth;
                if (inner[j] == ']' && --depth == 0) break;
            }
            // The bracket was never closed.
            if (j == inner.size()) return std::nullopt;
            arg = inner.substr(i + 1, j - i - 1);
            i = j + 1;
        } else {
            // An argument without brackets runs up to the next comma or the end.
            std::size_t j = inner.find(',', i);
            if (j == std::string_view::npos) j = inner.size();
            arg = inner.substr(i, j - i);
            i = j;
        }
        // Everything from the first comma on is the library. Without a comma, find gives npos and
        // the whole text is kept.
        arg = arg.substr(0, arg.find(','));
        while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
        while (!arg.empty() && arg.back() == ' ') arg.remove_suffix(1);
        args.emplace_back(arg);
        // Only a comma may follow an argument. In "[System.Int32, mscorlib],[System.String,
        // mscorlib]" i is 24 here, on the comma, and moves to 25, where the next argument starts.
        if (i < inner.size()) {
            if (inner[i] != ',') return std::nullopt;
            ++i;
        }
    }
    return args;
}

// Reads members out of the object graph. The reading methods return false on failure, so calls can
// be chained with &&, and the reason is kept in error_.
class Decoder {
public:
    const std::string& Error() const { return error_; }

    bool Fail(std::string what) {
        // The first message stays, as it is the one closest to the cause. Returning false lets a
        // caller fail and return in one statement.
        if (error_.empty()) error_ = std::move(what);
        return false;
    }

    const nrbf::Value* Member(const nrbf::Object& o, const char* name) {
        const nrbf::Value* v = o.Member(name);
        // The message reads classInfo, so the object's class must have been checked before, as the
        // decoding functions do with IsClass.
        if (!v) Fail(o.classInfo->name + " has no member " + name);
        return v;
    }

    bool Int(const nrbf::Object& o, const char* name, std::int32_t& out) {
        const nrbf::Value* v = Member(o, name);
        if (!v) return false;
        // The comma stores the number and then returns true; on failure out is left as it was.
        if (auto i = v->AsInt32()) return out = *i, true;
        return Fail(std::string("member ") + name + " is not a 32-bit integer");
    }

    bool Bool(const nrbf::Object& o, const char* name, bool& out) {
        const nrbf::Value* v = Member(o, name);
        if (!v) return false;
        // This asks whether the value is a boolean at all, so a stored false counts as found.
        if (const auto* p = v->AsPrimitive(); p && p->AsBoolean()) return out = *p->AsBoolean(), true;
        return Fail(std::string("member ") + name + " is not a boolean");
    }

    bool String(const nrbf::Object& o, const char* name, std::optional<std::string>& out) {
        const nrbf::Value* v = Member(o, name);
        if (!v) return false;
        // A null member is a valid absent string, whereas a member missing from the class is an
        // error.
        if (v->IsNull()) return out.reset(), true;
        if (const std::string* s = v->AsString()) return out = *s, true;
        return Fail(std::string("member ") + name + " is not a string");
    }

    // An entry's key or value; `what` names it in the error.
    bool Decode(const nrbf::Value& v, std::int32_t& out, const std::string& what) {
        if (auto i = v.AsInt32()) return out = *i, true;
        return Fail(what + " is not a 32-bit integer");
    }
    bool Decode(const nrbf::Value& v, std::string& out, const std::string& what) {
        if (const std::string* s = v.AsString()) return out = *s, true;
        return Fail(what + " is not a string");
    }
    bool Decode(const nrbf::Value& v, std::shared_ptr<CombatUnitData>& out, const std::string& what) {
        // A null in the file is kept as a null entry, not refused.
        if (v.IsNull()) return out.reset(), true;
        const nrbf::Object* o = v.AsObject();
        if (!o || !o->IsClass("CombatUnitData")) return Fail(what + " is not a CombatUnitData");
        // One instance in the file stays one instance in memory.
        auto& unit = units_[o];
        // An empty slot means this object is met for the first time; later entries that refer to
        // it take the finished record. If reading fails, the half-filled record is not handed out.
        if (!unit) {
            unit = std::make_shared<CombatUnitData>();
            if (!Int(*o, "powerLevel", unit->powerLevel) || !Int(*o, "defenseLevel", unit->defenseLevel)) return false;
        }
        out = unit;
        return true;
    }

    template <class K, class V>
    bool Dictionary(const nrbf::Object& owner, const char* name, std::optional<save::Dictionary<K, V>>& out) {
        const nrbf::Value* v = Member(owner, name);
        if (!v) return false;
        // GameData starts some dictionaries as present but empty, so out must be cleared first, or
        // a null in the file would be read as an empty dictionary.
        out.reset();
        if (v->IsNull()) return true;
        const nrbf::Object* d = v->AsObject();
        // The class name is only looked at when the value is an object of class kind; anything
        // else ends in the error below.
        const auto args = d && d->kind == nrbf::Object::Kind::Class ? GenericArguments(d->classInfo->name, kDictionary) : std::nullopt;
        // Compares bare type names in the order key, value. The library part is not compared, so
        // files naming another library version are accepted.
        if (!args || *args != std::vector<std::string>{Type<K>::kName, Type<V>::kName}) {
            return Fail(std::string("member ") + name + " is not a " + DictionaryName<K, V>());
        }
        // From here on the dictionary is present, even if no entry follows.
        out.emplace();
        // HashSize only sizes .NET's table; an empty dictionary carries no KeyValuePairs. A
        // HashSize of 0 beside entries (which .NET would drop) keeps the entries here. Entries
        // missing beside a table size is a damaged dictionary, as .NET reads it too.
        const nrbf::Value* pairs = d->Member("KeyValuePairs");
        if (!pairs || pairs->IsNull()) {
            const nrbf::Value* size = d->Member("HashSize");
            // A size that is missing or not an integer counts as no size, and the dictionary is
            // then read as empty.
            const std::optional<std::int32_t> hashSize = size ? size->AsInt32() : std::nullopt;
            if (hashSize && *hashSize != 0)
                return Fail(std::string("the entries of ") + name + " are missing beside a HashSize of " +
                            std::to_string(*hashSize));
            return true;
        }
        const nrbf::Object* array = pairs->AsObject();
        if (!array || array->kind != nrbf::Object::Kind::Array) return Fail(std::string("the entries of ") + name + " are not an array");
        for (const nrbf::Value& e : array->values) {
            const nrbf::Object* pair = e.AsObject();
            // An element that is not an object leaves both pointers null and is reported by the
            // check below.
            const nrbf::Value* key = pair ? pair->Member("key") : nullptr;
            const nrbf::Value* value = pair ? pair->Member("value") : nullptr;
            if (!key || !value) return Fail(std::string("an entry of ") + name + " is not a key-value pair");
            K k{};
            V val{};
            if (!Decode(*key, k, std::string("a key of ") + name) || !Decode(*value, val, std::string("a value of ") + name)) {
                return false;
            }
            // Adding in array order keeps the order of the file. A repeated key is an error and
            // does not overwrite the first; the caller then drops the partly filled record.
            if (!out->Add(std::move(k), std::move(val))) return Fail(std::string(name) + " holds a key twice");
        }
        return true;
    }

private:
    std::string error_;
    // Kept for the whole record, not per dictionary. The keys point into the document, which must
    // outlive the Decoder.
    std::map<const nrbf::Object*, std::shared_ptr<CombatUnitData>> units_;
};

// Leaves the record unset, which together with the message marks a failure.
template <class T>
Decoded<T> Failed(std::string error) {
    Decoded<T> d;
    d.error = std::move(error);
    return d;
}

template <class T, class FromRoot>
Decoded<T> FromBytes(std::span<const std::uint8_t> bytes, FromRoot fromRoot) {
    nrbf::ReadResult r = nrbf::Read(bytes);
    if (!r.document) return Failed<T>(r.error);
    // The document belongs to r, so the root is valid only during this call, and the result must
    // hold nothing that points into it.
    return fromRoot(*r.document->root);
}

}  // namespace

// Repeats the growth of a .NET table that gets its entries one at a time, and returns the size it
// ends up with.
std::int32_t HashSize(std::size_t count) {
    // .NET's table of bucket counts, and its rule past the table's end.
    static constexpr std::int32_t kPrimes[] = {
        3, 7, 11, 17, 23, 29, 37, 47, 59, 71, 89, 107, 131, 163, 197, 239, 293, 353, 431, 521, 631, 761, 919,
        1103, 1327, 1597, 1931, 2333, 2801, 3371, 4049, 4861, 5839, 7013, 8419, 10103, 12143, 14591, 17519,
        21023, 25229, 30293, 36353, 43627, 52361, 62851, 75431, 90523, 108631, 130363, 156437, 187751, 225307,
        270371, 324449, 389357, 467237, 560689, 672827, 807403, 968897, 1162687, 1395263, 1674319, 2009191,
        2411033, 2893249, 3471899, 4166287, 4999559, 5999471, 7199369};
    constexpr std::int64_t kMaxPrimeArrayLength = 0x7FEFFFFD;
    auto isPrime = [](std::int64_t c) {
        // Even numbers are settled here, so the loop needs to try odd divisors only.
        if (c % 2 == 0) return c == 2;
        for (std::int64_t d = 3; d * d <= c; d += 2) if (c % d == 0) return false;
        return true;
    };
    auto getPrime = [&](std::int64_t min) -> std::int64_t {
        // The table is in ascending order, so the first hit is the smallest one that is large
        // enough.
        for (std::int32_t p : kPrimes) if (p >= min) return p;
        // Setting the lowest bit starts the search on an odd number, and steps of 2 keep it odd.
        for (std::int64_t i = min | 1; i < 0x7FFFFFFF; i += 2) if (isPrime(i) && (i - 1) % 101 != 0) return i;
        return min;
    };
    // An empty dictionary has no table yet. The decoder relies on this 0 to tell an empty one from
    // one whose entries are missing.
    if (count == 0) return 0;
    std::int64_t size = 3;  // the first addition sizes the table
    // Each time the table is full it goes to the first prime not below twice its size. For 8
    // entries it goes 3, then 7 (from 6), then 17 (from 14).
    while (static_cast<std::int64_t>(count) > size) {
        const std::int64_t doubled = 2 * size;
        // The first doubling that passes the limit is cut to it, and the next line then ends the
        // growth, even if count is larger. The 64-bit type keeps the doubling from overflowing.
        size = doubled > kMaxPrimeArrayLength && kMaxPrimeArrayLength > size ? kMaxPrimeArrayLength : getPrime(doubled);
        if (size >= kMaxPrimeArrayLength) break;
    }
    return static_cast<std::int32_t>(size);
}

nrbf::WriteResult Encode(const GameData& data) {
    Encoder e;
    const auto i32 = MemberType::Primitive(PrimitiveType::Int32);
    const auto intDict = MemberType::SystemClass(DictionaryName<std::int32_t, std::int32_t>());
    // This order is the order in the file, and each position is the index used below. A new member
    // needs its name here, its value at the same index, and a line in DecodeGameData.
    nrbf::Object& root = e.Root("GameData", {
        {"guid", MemberType::String()},
        {"username", MemberType::String()},
        {"selectedIndex", i32},
        {"selectedCombatUnitType", i32},
        {"magicCount", i32},
        {"magicGold", i32},
        {"givedGold", MemberType::Primitive(PrimitiveType::Boolean)},
        {"diamondCount", i32},
        {"totalDiamondCount", i32},
        {"version", i32},
        {"dicEndLevel", intDict},
        {"dicSelectedUnitTypeIndex", intDict},
        {"dicCombatUnitData", MemberType::SystemClass(DictionaryName<std::string, std::shared_ptr<CombatUnitData>>())},
        {"dicOtherRace", intDict},
    });
    root.values[0] = e.String(data.guid);
    root.values[1] = e.String(data.username);
    root.values[2] = e.Encode(data.selectedIndex);
    root.values[3] = e.Encode(data.selectedCombatUnitType);
    root.values[4] = e.Encode(data.magicCount);
    root.values[5] = e.Encode(data.magicGold);
    // Made explicitly because Encode has no overload for bool: it would convert the value and
    // write an integer.
    root.values[6] = nrbf::Primitive::Boolean(data.givedGold);
    root.values[7] = e.Encode(data.diamondCount);
    root.values[8] = e.Encode(data.totalDiamondCount);
    root.values[9] = e.Encode(data.version);
    root.values[10] = e.Dictionary(data.dicEndLevel);
    root.values[11] = e.Dictionary(data.dicSelectedUnitTypeIndex);
    root.values[12] = e.Dictionary(data.dicCombatUnitData);
    root.values[13] = e.Dictionary(data.dicOtherRace);
    return e.Finish(root);
}

nrbf::WriteResult Encode(const AdsData& data) {
    Encoder e;
    nrbf::Object& root = e.Root("AdsData", {{"dicAds", MemberType::SystemClass(DictionaryName<std::string, std::int32_t>())}});
    root.values[0] = e.Dictionary(data.dicAds);
    return e.Finish(root);
}

Decoded<GameData> DecodeGameData(const nrbf::Object& root) {
    if (!root.IsClass("GameData")) {
        // The root may be something other than a class instance and then has no classInfo to name.
        return Failed<GameData>("the file holds " + (root.classInfo ? root.classInfo->name : std::string("no class instance")) +
                                ", not GameData");
    }
    Decoder d;
    GameData g;
    // Stops at the first member that fails, so the error names that one. Members are found by
    // name, so their order in the file does not matter here, but none of them may be missing.
    bool ok = d.String(root, "guid", g.guid) && d.String(root, "username", g.username) &&
              d.Int(root, "selectedIndex", g.selectedIndex) &&
              d.Int(root, "selectedCombatUnitType", g.selectedCombatUnitType) &&
              d.Int(root, "magicCount", g.magicCount) && d.Int(root, "magicGold", g.magicGold) &&
              d.Bool(root, "givedGold", g.givedGold) && d.Int(root, "diamondCount", g.diamondCount) &&
              d.Int(root, "totalDiamondCount", g.totalDiamondCount) && d.Int(root, "version", g.version) &&
              d.Dictionary(root, "dicEndLevel", g.dicEndLevel) &&
              d.Dictionary(root, "dicSelectedUnitTypeIndex", g.dicSelectedUnitTypeIndex) &&
              d.Dictionary(root, "dicCombatUnitData", g.dicCombatUnitData) &&
              d.Dictionary(root, "dicOtherRace", g.dicOtherRace);
    if (!ok) return Failed<GameData>(d.Error());
    Decoded<GameData> r;
    // The record is handed over only after every member was read; a failure never returns a partly
    // filled one.
    r.record = std::move(g);
    return r;
}

Decoded<AdsData> DecodeAdsData(const nrbf::Object& root) {
    if (!root.IsClass("AdsData")) {
        return Failed<AdsData>("the file holds " + (root.classInfo ? root.classInfo->name : std::string("no class instance")) +
                               ", not AdsData");
    }
    Decoder d;
    AdsData a;
    // A null dicAds is accepted and leaves the dictionary absent; only a missing or mistyped one
    // fails.
    if (!d.Dictionary(root, "dicAds", a.dicAds)) return Failed<AdsData>(d.Error());
    Decoded<AdsData> r;
    r.record = std::move(a);
    return r;
}

Decoded<GameData> DecodeGameData(std::span<const std::uint8_t> bytes) {
    // The lambda picks the overload that takes the root object; the bare function name would be
    // ambiguous as a template argument.
    return FromBytes<GameData>(bytes, [](const nrbf::Object& root) { return DecodeGameData(root); });
}

Decoded<AdsData> DecodeAdsData(std::span<const std::uint8_t> bytes) {
    return FromBytes<AdsData>(bytes, [](const nrbf::Object& root) { return DecodeAdsData(root); });
}

}  // namespace save
