// The MS-NRBF writer. It numbers objects and orders records the way .NET's binary formatter
// does (one id counter shared by objects, libraries and in-place value types; a lookup of an
// already numbered object still uses up a number unless it repeats the lookup just before), so
// that a graph built like the formatter's own comes out byte for byte as .NET would write it.
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/storage/nrbf.h"
#include "platform/storage/nrbf_records.h"

namespace platform::nrbf {

using namespace detail;

namespace {

// Bounds the recursion from WriteValue into WriteClass and back. Objects that are not in place go
// through the queue, so a long linked chain does not deepen the stack.
constexpr int kMaxInlineDepth = 64;

// One instance writes one graph: the counter, the id maps and the queue carry over from record to
// record. Ids are given out while bytes are emitted, so reordering calls to Id, Library or
// ValueTypeId changes the output.
class Writer {
public:
    WriteResult Run(const Object& root) {
        // The counter starts at 1 and this is the first lookup, so the root has id 1.
        const std::int32_t rootId = Id(&root).first;
        U8(kHeader);
        I32(rootId);
        I32(-1);
        I32(1);
        I32(0);
        // A string root is written here because WriteObject refuses strings; its graph then ends
        // at once, as the queue stays empty.
        if (root.kind == Object::Kind::String) {
            U8(kObjectString);
            I32(rootId);
            String(root.text);
        } else {
            queue_.push_back(&root);
        }
        while (Ok() && !queue_.empty()) {
            const Object* o = queue_.front();
            queue_.pop_front();
            // The lookup finds an entry because an object is numbered by Id before it is queued.
            WriteObject(*o, ids_.at(o));
        }
        U8(kMessageEnd);
        WriteResult result;
        // Bytes are handed over only on success, so a failed run gives an error and an empty
        // vector, not a truncated stream.
        if (Ok()) result.bytes = std::move(out_);
        result.error = error_;
        return result;
    }

private:
    bool Ok() const { return error_.empty(); }
    void Fail(const std::string& what) {
        // The first error is kept; later ones are usually its consequences.
        if (Ok()) error_ = what;
    }

    void U8(std::uint8_t b) { out_.push_back(b); }
    void LittleEndian(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { LittleEndian(static_cast<std::uint32_t>(v), 4); }

    void String(const std::string& s) {
        if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            Fail("a string is too long for the format");
            return;
        }
        std::uint32_t n = static_cast<std::uint32_t>(s.size());
        // The length goes out seven bits at a time, lowest first, with the high bit set while more
        // follow: 300 becomes AC 02. The loop body runs at least once, so an empty string still
        // writes a zero byte.
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            U8(n ? (b | 0x80) : b);
        } while (n);
        out_.insert(out_.end(), s.begin(), s.end());
    }

    // The formatter's numbering: see the top of this file.
    std::pair<std::int32_t, bool> Id(const void* key) {
        // Looking up new A, new B, then A twice gives 1, 2, 1, 1. The third lookup uses up number
        // 3 and the fourth costs nothing, so the next new object gets 4.
        if (key == previous_) return {previousId_, false};
        auto [it, isNew] = ids_.try_emplace(key, counter_);
        ++counter_;
        previous_ = key;
        previousId_ = it->second;
        return {it->second, isNew};
    }
    // In-place values take a negative id from the same counter: at 5 this returns -5 and the next
    // number is 6. The remembered previous lookup is left alone.
    std::int32_t ValueTypeId() { return -(counter_++); }

    std::int32_t Library(const std::string& name) {
        auto [it, isNew] = libraries_.try_emplace(name, 0);
        if (isNew) {
            // The address of the map's own key stands for the library in ids_, which is why the
            // map must keep its keys in place. Id is called for a new library alone, so naming it
            // again uses no number.
            it->second = Id(&it->first).first;
            U8(kBinaryLibrary);
            I32(it->second);
            String(name);
        }
        return it->second;
    }

    void NeedLibrary(const MemberType& t) {
        // Must run before the record that names the library begins, since Library may emit a whole
        // record of its own. It also fills the entry AdditionalInfo looks up with at().
        if (t.binaryType == BinaryType::Class) Library(t.library);
    }

    void TypeByte(const MemberType& t) { U8(static_cast<std::uint8_t>(t.binaryType)); }

    void AdditionalInfo(const MemberType& t) {
        switch (t.binaryType) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray: U8(static_cast<std::uint8_t>(t.primitiveType)); break;
            case BinaryType::SystemClass: String(t.className); break;
            case BinaryType::Class:
                String(t.className);
                I32(libraries_.at(t.library));
                break;
            default: break;
        }
    }

