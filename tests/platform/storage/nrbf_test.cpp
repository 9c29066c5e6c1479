// MS-NRBF reader and writer: every record kind read and resolved, the writer's record layout
// read back, and damaged streams that must end in an error (never a crash, hang or huge
// allocation).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>

#include "platform/storage/nrbf.h"

namespace nrbf = platform::nrbf;
using nrbf::BinaryType;
using nrbf::PrimitiveType;

namespace {

// Builds a stream byte by byte, as the format lays records out.
struct Bytes {
    std::vector<std::uint8_t> v;
    Bytes& U8(std::uint8_t b) { v.push_back(b); return *this; }
    // Low byte first, so 258 (0x0102) goes out as 02 01.
    Bytes& I16(std::int16_t x) { return U8(x & 0xFF).U8((x >> 8) & 0xFF); }
    // The cast to unsigned before the shift gives a negative number its two's complement bytes: -5
    // goes out as FB FF FF FF.
    Bytes& I32(std::int32_t x) {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * i)));
        return *this;
    }
    // The value's raw bits are copied, low byte first. 2.5 is 0x4004000000000000, which is the
    // 4612811918334230528 that the expected dump shows for "boxed".
    Bytes& F64(double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, 8);
        for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(b >> (8 * i)));
        return *this;
    }
    // The length prefix counts bytes, not characters, and holds seven bits per byte, lowest group
    // first, with 0x80 set while more follow: 200 gives C8 01. The do-while makes an empty string
    // still write its one zero length byte.
    Bytes& Str(std::string_view s) {
        std::size_t n = s.size();
        do { U8(static_cast<std::uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0))); n >>= 7; } while (n);
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // After the record byte come the root's id, -1, and the version as major 1, minor 0. Another
    // root lets a case name an object that the stream never defines.
    Bytes& Header(std::int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    Bytes& Library(std::int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }
    Bytes& End() { return U8(11); }
    // A class record with one Int32 member "v", and its value.
    Bytes& IntClass(std::int32_t id, std::int32_t value) {
        // Kind 4 carries no library id, so it needs no Library record before it. The 0 marks a
        // primitive member and the 8 its type, Int32; the value then follows without a record byte
        // of its own.
        return U8(4).I32(id).Str("I").I32(1).Str("v").U8(0).U8(8).I32(value);
    }
};

// A value tree as text, so that two graphs compare by what they hold, not by record forms.
std::string Dump(const nrbf::Value& v, int depth = 0) {
    // Ends the walk on graphs that contain themselves. The expected dump goes only three levels
    // down, so nothing in it is cut off.
    if (depth > 8) return "...";
    // Null and primitives must be handled first, because AsObject is dereferenced below without a
    // check.
    if (v.IsNull()) return "null";
    // The type number is printed with the raw bits, so an Int16 3 ("7:3") and an Int32 3 ("8:3")
    // do not compare equal.
    if (const auto* p = v.AsPrimitive()) return std::to_string(int(p->type)) + ":" + std::to_string(p->bits) + p->text;
    const nrbf::Object& o = *v.AsObject();
    std::string s;
    if (o.kind == nrbf::Object::Kind::String) return "\"" + o.text + "\"";
    if (o.kind == nrbf::Object::Kind::Class) {
        // A class without a library gets no "@" part, which keeps it distinct from one of the same
        // name in a library.
        s = o.classInfo->name + (o.classInfo->library ? "@" + *o.classInfo->library : "") + "{";
        for (std::size_t i = 0; i < o.values.size(); ++i) s += o.classInfo->memberNames[i] + "=" + Dump(o.values[i], depth + 1) + ";";
        return s + "}";
    }
    // Shape and lengths come before the elements, so a 2 by 2 grid differs from a flat array of
    // the same four values: "[2:2,2,2:1;2:2;2:3;2:4;]".
    s = "[" + std::to_string(int(o.shape)) + ":";
    for (auto n : o.lengths) s += std::to_string(n) + ",";
    for (const auto& e : o.values) s += Dump(e, depth + 1) + ";";
    return s + "]";
}

