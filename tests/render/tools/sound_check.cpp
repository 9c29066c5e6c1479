// Checks that a WAV file written by OpenAL's wave driver holds sound, not silence, and that
// the mix never clipped.
// Usage: sound_check FILE.wav [MAX]; exit status 0 when its loudest sample passes 2% of full
// scale (and, with MAX, stays below MAX of full scale: a clipped mix sits at full scale).
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: sound_check FILE.wav [MAX]\n");
        return 2;
    }
    const double most = argc == 3 ? std::atof(argv[2]) : 0;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4)) {
        std::fprintf(stderr, "%s: not a WAV file\n", argv[1]);
        return 1;
    }
    auto u16 = [&](size_t at) { return static_cast<unsigned>(f[at] | f[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    unsigned bits = 0;
    size_t data = 0, length = 0;
    for (size_t at = 12; at + 8 <= f.size();) {
        uint32_t size = u32(at + 4);
        if (!std::memcmp(&f[at], "fmt ", 4) && at + 24 <= f.size()) bits = u16(at + 22);
        if (!std::memcmp(&f[at], "data", 4)) {
            data = at + 8;
            // A writer stopped mid-run may leave the size unset: take what is there.
            length = std::min<size_t>(size ? size : f.size() - data, f.size() - data);
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (!data || (bits != 16 && bits != 32 && bits != 8)) {
        std::fprintf(stderr, "%s: no sample data found\n", argv[1]);
        return 1;
    }
    double peak = 0;
    size_t count = 0;
    for (size_t at = data; at + bits / 8 <= data + length; at += bits / 8, ++count) {
        double v = 0;
        if (bits == 8) v = (f[at] - 128) / 128.0;
        if (bits == 16) v = static_cast<int16_t>(u16(at)) / 32768.0;
        if (bits == 32) {
            float x;
            std::memcpy(&x, &f[at], 4);
            v = x;
        }
        peak = std::max(peak, std::fabs(v));
    }
    std::printf("%s: %zu samples of %u bits, peak %.3f\n", argv[1], count, bits, peak);
    if (peak <= 0.02) return 1;
    if (most > 0 && peak >= most) {
        std::fprintf(stderr, "%s: the mix reaches %.3f of full scale (clipping): it must stay below %.3f\n", argv[1],
                     peak, most);
        return 1;
    }
    return 0;
}
