// A battle code whose check sum is intact but whose format byte is not the one this game
// writes: a code from another version of the game must be refused, never read as this one.
// The code is unpacked and packed again with the tests' own base64 and CRC-32 (code_bytes.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle_code.h"
#include "code_bytes.h"
#include "content/unit_table.h"

namespace {

// The code with its first byte set to `format` and its check sum made to match again.
std::string WithFormat(const std::string& code, uint8_t format) {
    std::vector<uint8_t> b = code_bytes::Bytes(code);
    b[0] = format;
    return code_bytes::Text("B1-", b);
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
    ASSERT_EQ(code_bytes::Bytes(good)[0], 1) << "this game writes format 1";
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
