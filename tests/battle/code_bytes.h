// A battle code's bytes taken apart and put together again with a base64 and a CRC-32 of the
// tests' own, so that a test can craft a code whose check sum is intact without trusting the
// game's encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace code_bytes {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The bytes after the three-letter prefix, without the trailing check sum.
inline std::vector<uint8_t> Bytes(const std::string& code) {
    const std::string alphabet = kAlphabet;
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : code.substr(3)) {
        acc = (acc << 6) | static_cast<uint32_t>(alphabet.find(ch));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    out.resize(out.size() - 4);
    return out;
}

// `prefix` and the bytes with their check sum (the common reflected CRC-32), in base64.
inline std::string Text(const std::string& prefix, std::vector<uint8_t> b) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t x : b) {
        crc ^= x;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    std::string out = prefix;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t x : b) {
        acc = (acc << 8) | x;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 63u]);
        }
    }
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63u]);
    return out;
}

}  // namespace code_bytes
