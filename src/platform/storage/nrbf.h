// MS-NRBF, the .NET binary object-serialization format: an object graph model, a reader that
// resolves references and a writer that numbers and orders records as .NET's binary formatter
// does. Knows nothing of the game's records; depends only on the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::nrbf {

enum class PrimitiveType : std::uint8_t {
    Boolean = 1, Byte = 2, Char = 3, Decimal = 5, Double = 6, Int16 = 7, Int32 = 8, Int64 = 9,
    SByte = 10, Single = 11, TimeSpan = 12, DateTime = 13, UInt16 = 14, UInt32 = 15, UInt64 = 16,
};

// How a member or an array element is typed in a class record.
enum class BinaryType : std::uint8_t {
    Primitive = 0, String = 1, Object = 2, SystemClass = 3, Class = 4,
    ObjectArray = 5, StringArray = 6, PrimitiveArray = 7,
};

enum class ArrayShape : std::uint8_t {
    Single = 0, Jagged = 1, Rectangular = 2, SingleOffset = 3, JaggedOffset = 4, RectangularOffset = 5,
};

// The name every system class's library carries inside generic type names.
inline constexpr std::string_view kSystemLibrary =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// One primitive value. Fixed-size kinds keep their little-endian bytes zero-extended in `bits`
// (Single and Double as IEEE bits, DateTime and TimeSpan raw); Char keeps its UTF-8 bytes and
// Decimal its text in `text`.
struct Primitive {
    PrimitiveType type = PrimitiveType::Int32;
    std::uint64_t bits = 0;
    std::string text;

    static Primitive Int32(std::int32_t v) { return {PrimitiveType::Int32, static_cast<std::uint32_t>(v), {}}; }
    static Primitive Boolean(bool v) { return {PrimitiveType::Boolean, v ? 1u : 0u, {}}; }
    std::optional<std::int32_t> AsInt32() const;
    std::optional<bool> AsBoolean() const;
    bool operator==(const Primitive&) const = default;
};

struct MemberType {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitiveType = PrimitiveType::Int32;  // Primitive and PrimitiveArray only
    std::string className;                               // SystemClass and Class only
    std::string library;                                 // Class only: the library's name

    static MemberType Primitive(PrimitiveType t) { return {BinaryType::Primitive, t, {}, {}}; }
    static MemberType String() { return {BinaryType::String, {}, {}, {}}; }
    static MemberType SystemClass(std::string name) { return {BinaryType::SystemClass, {}, std::move(name), {}}; }
    static MemberType Class(std::string name, std::string library) {
        return {BinaryType::Class, {}, std::move(name), std::move(library)};
    }
    bool operator==(const MemberType&) const = default;
};

// The shape of a class shared by all its instances: name, library (absent for system classes)
// and members with their types, in stream order.
struct ClassInfo {
    std::string name;
    std::optional<std::string> library;
    std::vector<std::string> memberNames;
    std::vector<MemberType> memberTypes;
    bool operator==(const ClassInfo&) const = default;
};

struct Object;

// A member or element value: null, a primitive, or an object of the graph (string, class
// instance or array). Object pointers stay valid while their Document lives.
class Value {
public:
    Value() = default;
    Value(Primitive p) : v_(std::move(p)) {}
    Value(const Object* o) : v_(o) {}
    bool IsNull() const { return !AsPrimitive() && !AsObject(); }
    const Primitive* AsPrimitive() const { return std::get_if<Primitive>(&v_); }
    const Object* AsObject() const { auto p = std::get_if<const Object*>(&v_); return p ? *p : nullptr; }
    // Shortcuts for the common kinds; null when the value is not of that kind.
    const std::string* AsString() const;
    std::optional<std::int32_t> AsInt32() const { auto p = AsPrimitive(); return p ? p->AsInt32() : std::nullopt; }

private:
    std::variant<std::monostate, Primitive, const Object*> v_;
};

struct Object {
    enum class Kind : std::uint8_t { String, Class, Array };
    Kind kind = Kind::Class;
    // The id the stream gave it (0 for objects built in memory; the writer numbers afresh).
    std::int32_t id = 0;
    // Written in place where it is used instead of once and referenced; this is how the
    // formatter writes instances of structs (value types), e.g. a dictionary's key-value pairs.
    bool inlined = false;

    std::string text;  // String

    std::shared_ptr<const ClassInfo> classInfo;  // Class
    std::vector<Value> values;                   // Class: one per member; Array: the elements

    ArrayShape shape = ArrayShape::Single;  // Array
    std::vector<std::int32_t> lengths;
    std::vector<std::int32_t> lowerBounds;  // empty unless the shape is one of the *Offset ones
    MemberType elementType;

    bool IsClass(std::string_view name) const { return kind == Kind::Class && classInfo && classInfo->name == name; }
    // The value of a class instance's member, or null when there is no such member.
    const Value* Member(std::string_view name) const;
};

// Owns the objects of one graph. Movable; objects keep their addresses.
class Document {
public:
    Object& NewString(std::string text);
    Object& NewClass(std::shared_ptr<const ClassInfo> info);
    Object& NewArray(MemberType elementType, std::int32_t length);
    const Object* root = nullptr;
    const std::vector<std::unique_ptr<Object>>& Objects() const { return objects_; }

private:
    Object& Add(Object::Kind kind);
    std::vector<std::unique_ptr<Object>> objects_;
};

struct ReadLimits {
    // Nesting of objects written in place (value types inside value types).
    int maxDepth = 64;
    // Values, members and objects in all; a damaged count cannot make the reader allocate more.
    std::size_t maxValues = std::size_t{1} << 20;
};

struct ReadResult {
    std::optional<Document> document;  // absent when the stream is damaged
    std::string error;                 // what was wrong and at which byte, when damaged
    std::size_t end = 0;               // bytes read, up to and including the message end
};

// Reads one serialized graph. Stops at the message-end record; bytes after it are ignored.
// Never throws: any damage gives a result without a document and with an error text.
ReadResult Read(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

struct WriteResult {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success
};

// Writes the graph reachable from `root` as the formatter would: header, libraries before
// their first use, objects in breadth-first order behind the root, a repeated class shape as a
// class-with-id record, runs of null array elements folded, message end.
WriteResult Write(const Object& root);

}  // namespace platform::nrbf
