// A battle code whose check sum is intact but whose format byte is not the one this game
// writes: a code from another version of the game must be refused, never read as this one.
// The code is unpacked and packed again here with a base64 and a CRC-32 of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle_code.h"
#include "content/unit_table.h"

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::vector<uint8_t> Unpack(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        acc = (acc << 6) | static_cast<uint32_t>(kAlphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

std::string Pack(const std::vector<uint8_t>& bytes) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 63u]);
        }
    }
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63u]);
    return out;
}

// The common CRC-32 (reflected, polynomial 0x04C11DB7), from a table.
uint32_t Crc(const std::vector<uint8_t>& bytes, size_t n) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The code with its first byte set to `format` and its check sum made to match again.
std::string WithFormat(const std::string& code, uint8_t format) {
    std::vector<uint8_t> b = Unpack(code.substr(3));
    b[0] = format;
    const uint32_t crc = Crc(b, b.size() - 4);
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    return "B1-" + Pack(b);
}

TEST(BattleCodeFormat, AnIntactCodeWithAnyOtherFormatByteIsRefused) {
    BattleCode c;
    c.contentVersion = ContentVersion();
    c.playerRace = ERace::Human;
    c.otherRace = ERace::Barbarian;
    c.random = {7, 8, 9, 10};
    c.soldiers = {{ERace::Human, ECombatUnitType::Archer, 1, 0, {3.0f, 0, 1.5f}},
                  {ERace::Barbarian, ECombatUnitType::Spear, 0, 0, {-3.0f, 0, 1.5f}}};
    const std::string good = EncodeBattleCode(c);
    ASSERT_EQ(Unpack(good.substr(3))[0], 1) << "this game writes format 1";
    BattleCode out;
    std::string why;
    // Packed again here with its own format byte, the code still reads: the packing above is right.
    ASSERT_EQ(WithFormat(good, 1), good);
    ASSERT_TRUE(DecodeBattleCode(WithFormat(good, 1), out, why)) << why;
    for (int format = 0; format < 256; ++format) {
        if (format == 1) continue;
        SCOPED_TRACE(format);
        why.clear();
        EXPECT_FALSE(DecodeBattleCode(WithFormat(good, static_cast<uint8_t>(format)), out, why));
        EXPECT_NE(why.find("unknown format"), std::string::npos) << why;
    }
}

}  // namespace
