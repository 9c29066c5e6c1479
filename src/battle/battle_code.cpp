// Packing and unpacking the battle code. All numbers are little-endian; floats keep their
// exact bits, so a replay starts from the very positions the original fight had.
#include "battle/battle_code.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Each prefix has its format byte: a start-state code and a played fight.
constexpr std::string_view kPrefix = "B1-";
constexpr uint8_t kFormat = 1;
constexpr std::string_view kPlayedPrefix = "B2-";
constexpr uint8_t kPlayedFormat = 2;
// What no fight can hold: positions this far from the field's middle (it spans some 15 units),
// frames longer than an hour, fights of more than ten million frames.
constexpr float kFarOff = 100.0f;
constexpr double kLongestFrame = 3600.0;
constexpr uint64_t kMostFrames = 10'000'000;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Works bit by bit from the low end: 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is mixed in without a branch. Encoder and decoder both use this
// function, so a change here makes every earlier code fail its check.
uint32_t Crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low byte first and drops whatever lies above the given width: 0x1234 in 2 bytes
// becomes 34 12. The caller must pick a width that holds the value.
void PutU(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF(std::vector<uint8_t>& out, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    PutU(out, bits, 4);
}

// Seven bits a byte, lowest first, with the top bit set while more follow. 300 is written as AC
// 02: its low seven bits are 2C, marked with 80, and 300 >> 7 leaves 2.
void PutVar(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// A run of frames. Its head: bit 0 says a count follows (a run of one frame has none), bit 1 that
// the length follows as a double's own bits; otherwise the rest is the length in whole
// microseconds (the played window's frames are) as its step from the last such length, zigzag
// coded, so that a jittery 60 frames a second take two bytes a frame.
constexpr int64_t kUsteadyStart = 16667;

// Moves the sign into the lowest bit so that small steps in either direction stay small numbers:
// 0, -1, 1, -2 become 0, 1, 2, 3.
uint64_t Zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t Unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// With lastUs at 16667, three frames of 0.016667 s give step 0, head 1 and count 3, which is two
// bytes. One frame of 0.016700 s after that is a step of 33, zigzag 66, head 264, again two bytes.
void PutRun(std::vector<uint8_t>& out, const FrameRun& run, int64_t& lastUs) {
    const uint64_t many = run.count > 1 ? 1 : 0;
    const double us = std::round(run.seconds * 1e6);
    // The short form is taken only if dividing by 1e6, as Reader::Run does, gives back the very
    // same double. The range test comes first so that the cast to an integer is defined; a NaN
    // fails it and goes to the long form.
    if (us >= 1 && us < 1e12 && static_cast<double>(static_cast<int64_t>(us)) / 1e6 == run.seconds) {
        const int64_t whole = static_cast<int64_t>(us);
        PutVar(out, (Zigzag(whole - lastUs) << 2) | many);
        // Moves only in the short form, and the reader does the same. If one side also moved it
        // for a long-form run, every later step would be applied to the wrong base.
        lastUs = whole;
    } else {
        PutVar(out, 2 | many);
        uint64_t bits = 0;
        std::memcpy(&bits, &run.seconds, sizeof bits);
        PutU(out, bits, 8);
    }
    if (many) PutVar(out, run.count);
}

// A coordinate of a played code: soldiers of a column share their x, and most stand at y 0, so a
// value given before is its place in the list of values given so far (from 1), a new one a 0
// and its bits.
void PutPlace(std::vector<uint8_t>& out, std::vector<uint32_t>& seen, float f) {
    // Compares bits, not float values, so 0.0 and -0.0 stay apart and replay exactly. All three
    // axes share one list: (1, 0, 2) then (1, 0, 3) writes three new values, then places 1 and 2
    // and one new value.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == bits) {
            PutVar(out, i + 1);
            return;
        }
    seen.push_back(bits);
    PutVar(out, 0);
    PutU(out, bits, 4);
}

// A cursor over bytes it does not own, so the vector must outlive it. A failed read clears ok and
// yields zero, and nothing sets ok again, so a caller can read several fields and test once before
// using them.
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;
    uint64_t Var() {
        uint64_t v = 0;
        // Shifts run 0, 7, up to 63, so a number has at most ten bytes. A tenth byte that still
        // announces another ends the loop and counts as a failure.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint64_t b = U(1);
            if (!ok) return 0;
            v |= (b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    double D() {
        const uint64_t bits = U(8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Mirrors PutPlace: new values must be added in the same order as they were written, or later
    // places point at the wrong entry. Places count from 1 because 0 announces a new value; one
    // beyond the list is a failure.
    float Place(std::vector<uint32_t>& seen) {
        const uint64_t i = Var();
        uint32_t bits = 0;
        if (i == 0) {
            bits = static_cast<uint32_t>(U(4));
            seen.push_back(bits);
        } else if (i <= seen.size()) {
            bits = seen[i - 1];
        } else {
            ok = false;
        }
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    FrameRun Run(int64_t& lastUs) {
        FrameRun run;
        const uint64_t head = Var();
        if (head & 2) {
            run.seconds = D();
        } else {
            // Wrapped rather than overflowed: a crafted step gives a length refused below.
            lastUs = static_cast<int64_t>(static_cast<uint64_t>(lastUs) + static_cast<uint64_t>(Unzigzag(head >> 2)));
            run.seconds = static_cast<double>(lastUs) / 1e6;
        }
        const uint64_t count = head & 1 ? Var() : 1;
        run.count = count > kMostFrames ? 0 : static_cast<uint32_t>(count);  // 0: refused below
        return run;
    }
    uint64_t U(int n) {
        // The whole width is checked before the first byte is taken, so a failed read leaves the
        // position where it was.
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

// Only the lowest `bits` bits of acc are still to be written; older ones drift off the top unused.
// Leftover bits are filled with zeros on the right and no padding sign is added: the single byte
// FF becomes "_w".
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
        // strchr also finds the string's closing zero, so a zero character in the input needs its
        // own test or it would pass as index 64.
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
    // Eight digits and the closing zero; version 1 reads 00000001.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", version);
    return text;
}

const char* BattleEventName(BattleEventKind kind) {
    switch (kind) {
        case BattleEventKind::MagicStrike: return "magicStrike";
        case BattleEventKind::OfferOpened: return "offerOpened";
        case BattleEventKind::OfferClosed: return "offerClosed";
        case BattleEventKind::VideoAsked: return "videoAsked";
        case BattleEventKind::NormalSpeed: return "normalSpeed";
        case BattleEventKind::RewardSoldier: return "rewardSoldier";
        case BattleEventKind::Left: return "left";
    }
    // Reached only by a value outside the named kinds.
    return "unknown";
}

uint64_t BattleCode::FrameCount() const {
    // Summed in 64 bits, since each run's count alone can fill 32.
    uint64_t n = 0;
    for (const FrameRun& r : frames) n += r.count;
    return n;
}

bool SameContentVersion(const BattleCode& code, uint32_t fightsWith, std::string& why) {
    if (code.contentVersion == fightsWith) return true;
    why = "this battle code was recorded with content version " + ContentVersionText(code.contentVersion) +
          ", and this build fights with content version " + ContentVersionText(fightsWith);
    return false;
}

// The order and width of the fields here must match DecodeBattleCode exactly, since nothing in the
// bytes names them. Values are written as given, without range checks; the decoder is the one that
// refuses impossible ones.
std::string EncodeBattleCode(const BattleCode& code) {
    std::vector<uint8_t> b;
    PutU(b, code.played ? kPlayedFormat : kFormat, 1);
    PutU(b, code.contentVersion, 4);
    PutU(b, static_cast<uint64_t>(code.playerRace), 1);
    PutU(b, static_cast<uint64_t>(code.otherRace), 1);
    for (uint64_t s : code.random) PutU(b, s, 8);
    PutU(b, code.soldiers.size(), 2);
    std::vector<uint32_t> places;
    for (const BattleCodeSoldier& s : code.soldiers) {
        // Race, type and both levels in one byte: 3 races x 5 types x 3 x 3 levels = 135 values.
        const int packed = (static_cast<int>(s.race) * 5 + static_cast<int>(s.type)) * 9 + s.powerLevel * 3 + s.defenseLevel;
        PutU(b, static_cast<uint64_t>(packed), 1);
        if (code.played) {
            for (float f : {s.position.x, s.position.y, s.position.z}) PutPlace(b, places, f);
        } else {
            PutF(b, s.position.x);
            PutF(b, s.position.y);
            PutF(b, s.position.z);
        }
    }
    if (code.played) {
        uint64_t bits = 0;
        std::memcpy(&bits, &code.clockStart, sizeof bits);
        PutU(b, bits, 8);
        PutVar(b, code.frames.size());
        int64_t lastUs = kUsteadyStart;
        for (const FrameRun& r : code.frames) PutRun(b, r, lastUs);
        PutVar(b, code.events.size());
        uint32_t last = 0;
        for (const BattleEvent& e : code.events) {
            PutU(b, static_cast<uint64_t>(e.kind), 1);
            // An event out of order would wrap in 32 bits: frame 5 after frame 7 gives a step of
            // 4294967294, which the decoder refuses as past the last frame.
            PutVar(b, e.frame - last);  // events come in order: the frames since the last one
            last = e.frame;
            if (e.kind == BattleEventKind::RewardSoldier) {
                PutU(b, static_cast<uint64_t>(static_cast<int>(e.type) * 9 + e.powerLevel * 3 + e.defenseLevel), 1);
                // Row 2, column 7 becomes 27; the column must stay below 10 for the two to come
                // apart again.
                PutU(b, static_cast<uint64_t>(e.cellX * 10 + e.cellY), 1);
            }
        }
    }
    // The sum is computed before PutU appends anything, so it covers every byte so far, the format
    // byte included, but not itself.
    PutU(b, Crc32(b), 4);
    return std::string(code.played ? kPlayedPrefix : kPrefix) + Base64(b);
}

// Everything is read into a local code and moved to `out` only at the end, so a refusal leaves
// `out` as it was. The prefix, alphabet and check sum are tested before any field is interpreted,
// then each value is checked before it is used.
bool DecodeBattleCode(std::string_view text, BattleCode& out, std::string& why) {
    auto damaged = [&](const std::string& what) {
        why = "the battle code is damaged (" + what + "); copy the whole code again";
        return false;
    };
    auto impossible = [&](const std::string& what) {
        why = "the battle code holds what no fight can (" + what + "); it was not recorded by the game";
        return false;
    };
    const bool played = text.substr(0, kPlayedPrefix.size()) == kPlayedPrefix;
    if (!played && text.substr(0, kPrefix.size()) != kPrefix) {
        why = "not a battle code: it must start with \"B1-\" or \"B2-\"";
        return false;
    }
    std::vector<uint8_t> b;
    // Both prefixes are three characters long, so cutting by the length of kPrefix serves either.
    if (!Unbase64(text.substr(kPrefix.size()), b)) return damaged("a character that no code contains");
    // Four bytes of check sum and at least the format byte; without this the b.end() - 4 below
    // could point before the start.
    if (b.size() < 5) return damaged("too short");
    std::vector<uint8_t> body(b.begin(), b.end() - 4);
    Reader tail{b, b.size() - 4};
    if (static_cast<uint32_t>(tail.U(4)) != Crc32(body)) return damaged("its check sum does not match");

    Reader r{body};
    // The check sum does not cover the text prefix, so this is what catches a code whose prefix
    // was changed from one kind to the other.
    if (r.U(1) != (played ? kPlayedFormat : kFormat)) return damaged("unknown format");
    BattleCode c;
    c.contentVersion = static_cast<uint32_t>(r.U(4));
    const uint64_t player = r.U(1), other = r.U(1);
    for (uint64_t& s : c.random) s = r.U(8);
    const uint64_t n = r.U(2);
    std::vector<uint32_t> places;
    // Bounds n before the loop relies on it; the real limit for each army is tested once the
    // soldiers are counted.
    if (!r.ok || player > 2 || other > 2 || player == other || n > 1000) return damaged("impossible armies");
    for (uint64_t i = 0; i < n; ++i) {
        const int packed = static_cast<int>(r.U(1));
        BattleCodeSoldier s;
        if (played) {
            s.position.x = r.Place(places);
            s.position.y = r.Place(places);
            s.position.z = r.Place(places);
        } else {
            s.position.x = r.F();
            s.position.y = r.F();
            s.position.z = r.F();
        }
        if (!r.ok || packed >= 135) return damaged("impossible soldier");
        // Undoes the encoder's packing. Race 1, type 2, power 1, defense 2 was packed as (1 * 5 +
        // 2) * 9 + 3 + 2 = 68; here 68 / 45 = 1, 68 / 9 % 5 = 2, 68 / 3 % 3 = 1 and 68 % 3 = 2.
        s.race = static_cast<ERace>(packed / 45);
        s.type = static_cast<ECombatUnitType>(packed / 9 % 5);
        s.powerLevel = packed / 3 % 3;
        s.defenseLevel = packed % 3;
        if (s.race != static_cast<ERace>(player) && s.race != static_cast<ERace>(other))
            return damaged("a soldier of neither army");
        c.soldiers.push_back(s);
    }
    int armies[2] = {0, 0};
    for (const BattleCodeSoldier& s : c.soldiers) {
        const platform::Vec3 p = s.position;
        // The finite tests are needed beside the distance tests, because a NaN compares false with
        // any limit and would slip through them.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > kFarOff ||
            std::fabs(p.y) > kFarOff || std::fabs(p.z) > kFarOff)
            return impossible("a soldier off the field");
        ++armies[s.race == static_cast<ERace>(player) ? 0 : 1];
    }
    if (armies[0] == 0 || armies[1] == 0) return impossible("an army without soldiers");
    if (armies[0] > kMostSoldiersPerArmy || armies[1] > kMostSoldiersPerArmy)
        return impossible("more soldiers than a half of the grid holds");
    if (played) {
        c.played = true;
        c.clockStart = r.D();
        const uint64_t runs = r.Var();
        // A run holds at least one frame, so there can be no more runs than frames.
        if (!r.ok || !std::isfinite(c.clockStart) || c.clockStart < 0 || c.clockStart > 1e9 || runs > kMostFrames)
            return impossible("a clock no fight ran on");
        uint64_t total = 0;
        int64_t lastUs = kUsteadyStart;
        for (uint64_t i = 0; i < runs && r.ok; ++i) {
            const FrameRun run = r.Run(lastUs);
            if (!r.ok) break;
            // Written as a negated test so that a NaN is refused too; the upper limit stops
            // infinity.
            if (!(run.seconds > 0) || run.seconds > kLongestFrame)
                return impossible("a frame length that is not a positive number of seconds");
            if (run.count == 0) return impossible("a run of frames that is empty or longer than any fight");
            total += run.count;
            // Tested after each run, with each count already limited, so the sum cannot overflow.
            if (total > kMostFrames) return impossible("a fight of more frames than any lasts");
            c.frames.push_back(run);
        }
        if (r.ok && total == 0) return impossible("a fight without frames");
        const uint64_t events = r.Var();
        // Room for eight events a frame on average: a fight of 3 frames may hold 24.
        if (r.ok && events > total * 8) return impossible("more events than the fight had room for");
        uint64_t frame = 0;
        for (uint64_t i = 0; i < events && r.ok; ++i) {
            BattleEvent e;
            const uint64_t kind = r.U(1);
            frame += r.Var();
            if (!r.ok) break;
            if (kind >= kBattleEventKinds) return impossible("an unknown event");
            // Frames count from 0, so with 10 frames the last valid one is 9. This also keeps the
            // cast to 32 bits below exact.
            if (frame >= total) return impossible("an event after the fight's last frame");
            e.kind = static_cast<BattleEventKind>(kind);
            e.frame = static_cast<uint32_t>(frame);
            if (e.kind == BattleEventKind::RewardSoldier) {
                const uint64_t packed = r.U(1), cell = r.U(1);
                if (!r.ok) break;
                // 5 types with 9 level pairs give 0 to 44; cells 0 to 39 are rows 0 to 3 with
                // columns 0 to 9.
                if (packed >= 45 || cell >= 40) return impossible("a free soldier of no kind or on no cell");
                e.type = static_cast<ECombatUnitType>(packed / 9);
                e.powerLevel = static_cast<int>(packed / 3 % 3);
                e.defenseLevel = static_cast<int>(packed % 3);
                e.cellX = static_cast<int>(cell / 10);
                e.cellY = static_cast<int>(cell % 10);
            }
            c.events.push_back(e);
        }
        // The loops above leave on a short read instead of returning, so this one test answers for
        // the runs and the events alike.
        if (!r.ok) return damaged("cut short");
    }
    // Bytes left over mean the fields were not laid out as read here, even though the check sum
    // matched.
    if (r.at != body.size()) return damaged("trailing data");
    c.playerRace = static_cast<ERace>(player);
    c.otherRace = static_cast<ERace>(other);
    out = std::move(c);
    return true;
}
