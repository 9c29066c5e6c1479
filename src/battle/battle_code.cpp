// Packing and unpacking the battle code. All numbers are little-endian; floats keep their
// exact bits, so a replay starts from the very positions the original fight had.
#include "battle/battle_code.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view kPrefix = "B1-";
constexpr uint8_t kFormat = 1;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF(std::vector<uint8_t>& out, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    PutU(out, bits, 4);
}

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;
    uint64_t U(int n) {
        if (at + static_cast<size_t>(n) > bytes.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes[at++]) << (8 * i);
        return v;
    }
    float F() {
        uint32_t bits = static_cast<uint32_t>(U(4));
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

std::string Base64(const std::vector<uint8_t>& in) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t b : in) {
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

bool Unbase64(std::string_view in, std::vector<uint8_t>& out) {
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const char* p = std::strchr(kAlphabet, c);
        if (!p || c == '\0') return false;
        acc = (acc << 6) | static_cast<uint32_t>(p - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return true;
}

}  // namespace

std::string ContentVersionText(uint32_t version) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", version);
    return text;
}

bool SameContentVersion(const BattleCode& code, uint32_t fightsWith, std::string& why) {
    if (code.contentVersion == fightsWith) return true;
    why = "this battle code was recorded with content version " + ContentVersionText(code.contentVersion) +
          ", and this build fights with content version " + ContentVersionText(fightsWith);
    return false;
}

std::string EncodeBattleCode(const BattleCode& code) {
    std::vector<uint8_t> b;
    PutU(b, kFormat, 1);
    PutU(b, code.contentVersion, 4);
    PutU(b, static_cast<uint64_t>(code.playerRace), 1);
    PutU(b, static_cast<uint64_t>(code.otherRace), 1);
    for (uint64_t s : code.random) PutU(b, s, 8);
    PutU(b, code.soldiers.size(), 2);
    for (const BattleCodeSoldier& s : code.soldiers) {
        // Race, type and both levels in one byte: 3 races x 5 types x 3 x 3 levels = 135 values.
        const int packed = (static_cast<int>(s.race) * 5 + static_cast<int>(s.type)) * 9 + s.powerLevel * 3 + s.defenseLevel;
        PutU(b, static_cast<uint64_t>(packed), 1);
        PutF(b, s.position.x);
        PutF(b, s.position.y);
        PutF(b, s.position.z);
    }
    PutU(b, Crc32(b), 4);
    return std::string(kPrefix) + Base64(b);
}

bool DecodeBattleCode(std::string_view text, BattleCode& out, std::string& why) {
    auto damaged = [&](const std::string& what) {
        why = "the battle code is damaged (" + what + "); copy the whole code again";
        return false;
    };
    if (text.substr(0, kPrefix.size()) != kPrefix) {
        why = "not a battle code: it must start with \"B1-\"";
        return false;
    }
    std::vector<uint8_t> b;
    if (!Unbase64(text.substr(kPrefix.size()), b)) return damaged("a character that no code contains");
    if (b.size() < 5) return damaged("too short");
    std::vector<uint8_t> body(b.begin(), b.end() - 4);
    Reader tail{b, b.size() - 4};
    if (static_cast<uint32_t>(tail.U(4)) != Crc32(body)) return damaged("its check sum does not match");

    Reader r{body};
    if (r.U(1) != kFormat) return damaged("unknown format");
    BattleCode c;
    c.contentVersion = static_cast<uint32_t>(r.U(4));
    const uint64_t player = r.U(1), other = r.U(1);
    for (uint64_t& s : c.random) s = r.U(8);
    const uint64_t n = r.U(2);
    if (!r.ok || player > 2 || other > 2 || player == other || n > 1000) return damaged("impossible armies");
    for (uint64_t i = 0; i < n; ++i) {
        const int packed = static_cast<int>(r.U(1));
        BattleCodeSoldier s;
        s.position.x = r.F();
        s.position.y = r.F();
        s.position.z = r.F();
        if (!r.ok || packed >= 135) return damaged("impossible soldier");
        s.race = static_cast<ERace>(packed / 45);
        s.type = static_cast<ECombatUnitType>(packed / 9 % 5);
        s.powerLevel = packed / 3 % 3;
        s.defenseLevel = packed % 3;
        if (s.race != static_cast<ERace>(player) && s.race != static_cast<ERace>(other))
            return damaged("a soldier of neither army");
        c.soldiers.push_back(s);
    }
    if (r.at != body.size()) return damaged("trailing data");
    c.playerRace = static_cast<ERace>(player);
    c.otherRace = static_cast<ERace>(other);
    out = std::move(c);
    return true;
}
