// Checks the window test's screenshots: every PNG shows a picture (not one flat colour) and
// no two are alike. Usage: screenshot_check A.png B.png ...; exit status 0 when they pass.
#include <cmath>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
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
