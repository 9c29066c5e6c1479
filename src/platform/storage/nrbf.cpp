// The MS-NRBF object model and reader. Every count and id is checked against the input, so a
// damaged or hostile stream ends in an error text, never a crash, a hang or a huge allocation.
#include "platform/storage/nrbf.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>

#include "platform/storage/nrbf_records.h"

namespace platform::nrbf {

using namespace detail;

// Reads a serialized object graph into a Document and gives typed access to the values in it. Read
// runs a Reader, which first walks the records in stream order, creating objects and filling their
// slots, and then makes a second pass that ties references to objects by id. Nested records
// recurse through ReadObject, ReadValues and ReadValueRecord under a depth limit, while a shared
// budget limits the number of values. The first failure is stored in `error_`; from then on the
// byte readers return zeros without advancing, so callers can read several fields and check Ok
// once.
std::optional<std::int32_t> Primitive::AsInt32() const {
    if (type != PrimitiveType::Int32) return std::nullopt;
    // The bits are narrowed to 32 and then read as signed, so 0xFFFFFFFF comes back as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

std::optional<bool> Primitive::AsBoolean() const {
    if (type != PrimitiveType::Boolean) return std::nullopt;
    return bits != 0;
}

// Null both for a value that is no object and for an object of another kind. The pointer refers to
// text inside the object, so it must not outlive the document.
const std::string* Value::AsString() const {
    const Object* o = AsObject();
    return o && o->kind == Object::Kind::String ? &o->text : nullptr;
}

// A linear search in which the first of two equal names wins. Null means there is no such member;
// a member that exists but holds a null gives a pointer to that empty Value. The second bound
// matters for an object whose values are fewer than its names.
const Value* Object::Member(std::string_view name) const {
    if (kind != Kind::Class || !classInfo) return nullptr;
    const auto& names = classInfo->memberNames;
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == name) return &values[i];
    }
    return nullptr;
}

// Each object has its own heap allocation, so the returned reference and the Object pointers kept
// in values, the id table and pending references stay good while `objects_` grows.
Object& Document::Add(Object::Kind kind) {
    objects_.push_back(std::make_unique<Object>());
    objects_.back()->kind = kind;
    return *objects_.back();
}

Object& Document::NewString(std::string text) {
    Object& o = Add(Object::Kind::String);
    o.text = std::move(text);
    return o;
}

Object& Document::NewClass(std::shared_ptr<const ClassInfo> info) {
    Object& o = Add(Object::Kind::Class);
    // The size is taken before `info` is moved away. Without class information the object starts
    // with no values, which is how the Reader creates it before filling the slots itself.
    o.values.resize(info ? info->memberNames.size() : 0);
    o.classInfo = std::move(info);
    return o;
}

Object& Document::NewArray(MemberType elementType, std::int32_t length) {
    Object& o = Add(Object::Kind::Array);
    o.elementType = std::move(elementType);
    // A negative length becomes 0, so the resize below never sees a huge unsigned number.
    o.lengths = {std::max(length, 0)};
    o.values.resize(static_cast<std::size_t>(o.lengths[0]));
    return o;
}

namespace {

class Reader {
public:
    Reader(std::span<const std::uint8_t> in, const ReadLimits& limits) : in_(in), limits_(limits) {}

    // Resolving waits for the whole stream, since a reference may name an object defined after it.
    // On failure the result gets the error text and not the half-built document. On success `end`
    // is the offset just past the message-end byte, and whatever follows it is left unread.
    ReadResult Run() {
        ReadResult result;
        ReadStream();
        if (Ok()) Resolve();
        if (!Ok()) {
            result.error = error_;
            return result;
        }
        result.end = pos_;
        result.document = std::move(doc_);
        return result;
    }

private:
    // A reference still to be filled in. It keeps the owner and a slot index rather than the
    // address of the Value, because the owner's vector can reallocate while its later slots are
    // read.
    struct Pending {
        Object* owner;
        std::size_t index;
        std::int32_t id;
    };

    bool Ok() const { return error_.empty(); }

    // Keeps the first error only: later ones are consequences of it.
    bool FailAt(std::size_t at, const std::string& what) {
        if (Ok()) error_ = what + " (at byte " + std::to_string(at) + ")";
        return false;
    }

    bool Fail(const std::string& what) { return FailAt(pos_, what); }

    std::size_t Remaining() const { return in_.size() - pos_; }

