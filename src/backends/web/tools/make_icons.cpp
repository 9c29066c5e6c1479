// Draws the home-screen icons of the browser build (a gold shield with two crossed blades on
// the game's dark blue) as PNG files: make_icons OUTDIR writes icon-192.png and icon-512.png.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Distance from p to the segment ab.
float Segment(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

bool Write(const std::string& path, int size) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Unit coordinates, centre at 0; the drawing stays inside the maskable safe circle.
            const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
            uint8_t r = 0x1d, g = 0x2b, b = 0x3a;
            const bool shield = std::fabs(u) < 0.5f - (v > 0.1f ? (v - 0.1f) * 0.9f : 0) && v > -0.55f && v < 0.62f;
            if (shield) r = 0xf5, g = 0xc5, b = 0x42;
            const float blade = std::fmin(Segment(u, v, -0.42f, -0.42f, 0.42f, 0.42f), Segment(u, v, 0.42f, -0.42f, -0.42f, 0.42f));
            if (blade < 0.05f) r = 0xe8, g = 0xee, b = 0xf2;
            else if (shield && blade < 0.08f) r = 0x8a, g = 0x5a, b = 0x12;
            uint8_t* px = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
        }
    return stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int size : {192, 512})
        if (!Write(dir + "/icon-" + std::to_string(size) + ".png", size)) {
            std::fprintf(stderr, "make_icons: cannot write the %d pixel icon into %s\n", size, dir.c_str());
            return 1;
        }
    return 0;
}
