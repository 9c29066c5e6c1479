// Record kinds and primitive sizes shared by the MS-NRBF reader and writer (not for the game).
#pragma once

#include <cstdint>

#include "platform/storage/nrbf.h"

namespace platform::nrbf::detail {

enum RecordType : std::uint8_t {
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

// Bytes of a fixed-size primitive; 0 for Char and Decimal, whose length varies.
inline int FixedSize(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Boolean: case PrimitiveType::Byte: case PrimitiveType::SByte: return 1;
        case PrimitiveType::Int16: case PrimitiveType::UInt16: return 2;
        case PrimitiveType::Int32: case PrimitiveType::UInt32: case PrimitiveType::Single: return 4;
        case PrimitiveType::Int64: case PrimitiveType::UInt64: case PrimitiveType::Double:
        case PrimitiveType::TimeSpan: case PrimitiveType::DateTime: return 8;
        case PrimitiveType::Char: case PrimitiveType::Decimal: return 0;
    }
    return 0;
}

// Whether a byte names a primitive that may type a member or an array (Null and String,
// which only method-call records use, may not).
inline bool IsMemberPrimitive(std::uint8_t b) {
    return b >= 1 && b <= 16 && b != 4;
}

// Bytes in a UTF-8 sequence with this lead byte, 0 when it cannot lead one.
inline int Utf8Length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace platform::nrbf::detail