    void Primitive(const nrbf::Primitive& p, PrimitiveType expected) {
        if (p.type != expected || !IsMemberPrimitive(static_cast<std::uint8_t>(p.type))) {
            Fail("a primitive value does not have its member's type");
            return;
        }
        if (p.type == PrimitiveType::Decimal) {
            String(p.text);
        } else if (p.type == PrimitiveType::Char) {
            // A Char has no length prefix, so its lead byte must announce exactly the bytes
            // stored. The empty test comes first to protect the access to text[0].
            if (p.text.empty() || Utf8Length(static_cast<std::uint8_t>(p.text[0])) != static_cast<int>(p.text.size())) {
                Fail("a Char value is not one UTF-8 character");
                return;
            }
            out_.insert(out_.end(), p.text.begin(), p.text.end());
        } else {
            LittleEndian(p.bits, FixedSize(p.type));
        }
    }

    void WriteObject(const Object& o, std::int32_t id) {
        if (o.kind == Object::Kind::Array) {
            WriteArray(o, id);
        } else if (o.kind == Object::Kind::Class) {
            WriteClass(o, id);
        } else {
            Fail("a string cannot stand alone behind the root");
        }
    }

    void WriteClass(const Object& o, std::int32_t id) {
        // The loop over the values indexes memberTypes by position, so all three lists must have
        // equal length.
        if (!o.classInfo || o.classInfo->memberNames.size() != o.classInfo->memberTypes.size() ||
            o.values.size() != o.classInfo->memberNames.size()) {
            Fail("a class instance does not match its member list");
            return;
        }
        const ClassInfo& info = *o.classInfo;
        std::int32_t libraryId = 0;
        if (info.library) libraryId = Library(*info.library);
        for (const MemberType& t : info.memberTypes) NeedLibrary(t);

        auto known = shapes_.find(info.name);
        // Shapes are compared by content, not by pointer. If two shapes share a name and
        // alternate, each switch writes a full record again, because just the latest one is
        // remembered.
        if (known != shapes_.end() && *known->second.info == info) {
            U8(kClassWithId);
            I32(id);
            // This is the id of the instance that carried the full record, which is negative if
            // that instance was written in place.
            I32(known->second.id);
        } else {
            U8(info.library ? kClassWithMembersAndTypes : kSystemClassWithMembersAndTypes);
            I32(id);
            String(info.name);
            I32(static_cast<std::int32_t>(info.memberNames.size()));
            for (const std::string& name : info.memberNames) String(name);
            // All type bytes come before any additional info, so the two loops cannot be merged.
            for (const MemberType& t : info.memberTypes) TypeByte(t);
            for (const MemberType& t : info.memberTypes) AdditionalInfo(t);
            if (info.library) I32(libraryId);
            // Registered before the values are written, so an in-place member of the same class
            // can already use the short record.
            shapes_[info.name] = Shape{id, &info};
        }
        for (std::size_t i = 0; i < o.values.size() && Ok(); ++i) WriteValue(info.memberTypes[i], o.values[i]);
    }

    void WriteArray(const Object& o, std::int32_t id) {
        std::uint64_t total = 1;
        // Lengths 2 and 3 call for 6 elements; a negative length counts as 0.
        for (std::int32_t n : o.lengths) total *= static_cast<std::uint64_t>(n < 0 ? 0 : n);
        if (o.lengths.empty() || total != o.values.size()) {
            Fail("an array's lengths do not match its elements");
            return;
        }
        NeedLibrary(o.elementType);
        const MemberType& e = o.elementType;
        bool zeroBased = true;
        for (std::int32_t b : o.lowerBounds) zeroBased = zeroBased && b == 0;
        // The short array records have no room for a rank or lower bounds, so other arrays take
        // the general record, as do those whose elements are classes or arrays.
        const bool single = o.shape == ArrayShape::Single && o.lengths.size() == 1 && zeroBased;
        if (single && e.binaryType == BinaryType::Primitive) {
            U8(kArraySinglePrimitive);
            I32(id);
            I32(o.lengths[0]);
            U8(static_cast<std::uint8_t>(e.primitiveType));
        } else if (single && (e.binaryType == BinaryType::String || e.binaryType == BinaryType::Object)) {
            U8(e.binaryType == BinaryType::String ? kArraySingleString : kArraySingleObject);
            I32(id);
            I32(o.lengths[0]);
        } else {
            const bool offset = o.shape == ArrayShape::SingleOffset || o.shape == ArrayShape::JaggedOffset ||
                                o.shape == ArrayShape::RectangularOffset;
            if (offset && o.lowerBounds.size() != o.lengths.size()) {
                Fail("an array's lower bounds do not match its rank");
                return;
            }
            U8(kBinaryArray);
            I32(id);
            U8(static_cast<std::uint8_t>(o.shape));
            I32(static_cast<std::int32_t>(o.lengths.size()));
            for (std::int32_t n : o.lengths) I32(n);
            if (offset) for (std::int32_t b : o.lowerBounds) I32(b);
            TypeByte(e);
            AdditionalInfo(e);
        }
        std::size_t nulls = 0;
        for (const Value& v : o.values) {
            if (!Ok()) return;
            // Nulls are counted rather than written until a value or the end of the array flushes
            // them. In a primitive array a null is not counted and makes WriteValue fail.
            if (v.IsNull() && e.binaryType != BinaryType::Primitive) {
                ++nulls;
                continue;
            }
            Nulls(nulls);
            nulls = 0;
            WriteValue(e, v);
        }
        Nulls(nulls);
    }