// One stream with every record kind the reader knows, followed by bytes of an older file.
std::vector<std::uint8_t> EveryRecordKind() {
    Bytes b;
    b.Header().Library(2, "Lib, Version=1.0.0.0");
    b.U8(5).I32(1).Str("Root").I32(12);
    // The names, the type bytes, the extra type data and the values below all follow this one
    // order. A member added to one of them must be added at the same place in the others.
    for (auto name : {"name", "count", "flag", "items", "pair", "leaf", "nums", "strs", "boxed", "none", "again", "grid"}) b.Str(name);
    // Member types: String, Int32, Boolean, Object, SystemClass, Class, PrimitiveArray,
    // StringArray, Object, Object, String, Object.
    for (std::uint8_t t : {1, 0, 0, 2, 3, 4, 7, 6, 2, 2, 1, 2}) b.U8(t);
    // Extra type data, only for the members whose type needs it: Int32 for count, Boolean for
    // flag, the class name for pair, the name and library id for leaf, and the element type for
    // nums. String, Object and StringArray members add nothing here.
    b.U8(8).U8(1).Str("P").Str("Leaf").I32(2).U8(8);
    b.I32(2);  // library of Root
    b.U8(6).I32(3).Str("h\xC3\xA9llo");                           // name
    // count and flag are declared primitive, so their values stand bare, with no record byte in
    // front.
    b.I32(7);                                                       // count
    b.U8(1);                                                        // flag
    b.U8(9).I32(4);                                                 // items: forward reference
    // The negative id marks a value written in place. This record also defines the shape of P,
    // which the last element of items takes up again through id -5.
    b.U8(4).I32(-5).Str("P").I32(1).Str("a").U8(0).U8(7).I16(258);  // pair, in place
    b.U8(9).I32(6);                                                 // leaf
    b.U8(9).I32(7);                                                 // nums
    b.U8(9).I32(8);                                                 // strs
    // The member is declared as Object, so the value has to bring its own type: record 8, then 6
    // for Double.
    b.U8(8).U8(6).F64(2.5);                                         // boxed Double
    b.U8(10);                                                       // none
    b.U8(9).I32(3);                                                 // again: the same string
    b.U8(9).I32(12);                                                // grid
    // Five slots: the string "x", a run of three nulls with a one-byte count, and object 10, which
    // names -5 as the source of its class shape and so holds only its value, 3.
    b.U8(16).I32(4).I32(5).U8(6).I32(9).Str("x").U8(13).U8(3).U8(1).I32(10).I32(-5).I16(3);
    // Kind 3 lists member names but no types, so the value is a typed record (8, then Int32) and
    // not a bare number.
    b.U8(3).I32(6).Str("Leaf").I32(1).Str("v").I32(2).U8(8).U8(8).I32(9);
    b.U8(15).I32(7).I32(3).U8(8).I32(1).I32(2).I32(3);
    // Record 14 is the run of nulls with a four-byte count; with "a" it fills the three slots.
    b.U8(17).I32(8).I32(3).U8(6).I32(11).Str("a").U8(14).I32(2);
    // Shape 2 with rank 2, so two lengths follow; the element type is primitive, number 2, and the
    // four elements are one byte each.
    b.U8(7).I32(12).U8(2).I32(2).I32(2).I32(2).U8(0).U8(2).U8(1).U8(2).U8(3).U8(4);
    // Nothing refers to object 13. The reader has to get past it, but it does not appear in the
    // dump.
    b.U8(2).I32(13).Str("S").I32(1).Str("m").U8(10);
    b.End();
    b.U8(0xFF).U8(0x00).U8(0x42);  // a tail left behind by an older build
    return b.v;
}

// Both the reader and the writer test compare with this text. Numbers before a colon are type
// numbers: "8:7" is Int32 7, "1:1" is Boolean true, "7:258" is Int16 258.
const std::string kEveryRecordKindDump =
    "Root@Lib, Version=1.0.0.0{name=\"h\xC3\xA9llo\";count=8:7;flag=1:1;"
    "items=[0:5,\"x\";null;null;null;P{a=7:3;};];pair=P{a=7:258;};leaf=Leaf@Lib, Version=1.0.0.0{v=8:9;};"
    "nums=[0:3,8:1;8:2;8:3;];strs=[0:3,\"a\";null;null;];boxed=6:4612811918334230528;none=null;"
    "again=\"h\xC3\xA9llo\";grid=[2:2,2,2:1;2:2;2:3;2:4;];}";

TEST(NrbfReader, ReadsEveryRecordKindResolvesReferencesAndStopsAtMessageEnd) {
    const auto bytes = EveryRecordKind();
    nrbf::ReadResult r = nrbf::Read(bytes);
    ASSERT_TRUE(r.document) << r.error;
    EXPECT_EQ(r.end, bytes.size() - 3);
    const nrbf::Object& root = *r.document->root;
    EXPECT_EQ(Dump(&root), kEveryRecordKindDump);
    // A reference is the object itself, not a copy.
    EXPECT_EQ(root.Member("again")->AsObject(), root.Member("name")->AsObject());
    // pair stood in place under a negative id, while leaf was reached through a reference; the
    // reader keeps that difference, and the writer numbers objects by it.
    EXPECT_TRUE(root.Member("pair")->AsObject()->inlined);
    EXPECT_FALSE(root.Member("leaf")->AsObject()->inlined);
}

