// Checks the window test's screenshots: every PNG shows a picture (not one flat colour) and
// no two are alike. Usage: screenshot_check A.png B.png ...; exit status 0 when they pass.
// With --screen REF.png A.xwd B.xwd it checks what a virtual X server showed of the played
// game's window instead (two copies of its screen, `Xvfb -fbdir`, taken a moment apart on the
// idle main menu): the screen keeps changing where the model turns, and it shows the picture
// the game draws, REF, but for one small area where the model stands in another pose. A
// window that shows no new frames, or shows other pictures than the game draws, fails.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

struct Picture {
    std::string name;
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// At least this many distinct colours (in 4-bit steps per channel) and this spread of
// brightness make a picture; a cleared or black frame has one colour and no spread.
constexpr size_t kMinColours = 24;
constexpr double kMinSpread = 12;
// Two pictures differ when at least this share of their pixels differ noticeably.
constexpr double kMinDifferentShare = 0.02;

// A pixel differs noticeably when its channels differ by more than this in all.
constexpr int kNoticeable = 24;
// The model's area on the menu: at most this share of the screen may change or differ. The
// turning soldier, his weapon and his shadow on the stage cover a box of about 13% of a 1280x720
// screen between two poses; a wrong or stale picture differs over most of it.
constexpr double kMaxChangedArea = 0.2;

uint32_t BigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The screen file of `Xvfb -fbdir` (XWD, true colour, 24 or 32 bits a pixel) as RGB.
bool ReadScreen(const char* path, Picture& p) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 100) return false;
    const uint32_t header = BigEndian(&d[0]), w = BigEndian(&d[16]), h = BigEndian(&d[20]), order = BigEndian(&d[28]),
                   bits = BigEndian(&d[44]), line = BigEndian(&d[48]), colours = BigEndian(&d[76]);
    const size_t start = header + size_t(colours) * 12;
    if ((bits != 24 && bits != 32) || d.size() < start + size_t(line) * h) return false;
    p.name = path;
    p.w = int(w);
    p.h = int(h);
    p.rgb.resize(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned char* q = &d[start + size_t(y) * line + size_t(x) * (bits / 8)];
            unsigned char* o = &p.rgb[(size_t(y) * w + x) * 3];
            // Least significant byte first: blue, green, red.
            o[0] = order == 0 ? q[2] : q[bits / 8 - 3];
            o[1] = order == 0 ? q[1] : q[bits / 8 - 2];
            o[2] = order == 0 ? q[0] : q[bits / 8 - 1];
        }
    return true;
}

bool Noticeable(const Picture& a, const Picture& b, size_t k) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(int(a.rgb[k * 3 + c]) - int(b.rgb[k * 3 + c]));
    return d > kNoticeable;
}