    // A run of null elements, folded as the formatter folds them.
    void Nulls(std::size_t n) {
        if (n == 0) return;
        // The smallest record that fits is used: one byte for a single null, two for runs of 2 to
        // 255, five from 256 up.
        if (n == 1) {
            U8(kObjectNull);
        } else if (n < 256) {
            U8(kObjectNullMultiple256);
            U8(static_cast<std::uint8_t>(n));
        } else {
            U8(kObjectNullMultiple);
            I32(static_cast<std::int32_t>(n));
        }
    }

    void WriteValue(const MemberType& type, const Value& v) {
        // The class or array record has already stated the type, so the bare value follows without
        // a record byte.
        if (type.binaryType == BinaryType::Primitive) {
            if (const nrbf::Primitive* p = v.AsPrimitive()) Primitive(*p, type.primitiveType);
            else Fail("a primitive member holds no primitive");
            return;
        }
        // A primitive in a member not typed as primitive carries its own type: Int32 7 is written
        // as 08 08 07 00 00 00.
        if (const nrbf::Primitive* p = v.AsPrimitive()) {
            U8(kMemberPrimitiveTyped);
            U8(static_cast<std::uint8_t>(p->type));
            Primitive(*p, p->type);
            return;
        }
        const Object* o = v.AsObject();
        if (!o) {
            U8(kObjectNull);
            return;
        }
        if (o->kind == Object::Kind::Class && o->inlined) {
            // A struct is written where it stands. A graph read from elsewhere may point at one
            // instance again (even from inside itself); that becomes a reference to the copy
            // already written, so nothing is written twice.
            auto [it, first] = inlineIds_.try_emplace(o, 0);
            if (!first) {
                U8(kMemberReference);
                I32(it->second);
                return;
            }
            if (++depth_ > kMaxInlineDepth) {
                Fail("values written in place nest too deeply");
                return;
            }
            // The id is stored before the members are written so that a reference from inside
            // finds it. Nested inserts may rehash the map, so the iterator must not be used after
            // WriteClass.
            it->second = ValueTypeId();
            WriteClass(*o, it->second);
            --depth_;
            return;
        }
        auto [id, isNew] = Id(o);
        // A string's text is written at its first use and never queued; later uses become
        // references.
        if (o->kind == Object::Kind::String && isNew) {
            U8(kObjectString);
            I32(id);
            String(o->text);
            return;
        }
        // The reference may precede its target: the object is queued and its record follows later,
        // which gives the breadth-first order.
        if (isNew) queue_.push_back(o);
        U8(kMemberReference);
        I32(id);
    }

    struct Shape {
        std::int32_t id;
        // Borrowed from an object of the graph, which must stay unchanged while the writer runs.
        const ClassInfo* info;
    };

    std::vector<std::uint8_t> out_;
    std::string error_;
    std::int32_t counter_ = 1;
    const void* previous_ = nullptr;
    std::int32_t previousId_ = 0;
    int depth_ = 0;
    // Holds both objects and library names, keyed by address; in-place values are kept apart in
    // inlineIds_.
    std::unordered_map<const void*, std::int32_t> ids_;
    std::unordered_map<const Object*, std::int32_t> inlineIds_;
    std::map<std::string, std::int32_t> libraries_;  // node-based: keys keep their addresses
    std::unordered_map<std::string, Shape> shapes_;  // the latest full record of each class name
    std::deque<const Object*> queue_;
};

}  // namespace

WriteResult Write(const Object& root) {
    try {
        // A fresh writer for each call starts the numbering at 1 again. Exceptions such as a
        // failed allocation become an error text with no bytes.
        return Writer().Run(root);
    } catch (const std::exception& e) {
        WriteResult r;
        r.error = std::string("the graph could not be written: ") + e.what();
        return r;
    }
}

}  // namespace platform::nrbf