TEST(NrbfReader, EveryTruncationOfAStreamIsAnError) {
    const auto bytes = EveryRecordKind();
    const std::size_t end = nrbf::Read(bytes).end;
    // Stops short of end, not of the full size: a prefix that reaches end is already a complete
    // stream, as the tail is not part of it. The first pass, n = 0, covers empty input.
    for (std::size_t n = 0; n < end; ++n) {
        nrbf::ReadResult r = nrbf::Read(std::span(bytes.data(), n));
        EXPECT_FALSE(r.document) << "prefix of " << n << " bytes";
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(NrbfWriter, WhatItWritesReadsBackToTheSameGraph) {
    const auto bytes = EveryRecordKind();
    nrbf::ReadResult first = nrbf::Read(bytes);
    ASSERT_TRUE(first.document);
    // Only the graph is compared, not the bytes: the writer starts from the root, so the
    // unreferenced object 13 is not part of its input, and ids and record forms may differ.
    nrbf::WriteResult w = nrbf::Write(*first.document->root);
    ASSERT_EQ(w.error, "");
    nrbf::ReadResult second = nrbf::Read(w.bytes);
    ASSERT_TRUE(second.document) << second.error;
    EXPECT_EQ(second.end, w.bytes.size());
    EXPECT_EQ(Dump(second.document->root), kEveryRecordKindDump);
    // Written once, referenced afterwards.
    EXPECT_EQ(second.document->root->Member("again")->AsObject(), second.document->root->Member("name")->AsObject());
}

// The formatter's numbering: ids in the order objects are met; a lookup of a numbered object
// uses up an id unless it repeats the lookup just before; values written in place get
// negative ids; a repeated class shape becomes a class-with-id record.
TEST(NrbfWriter, NumbersObjectsAsTheFormatterDoes) {
    nrbf::Document doc;
    auto obj = nrbf::MemberType{};
    auto info = std::make_shared<nrbf::ClassInfo>(nrbf::ClassInfo{
        "Root", "Lib", {"s1", "s2", "o1", "s3", "o2", "v"}, {nrbf::MemberType::String(), nrbf::MemberType::String(), obj,
                                                           nrbf::MemberType::String(), obj, obj}});
    auto leafInfo = std::make_shared<nrbf::ClassInfo>(nrbf::ClassInfo{"Leaf", std::nullopt, {}, {}});
    nrbf::Object& root = doc.NewClass(info);
    const nrbf::Object& x = doc.NewString("x");
    nrbf::Object& leaf = doc.NewClass(leafInfo);
    nrbf::Object& other = doc.NewClass(leafInfo);
    nrbf::Object& inPlace = doc.NewClass(leafInfo);
    inPlace.inlined = true;
    // The order is the test: x twice in a row for the free repeat, x again after leaf for the
    // lookup that costs an id, then a second leaf and one in place to show the gap and the
    // negative number.
    root.values = {&x, &x, &leaf, &x, &other, &inPlace};
    nrbf::WriteResult w = nrbf::Write(root);
    ASSERT_EQ(w.error, "");
    nrbf::ReadResult r = nrbf::Read(w.bytes);
    ASSERT_TRUE(r.document) << r.error;
    const nrbf::Object& back = *r.document->root;
    // root 1, library 2, "x" 3, repeated "x" free, leaf 4, "x" again uses up 5, other 6, in place -7.
    EXPECT_EQ(back.id, 1);
    EXPECT_EQ(back.Member("s1")->AsObject()->id, 3);
    EXPECT_EQ(back.Member("o1")->AsObject()->id, 4);
    EXPECT_EQ(back.Member("o2")->AsObject()->id, 6);
    EXPECT_EQ(back.Member("v")->AsObject()->id, -7);
    // Leaf's shape is written in full once (id 4); the others refer to it.
    const std::string_view text(reinterpret_cast<const char*>(w.bytes.data()), w.bytes.size());
    // A second full class record would repeat the name, and the last match would then lie behind
    // the first.
    EXPECT_EQ(text.find("Leaf"), text.rfind("Leaf"));
}

// Foreign graphs may point at one in-place object many times, or from inside itself: it is
// written once, and the writer neither loops nor multiplies it.
TEST(NrbfWriter, WritesASharedInPlaceObjectOnce) {
    nrbf::Document doc;
    auto pairInfo = std::make_shared<nrbf::ClassInfo>(nrbf::ClassInfo{"P", std::nullopt, {"a", "b"}, {nrbf::MemberType{}, nrbf::MemberType{}}});
    nrbf::Object* level = &doc.NewClass(pairInfo);
    level->inlined = true;
    // The innermost object holds itself in "a" and a plain 5 in "b", which gives the walk at the
    // end of the test a place to stop.
    level->values = {level, nrbf::Primitive::Int32(5)};
    // Each level points twice at the one below, so following every path would visit the bottom
    // 2^40 times, although the graph has only 42 objects.
    for (int i = 0; i < 40; ++i) {
        nrbf::Object& up = doc.NewClass(pairInfo);
        up.inlined = true;
        up.values = {level, level};
        level = &up;
    }
    nrbf::Object& root = doc.NewClass(pairInfo);
    root.values = {level, level};
    nrbf::WriteResult w = nrbf::Write(root);
    ASSERT_EQ(w.error, "");
    // About 47 bytes for each of the 42 objects: room for one record each, but not for copies.
    EXPECT_LT(w.bytes.size(), 2000u);
    nrbf::ReadResult r = nrbf::Read(w.bytes);
    ASSERT_TRUE(r.document) << r.error;
    // Starts at the topmost in-place object and follows "b" down until it holds the primitive 5,
    // for which AsObject gives null.
    const nrbf::Object* bottom = r.document->root->Member("a")->AsObject();
    while (bottom->Member("b")->AsObject()) bottom = bottom->Member("b")->AsObject();
    EXPECT_EQ(bottom->Member("a")->AsObject(), bottom);
    EXPECT_EQ(bottom->Member("b")->AsInt32(), 5);
}

TEST(NrbfWriter, RefusesGraphsItCannotWrite) {
    nrbf::Document doc;
    auto intInfo = std::make_shared<nrbf::ClassInfo>(nrbf::ClassInfo{
        "I", std::nullopt, {"v"}, {nrbf::MemberType::Primitive(PrimitiveType::Int32)}});
    nrbf::Object& wrongValue = doc.NewClass(intInfo);
    // The member is declared Int32 but is given a string object.
    wrongValue.values[0] = &doc.NewString("seven");
    EXPECT_NE(nrbf::Write(wrongValue).error, "");

    // Structs inside structs, deeper than any reader would follow.
    auto nextInfo = std::make_shared<nrbf::ClassInfo>(nrbf::ClassInfo{"N", std::nullopt, {"next"}, {nrbf::MemberType{}}});
    nrbf::Object* chain = &doc.NewClass(nextInfo);
    // One hundred in-place objects inside one another are refused, whereas the 41 of the test
    // above are written. The depth limit has to stay between the two.
    for (int i = 0; i < 100; ++i) {
        nrbf::Object& outer = doc.NewClass(nextInfo);
        outer.inlined = true;
        outer.values[0] = chain;
        chain = &outer;
    }
    nrbf::Object& holder = doc.NewClass(nextInfo);
    holder.values[0] = chain;
    EXPECT_NE(nrbf::Write(holder).error, "");

    nrbf::Object& array = doc.NewArray(nrbf::MemberType::Primitive(PrimitiveType::Int32), 2);
    // The lengths now promise three elements for an array made with two.
    array.lengths = {3};
    EXPECT_NE(nrbf::Write(array).error, "");
}

struct DamagedCase {
    // Also used as the test's name suffix, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Only a part of the message, so its wording around this text may change.
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamagedCase. It prints the case name in place of the raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class NrbfDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(NrbfDamaged, GivesAClearErrorQuickly) {
    const auto start = std::chrono::steady_clock::now();
    nrbf::ReadResult r = nrbf::Read(GetParam().bytes);
    EXPECT_FALSE(r.document);
    EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
    // The time limit catches a reader that loops over, or allocates for, a count it has not yet
    // checked.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

std::vector<std::uint8_t> Nested(int depth) {
    Bytes b;
    b.Header();
    // Each record's only member is an Object whose value is the next record, and the null after
    // the loop closes the innermost. The ids all differ, so depth is the only thing wrong with the
    // stream.
    for (int i = 0; i < depth; ++i) b.U8(4).I32(i + 1).Str("N").I32(1).Str("n").U8(2);
    b.U8(10);
    return b.End().v;
}

// Many streams break off right after the damaged field, so that field must be checked before more
// is read. FF FF 7F is a string length of 2097151, too long for the stream; FF FF FF FF 7F is 2^35
// - 1, too large for an Int32. Counts whose elements take up bytes are held against the bytes
// left. A run of nulls stands for 2^31 - 1 values in five bytes, and the rectangle asks for 2^60,
// so these need the separate limit on values.
INSTANTIATE_TEST_SUITE_P(
    Streams, NrbfDamaged,
    testing::Values(
        DamagedCase{"Empty", {}, "empty"},
        DamagedCase{"NotAHeader", Bytes().U8(5).I32(1).v, "not a serialized object graph"},
        DamagedCase{"OtherVersion", Bytes().U8(0).I32(1).I32(-1).I32(2).I32(0).v, "unsupported format version 2.0"},
        DamagedCase{"NoMessageEnd", Bytes().Header().IntClass(1, 5).v, "ends inside a record"},
        DamagedCase{"StringLongerThanStream", Bytes().Header().U8(6).I32(1).U8(0xFF).U8(0xFF).U8(0x7F).v, "exceeds the rest"},
        DamagedCase{"StringLengthOutOfRange", Bytes().Header().U8(6).I32(1).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x7F).v, "out of range"},
        DamagedCase{"NegativeMemberCount", Bytes().Header().U8(4).I32(1).Str("C").I32(-1).v, "negative"},
        DamagedCase{"HugeMemberCount", Bytes().Header().U8(4).I32(1).Str("C").I32(1 << 30).Str("a").v, "exceeds the rest"},
        DamagedCase{"UnknownLibrary", Bytes().Header().U8(5).I32(1).Str("C").I32(0).I32(9).End().v, "library id 9 was never defined"},
        DamagedCase{"LibraryTwice", Bytes().Header().Library(2, "A").Library(2, "B").v, "defined twice"},
        DamagedCase{"UnknownPrimitive", Bytes().Header().U8(4).I32(1).Str("C").I32(1).Str("a").U8(0).U8(18).v, "unknown primitive type 18"},
        DamagedCase{"UnknownMemberType", Bytes().Header().U8(4).I32(1).Str("C").I32(1).Str("a").U8(8).v, "unknown member type 8"},
        DamagedCase{"UnknownClassId", Bytes().Header().U8(1).I32(1).I32(7).End().v, "unknown class id 7"},
        DamagedCase{"ObjectIdTwice", Bytes().Header().IntClass(1, 1).IntClass(1, 2).End().v, "object id 1 is used twice"},
        DamagedCase{"ObjectIdZero", Bytes().Header().U8(6).I32(0).Str("s").End().v, "id 0"},
        DamagedCase{"DanglingReference", Bytes().Header().U8(4).I32(1).Str("C").I32(1).Str("a").U8(2).U8(9).I32(42).End().v, "object id 42"},
        DamagedCase{"MissingRoot", Bytes().Header(3).IntClass(1, 1).End().v, "root object id 3"},
        DamagedCase{"HugePrimitiveArray", Bytes().Header().U8(15).I32(1).I32(0x7FFFFFFF).U8(8).I32(0).v, "exceeds the rest"},
        DamagedCase{"HugeRunOfNulls", Bytes().Header().U8(16).I32(1).I32(0x7FFFFFFF).U8(14).I32(0x7FFFFFFF).End().v, "too many values"},
        DamagedCase{"HugeRectangle", Bytes().Header().U8(7).I32(1).U8(2).I32(3).I32(1 << 20).I32(1 << 20).I32(1 << 20).U8(2).v, "too many values"},
        DamagedCase{"RankTooHigh", Bytes().Header().U8(7).I32(1).U8(2).I32(33).v, "rank"},
        DamagedCase{"NullsPastTheEnd", Bytes().Header().U8(16).I32(1).I32(2).U8(13).U8(5).End().v, "runs past the end"},
        DamagedCase{"NullsOverAPrimitive", Bytes().Header().U8(4).I32(1).Str("C").I32(2).Str("a").Str("b").U8(2).U8(0).U8(8).U8(13).U8(2).v, "covers a primitive"},
        DamagedCase{"EmptyRunOfNulls", Bytes().Header().U8(16).I32(1).I32(2).U8(13).U8(0).v, "length 0"},
        DamagedCase{"NestedTooDeeply", Nested(200), "nested too deeply"},
        DamagedCase{"MessageEndAsValue", Bytes().Header().U8(16).I32(1).I32(1).End().v, "where a value belongs"},
        DamagedCase{"BadChar", Bytes().Header().U8(15).I32(1).I32(1).U8(3).U8(0xC3).U8(0x41).v, "not UTF-8"},
        DamagedCase{"MethodCallRecord", Bytes().Header().U8(21).v, "unexpected record type 21"}),
    [](const testing::TestParamInfo<DamagedCase>& i) { return std::string(i.param.name); });

}  // namespace