int CheckScreen(const char* refPath, const char* firstPath, const char* secondPath) {
    Picture ref, first, second;
    int n = 0;
    unsigned char* data = stbi_load(refPath, &ref.w, &ref.h, &n, 3);
    if (!data) {
        std::fprintf(stderr, "%s: not a readable picture\n", refPath);
        return 1;
    }
    ref.rgb.assign(data, data + size_t(ref.w) * ref.h * 3);
    stbi_image_free(data);
    if (!ReadScreen(firstPath, first) || !ReadScreen(secondPath, second)) {
        std::fprintf(stderr, "%s or %s: not a readable screen of a virtual X server\n", firstPath, secondPath);
        return 1;
    }
    if (first.w != ref.w || first.h != ref.h || second.w != ref.w || second.h != ref.h) {
        std::fprintf(stderr, "the screen (%dx%d) is not the picture's size (%dx%d)\n", first.w, first.h, ref.w, ref.h);
        return 1;
    }
    const size_t pixels = size_t(ref.w) * ref.h;
    // Where the screen changed between the two copies: the turning model, grown by a margin.
    int mx0 = ref.w, my0 = ref.h, mx1 = -1, my1 = -1;
    size_t moved = 0;
    for (size_t k = 0; k < pixels; ++k)
        if (Noticeable(first, second, k)) {
            ++moved;
            const int x = int(k % size_t(ref.w)), y = int(k / size_t(ref.w));
            mx0 = std::min(mx0, x), mx1 = std::max(mx1, x), my0 = std::min(my0, y), my1 = std::max(my1, y);
        }
    bool ok = true;
    std::printf("screen: %zu pixels changed between the two copies, within x %d..%d, y %d..%d\n", moved, mx0, mx1, my0,
                my1);
    if (moved == 0) {
        std::fprintf(stderr, "the window's picture did not change on the screen: its new frames are not shown\n");
        ok = false;
    }
    if (double(mx1 - mx0 + 1) * (my1 - my0 + 1) > kMaxChangedArea * pixels) {
        std::fprintf(stderr, "more of the screen changed than the model\n");
        ok = false;
    }
    // Away from the model the screen shows the game's picture: all that differs from REF (the
    // model in another pose) lies in one small area.
    for (const Picture* shown : {&first, &second}) {
        int x0 = ref.w, y0 = ref.h, x1 = -1, y1 = -1;
        size_t differ = 0;
        for (size_t k = 0; k < pixels; ++k)
            if (Noticeable(*shown, ref, k)) {
                ++differ;
                const int x = int(k % size_t(ref.w)), y = int(k / size_t(ref.w));
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        const double area = differ ? double(x1 - x0 + 1) * (y1 - y0 + 1) / pixels : 0;
        std::printf("%s: %zu pixels differ from %s, within %.1f%% of the screen\n", shown->name.c_str(), differ,
                    refPath, area * 100);
        if (area > kMaxChangedArea) {
            std::fprintf(stderr, "%s: the screen differs from the game's picture beyond the model (x %d..%d, y %d..%d)\n",
                         shown->name.c_str(), x0, x1, y0, y1);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--screen") return CheckScreen(argv[2], argv[3], argv[4]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_check A.png B.png ...\n");
        return 2;
    }
    std::vector<Picture> pics;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        Picture p;
        p.name = argv[i];
        int n = 0;
        unsigned char* data = stbi_load(argv[i], &p.w, &p.h, &n, 3);
        if (!data) {
            std::fprintf(stderr, "%s: not a readable picture\n", argv[i]);
            return 1;
        }
        p.rgb.assign(data, data + static_cast<size_t>(p.w) * p.h * 3);
        stbi_image_free(data);
        std::set<int> colours;
        double sum = 0, sum2 = 0;
        const size_t pixels = static_cast<size_t>(p.w) * p.h;
        for (size_t k = 0; k < pixels; ++k) {
            const unsigned char* c = &p.rgb[k * 3];
            colours.insert((c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4));
            double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            sum += y;
            sum2 += y * y;
        }
        double mean = sum / pixels, spread = std::sqrt(std::max(0.0, sum2 / pixels - mean * mean));
        std::printf("%s: %dx%d, %zu colours, brightness %.1f +- %.1f\n", argv[i], p.w, p.h, colours.size(), mean, spread);
        if (colours.size() < kMinColours || spread < kMinSpread) {
            std::fprintf(stderr, "%s: looks blank\n", argv[i]);
            ok = false;
        }
        pics.push_back(std::move(p));
    }
    for (size_t a = 0; a < pics.size(); ++a)
        for (size_t b = a + 1; b < pics.size(); ++b) {
            const Picture &p = pics[a], &q = pics[b];
            if (p.w != q.w || p.h != q.h) continue;  // different sizes differ anyway
            size_t differ = 0, pixels = static_cast<size_t>(p.w) * p.h;
            for (size_t k = 0; k < pixels; ++k) {
                int d = 0;
                for (int c = 0; c < 3; ++c) d += std::abs(int(p.rgb[k * 3 + c]) - int(q.rgb[k * 3 + c]));
                if (d > 24) ++differ;
            }
            double share = double(differ) / pixels;
            std::printf("%s vs %s: %.1f%% of pixels differ\n", p.name.c_str(), q.name.c_str(), share * 100);
            if (share < kMinDifferentShare) {
                std::fprintf(stderr, "%s and %s are alike\n", p.name.c_str(), q.name.c_str());
                ok = false;
            }
        }
    return ok ? 0 : 1;
}