    // Every byte read passes through here or checks the remaining length itself. Once an error is
    // stored this refuses all reads, which keeps later code from acting on bytes after a damaged
    // spot.
    bool Need(std::size_t n) {
        if (!Ok()) return false;
        if (Remaining() < n) return Fail("the stream ends inside a record");
        return true;
    }

    std::uint8_t U8() {
        if (!Need(1)) return 0;
        return in_[pos_++];
    }

    std::uint64_t LittleEndian(int n) {
        if (!Need(static_cast<std::size_t>(n))) return 0;
        std::uint64_t v = 0;
        // The lowest byte comes first: 01 02 00 00 gives 0x0201, which is 513.
        for (int i = 0; i < n; ++i) v |= std::uint64_t{in_[pos_ + i]} << (8 * i);
        pos_ += static_cast<std::size_t>(n);
        return v;
    }

    std::int32_t I32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(4))); }

    // A count that must be at least 0; `perItem` bytes of input are needed for each item.
    std::int32_t Count(const char* what, std::size_t perItem) {
        const std::size_t at = pos_;
        std::int32_t n = I32();
        if (!Ok()) return 0;
        if (n < 0) return FailAt(at, std::string(what) + " is negative"), 0;
        // Dividing the remaining length avoids the overflow that multiplying the count could
        // cause. With 500 bytes left and 2 bytes per item, at most 250 items pass. Callers that
        // give 0 for `perItem` must limit the count themselves.
        if (perItem > 0 && static_cast<std::size_t>(n) > Remaining() / perItem) {
            return FailAt(at, std::string(what) + " " + std::to_string(n) + " exceeds the rest of the stream"), 0;
        }
        return n;
    }

    // A string with a 7-bit-encoded length prefix (at most five bytes, at most 2^31-1).
    std::string LengthPrefixed() {
        const std::size_t at = pos_;
        std::uint32_t length = 0;
        for (int i = 0;; ++i) {
            std::uint8_t b = U8();
            if (!Ok()) return {};
            // The fifth byte can add only three bits, and a continuation bit there also exceeds
            // 0x07, so the loop ends by this byte at the latest.
            if (i == 4 && b > 0x07) return FailAt(at, "a string length is out of range"), std::string{};
            // Seven bits per byte, lowest group first: AC 02 gives 44 + (2 << 7) = 300.
            length |= std::uint32_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80) == 0) break;
        }
        if (length > Remaining()) return FailAt(at, "a string of " + std::to_string(length) + " bytes exceeds the rest of the stream"), std::string{};
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    // Charges `n` values to a budget shared by the whole stream. Comparing with what is left, not
    // adding first, cannot overflow: with a limit of 10 and 8 spent, a request for 3 exceeds the
    // remaining 2 and fails.
    bool Spend(std::size_t n) {
        if (n > limits_.maxValues - std::min(spent_, limits_.maxValues)) return Fail("the stream holds too many values");
        spent_ += n;
        return true;
    }

    // Decimal and Char have no fixed width in the stream, so they are kept as text; the other
    // types go into `bits`, zero-extended. A Char is one UTF-8 sequence whose lead byte tells how
    // many continuation bytes follow, each of which must have the form 10xxxxxx.
    bool ReadPrimitive(PrimitiveType type, Primitive& out) {
        out = Primitive{type, 0, {}};
        if (type == PrimitiveType::Decimal) {
            out.text = LengthPrefixed();
        } else if (type == PrimitiveType::Char) {
            const std::size_t at = pos_;
            std::uint8_t lead = U8();
            int n = Utf8Length(lead);
            if (!Ok()) return false;
            if (n == 0) return FailAt(at, "a Char is not UTF-8");
            out.text.push_back(static_cast<char>(lead));
            for (int i = 1; i < n; ++i) {
                std::uint8_t b = U8();
                if (!Ok()) return false;
                if ((b & 0xC0) != 0x80) return FailAt(at, "a Char is not UTF-8");
                out.text.push_back(static_cast<char>(b));
            }
        } else {
            out.bits = LittleEndian(FixedSize(type));
        }
        return Ok();
    }

    bool ReadPrimitiveType(PrimitiveType& out) {
        const std::size_t at = pos_;
        std::uint8_t b = U8();
        if (!Ok()) return false;
        if (!IsMemberPrimitive(b)) return FailAt(at, "unknown primitive type " + std::to_string(b));
        out = static_cast<PrimitiveType>(b);
        return true;
    }

    // The pointer refers into `libraries_`, and callers copy the name at once. A library must
    // therefore be defined earlier in the stream than its first use; unlike object references,
    // library ids are not resolved afterwards.
    const std::string* Library(std::int32_t id, std::size_t at) {
        auto it = libraries_.find(id);
        if (it == libraries_.end()) {
            FailAt(at, "library id " + std::to_string(id) + " was never defined");
            return nullptr;
        }
        return &it->second;
    }

    // The extra type information that follows a binary type byte.
    bool ReadAdditionalInfo(MemberType& t) {
        switch (t.binaryType) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                return ReadPrimitiveType(t.primitiveType);
            case BinaryType::SystemClass:
                t.className = LengthPrefixed();
                return Ok();
            case BinaryType::Class: {
                t.className = LengthPrefixed();
                const std::size_t at = pos_;
                std::int32_t lib = I32();
                if (!Ok()) return false;
                const std::string* name = Library(lib, at);
                if (!name) return false;
                t.library = *name;
                return true;
            }
            default:
                return true;
        }
    }

    bool ReadBinaryType(MemberType& t) {
        const std::size_t at = pos_;
        std::uint8_t b = U8();
        if (!Ok()) return false;
        if (b > 7) return FailAt(at, "unknown member type " + std::to_string(b));
        t.binaryType = static_cast<BinaryType>(b);
        return true;
    }

    bool ReadLibrary() {
        const std::size_t at = pos_;
        std::int32_t id = I32();
        std::string name = LengthPrefixed();
        if (!Ok()) return false;
        if (!libraries_.emplace(id, std::move(name)).second) return FailAt(at, "library id " + std::to_string(id) + " is defined twice");
        return true;
    }

    // Enters the object in the id table that Resolve searches. Zero and repeated ids are refused,
    // while negative ones are accepted. `at` is where the object's own fields began, so the error
    // points there.
    Object* Register(Object& o, std::size_t at) {
        if (o.id == 0) return FailAt(at, "an object has id 0"), nullptr;
        if (!objects_.emplace(o.id, &o).second) return FailAt(at, "object id " + std::to_string(o.id) + " is used twice"), nullptr;
        return &o;
    }

    // The object record of type `record` (its type byte already read).
    Object* ReadObject(std::uint8_t record, bool inlined) {
        if (!Spend(1)) return nullptr;
        // Only inlined objects count, because they are the ones that recurse: with a limit of 3, a
        // fourth level is refused before it uses more stack. The early returns leave the counter
        // raised, which does no harm since the error ends the whole read.
        if (inlined && ++depth_ > limits_.maxDepth) return Fail("objects are nested too deeply"), nullptr;
        Object* o = nullptr;
        switch (record) {
            case kClassWithId: o = ReadClassWithId(); break;
            case kSystemClassWithMembers: o = ReadClass(false, true); break;
            case kClassWithMembers: o = ReadClass(false, false); break;
            case kSystemClassWithMembersAndTypes: o = ReadClass(true, true); break;
            case kClassWithMembersAndTypes: o = ReadClass(true, false); break;
            case kObjectString: {
                const std::size_t at = pos_;
                std::int32_t id = I32();
                std::string text = LengthPrefixed();
                if (!Ok()) break;
                Object& s = doc_.NewString(std::move(text));
                s.id = id;
                o = Register(s, at);
                break;
            }
            case kBinaryArray: o = ReadBinaryArray(); break;
            case kArraySinglePrimitive: o = ReadSingleArray(BinaryType::PrimitiveArray); break;
            case kArraySingleObject: o = ReadSingleArray(BinaryType::Object); break;
            case kArraySingleString: o = ReadSingleArray(BinaryType::String); break;
            default: Fail("unexpected record type " + std::to_string(record)); break;
        }
        if (inlined) --depth_;
        if (o) o->inlined = inlined;
        return Ok() ? o : nullptr;
    }

    Object* ReadClass(bool withTypes, bool system) {
        const std::size_t at = pos_;
        auto info = std::make_shared<ClassInfo>();
        std::int32_t id = I32();
        info->name = LengthPrefixed();
        // Each member needs at least a name length byte, and a type byte when types are given.
        std::int32_t count = Count("a member count", withTypes ? 2 : 1);
        // Names are charged to the budget as well as the values that follow, so a class with 5
        // members costs 5 here before any slot is read.
        if (!Ok() || !Spend(static_cast<std::size_t>(count))) return nullptr;
        info->memberNames.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count && Ok(); ++i) info->memberNames.push_back(LengthPrefixed());
        info->memberTypes.resize(static_cast<std::size_t>(count));
        if (withTypes) {
            // The stream lists the type bytes of all members first and the extra information for
            // all of them afterwards, so one combined loop would read the wrong bytes.
            for (auto& t : info->memberTypes) if (!ReadBinaryType(t)) return nullptr;
            for (auto& t : info->memberTypes) if (!ReadAdditionalInfo(t)) return nullptr;
        }
        if (!system) {
            const std::size_t libAt = pos_;
            std::int32_t lib = I32();
            if (!Ok()) return nullptr;
            const std::string* name = Library(lib, libAt);
            if (!name) return nullptr;
            info->library = *name;
        }
        if (!Ok()) return nullptr;
        Object& o = doc_.NewClass(nullptr);
        o.id = id;
        if (!Register(o, at)) return nullptr;
        // The layout is stored before the members are read because a member may hold an inlined
        // object of the same class, written as a class-with-id record that names this id. Register
        // has already refused duplicates, so no earlier layout is overwritten.
        classes_[id] = info;
        o.classInfo = info;
        return ReadMembers(o) ? &o : nullptr;
    }

    // An object that reuses the layout of an earlier class record. `metadata` must be the id of a
    // record that spelled out its members: objects read here are not added to `classes_`. The
    // ClassInfo is shared, not copied.
    Object* ReadClassWithId() {
        const std::size_t at = pos_;
        std::int32_t id = I32();
        std::int32_t metadata = I32();
        if (!Ok()) return nullptr;
        auto it = classes_.find(metadata);
        if (it == classes_.end()) return FailAt(at, "class-with-id record names unknown class id " + std::to_string(metadata)), nullptr;
        Object& o = doc_.NewClass(nullptr);
        o.id = id;
        if (!Register(o, at)) return nullptr;
        o.classInfo = it->second;
        return ReadMembers(o) ? &o : nullptr;
    }

    bool ReadMembers(Object& o) {
        const auto& types = o.classInfo->memberTypes;
        // The type is returned by reference, sparing a copy of its strings for each slot. It stays
        // valid during nested reads because the object holds the shared ClassInfo.
        return ReadValues(o, types.size(), [&](std::size_t i) -> const MemberType& { return types[i]; });
    }

    Object* ReadBinaryArray() {
        const std::size_t at = pos_;
        std::int32_t id = I32();
        std::uint8_t shape = U8();
        if (!Ok()) return nullptr;
        if (shape > 5) return FailAt(at, "unknown array shape " + std::to_string(shape)), nullptr;
        std::int32_t rank = Count("an array rank", 4);
        if (!Ok()) return nullptr;
        const bool single = shape == 0 || shape == 3;
        // The two single shapes must have exactly one dimension; the others may have 1 to 32.
        if (rank < 1 || rank > 32 || (single && rank != 1)) return FailAt(at, "array rank " + std::to_string(rank) + " is not allowed"), nullptr;
        Object& o = doc_.NewArray(MemberType{}, 0);
        o.id = id;
        o.shape = static_cast<ArrayShape>(shape);
        o.lengths.clear();
        std::uint64_t total = 1;
        for (std::int32_t i = 0; i < rank && Ok(); ++i) {
            std::int32_t n = Count("an array length", 0);
            o.lengths.push_back(n);
            // Saturates far above any limit instead of overflowing.
            const std::uint64_t cap = std::uint64_t{1} << 40;
            // Zero is tested first, which also keeps the division defined when Count has failed
            // and returned 0. Three lengths of 65536 give 2^16, then 2^32, and then the cap, since
            // 2^32 is above 2^40 / 2^16 = 2^24. A later zero still brings the total to 0.
            total = n == 0 ? 0 : (total > cap / static_cast<std::uint64_t>(n) ? cap : total * static_cast<std::uint64_t>(n));
        }
        if (shape >= 3) {
            for (std::int32_t i = 0; i < rank && Ok(); ++i) o.lowerBounds.push_back(I32());
        }
        if (!ReadBinaryType(o.elementType) || !ReadAdditionalInfo(o.elementType)) return nullptr;
        if (!Register(o, at)) return nullptr;
        // The elements of all dimensions go into one flat list, so lengths of 2 and 3 give 6
        // values.
        return ReadElements(o, total) ? &o : nullptr;
    }

    Object* ReadSingleArray(BinaryType kind) {
        const std::size_t at = pos_;
        std::int32_t id = I32();
        std::int32_t length = Count("an array length", 0);
        if (!Ok()) return nullptr;
        MemberType element;
        if (kind == BinaryType::PrimitiveArray) {
            // The record kind says the whole array is primitive, but ReadElements needs the type
            // of a single element to choose the inline path.
            element.binaryType = BinaryType::Primitive;
            if (!ReadPrimitiveType(element.primitiveType)) return nullptr;
        } else {
            element.binaryType = kind;
        }
        Object& o = doc_.NewArray(element, 0);
        o.id = id;
        o.lengths = {length};
        if (!Register(o, at)) return nullptr;
        return ReadElements(o, static_cast<std::uint64_t>(length)) ? &o : nullptr;
    }

    bool ReadElements(Object& o, std::uint64_t total) {
        if (o.elementType.binaryType == BinaryType::Primitive) {
            // Every primitive takes at least one byte, so the input bounds the count.
            std::size_t size = static_cast<std::size_t>(std::max(FixedSize(o.elementType.primitiveType), 1));
            if (total > Remaining() / size) return Fail("an array of " + std::to_string(total) + " elements exceeds the rest of the stream");
        }
        // This also makes the narrowing below lossless where size_t has 32 bits. Non-primitive
        // elements cannot be limited by the bytes left, because a short null-run record can fill
        // many slots.
        if (total > limits_.maxValues) return Fail("the stream holds too many values");
        return ReadValues(o, static_cast<std::size_t>(total), [&](std::size_t) -> const MemberType& { return o.elementType; });
    }

    // Fills `count` slots of `owner` in order, asking `typeAt` for the type of each. Primitive
    // slots hold bare data with no record byte; every other slot starts with a record, and one
    // null-run record may fill several slots.
    template <class TypeAt>
    bool ReadValues(Object& owner, std::size_t count, TypeAt typeAt) {
        owner.values.clear();
        // Memory is reserved for no more slots than there are bytes left: a claimed million
        // elements with 40 bytes remaining reserves 40. Longer null runs simply grow the vector.
        owner.values.reserve(std::min(count, Remaining()));
        std::size_t i = 0;
        while (i < count) {
            if (!Ok()) return false;
            const MemberType& t = typeAt(i);
            if (t.binaryType == BinaryType::Primitive) {
                Primitive p;
                if (!Spend(1) || !ReadPrimitive(t.primitiveType, p)) return false;
                owner.values.emplace_back(std::move(p));
                ++i;
                continue;
            }
            const std::size_t at = pos_;
            std::size_t nulls = 0;
            Value v;
            if (!ReadValueRecord(owner, v, nulls)) return false;
            if (nulls == 0) {
                owner.values.push_back(v);
                ++i;
                continue;
            }
            // With 5 slots and 3 filled, a run of 3 exceeds the 2 left and is refused. Subtracting
            // avoids the overflow that `i + nulls` could produce.
            if (nulls > count - i) return FailAt(at, "a run of " + std::to_string(nulls) + " nulls runs past the end");
            if (!Spend(nulls)) return false;
            for (std::size_t k = 0; k < nulls; ++k, ++i) {
                // The test is made slot by slot because the members of a class can differ in type,
                // and a primitive slot has no way to be null.
                if (typeAt(i).binaryType == BinaryType::Primitive) return FailAt(at, "a run of nulls covers a primitive member");
                owner.values.emplace_back();
            }
        }
        return Ok();
    }

    // One value in a member or element slot that is not an inline primitive. A run of nulls
    // sets `nulls` to its length instead of giving a value.
    bool ReadValueRecord(Object& owner, Value& out, std::size_t& nulls) {
        std::size_t at = pos_;
        std::uint8_t record = U8();
        // Library definitions may stand in front of a value without taking up a slot. `at` moves
        // past them so that an error names the record that was meant to be the value.
        while (Ok() && record == kBinaryLibrary) {
            if (!ReadLibrary()) return false;
            at = pos_;
            record = U8();
        }
        if (!Ok()) return false;
        switch (record) {
            case kObjectNull:
                nulls = 1;
                return true;
            case kObjectNullMultiple256:
            case kObjectNullMultiple: {
                std::int64_t n = record == kObjectNullMultiple256 ? U8() : I32();
                if (!Ok()) return false;
                // Checked while still signed: a negative length turned into size_t would become
                // enormous, and 0 would look to ReadValues like an ordinary value.
                if (n < 1) return FailAt(at, "a run of nulls has length " + std::to_string(n));
                nulls = static_cast<std::size_t>(n);
                return true;
            }
            case kMemberReference: {
                std::int32_t id = I32();
                if (!Ok() || !Spend(1)) return false;
                // ReadValues appends `out` after this returns, so the current size is the index of
                // the slot being read. The slot holds an empty Value until Resolve replaces it,
                // and a reference may therefore point forward or back to its own owner.
                pending_.push_back({&owner, owner.values.size(), id});
                out = Value();
                return true;
            }
            // A primitive in a slot not declared as one, such as an element of an object array,
            // carries its type byte with it.
            case kMemberPrimitiveTyped: {
                PrimitiveType type{};
                Primitive p;
                if (!ReadPrimitiveType(type) || !Spend(1) || !ReadPrimitive(type, p)) return false;
                out = Value(std::move(p));
                return true;
            }
            case kHeader:
            case kMessageEnd:
                return FailAt(at, "record type " + std::to_string(record) + " stands where a value belongs");
            default: {
                    if (!Spend(1)) return false;
                Object* o = ReadObject(record, true);
                if (!o) return Ok() ? FailAt(at, "unexpected record type " + std::to_string(record)) : false;
                out = Value(o);
                return true;
            }
        }
    }

    void ReadStream() {
        if (in_.empty()) {
            Fail("the stream is empty");
            return;
        }
        std::uint8_t first = U8();
        if (first != kHeader) {
            FailAt(0, "not a serialized object graph (first record type " + std::to_string(first) + ")");
            return;
        }
        rootId_ = I32();
        I32();  // header id: only method calls use it
        std::int32_t major = I32();
        std::int32_t minor = I32();
        if (!Ok()) return;
        if (major != 1 || minor != 0) {
            // The version check comes before any object is read; its error points to offset 1,
            // where the header fields start.
            FailAt(1, "unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
            return;
        }
        while (Ok()) {
            const std::size_t at = pos_;
            std::uint8_t record = U8();
            if (!Ok()) return;
            // Only the message-end record finishes the loop successfully. Input that stops without
            // it fails in U8, so a truncated stream is not taken for a complete one.
            if (record == kMessageEnd) return;
            if (record == kBinaryLibrary) {
                ReadLibrary();
                continue;
            }
            if (!ReadObject(record, false) && Ok()) FailAt(at, "unexpected record type " + std::to_string(record));
        }
    }

    void Resolve() {
        for (const Pending& p : pending_) {
            auto it = objects_.find(p.id);
            if (it == objects_.end()) {
                Fail("a reference names object id " + std::to_string(p.id) + ", which the stream never defines");
                return;
            }
            // Each pending slot exists by now, because a read in which its owner was left partly
            // filled has already failed and never gets here. Several slots may receive the same
            // object, and cycles are possible, so code that walks the graph must allow for both.
            p.owner->values[p.index] = Value(it->second);
        }
        auto root = objects_.find(rootId_);
        if (root == objects_.end()) {
            Fail("the root object id " + std::to_string(rootId_) + " is missing");
            return;
        }
        doc_.root = root->second;
    }

    std::span<const std::uint8_t> in_;
    ReadLimits limits_;
    std::size_t pos_ = 0;
    std::string error_;
    std::size_t spent_ = 0;
    int depth_ = 0;
    std::int32_t rootId_ = 0;
    Document doc_;
    std::unordered_map<std::int32_t, Object*> objects_;
    std::unordered_map<std::int32_t, std::shared_ptr<const ClassInfo>> classes_;
    std::unordered_map<std::int32_t, std::string> libraries_;
    std::vector<Pending> pending_;
};

}  // namespace

ReadResult Read(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
    // Exceptions such as a failed allocation become an error text too, so callers have one failure
    // path to handle. The Reader is a temporary, and its partial document is destroyed with it.
    try {
        return Reader(bytes, limits).Run();
    } catch (const std::exception& e) {
        ReadResult r;
        r.error = std::string("the stream could not be read: ") + e.what();
        return r;
    }
}

}  // namespace platform::nrbf
