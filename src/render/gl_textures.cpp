// The ground's grass and the sky's cloud cover, made in code as tiling textures.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

namespace gl {

// Makes two textures on the CPU from hashed lattice noise: RGBA grass and a single-channel cloud
// cover. Both hash the corners of a cell to values from 0 to 1, blend them with a smoothed
// fraction, and sum layers of differing cell size. Lattice coordinates wrap at a period, and where
// that period equals the number of cells across the tile, opposite edges meet. Nothing depends on
// time or a random source, so one size gives the same bytes on each call.
std::vector<uint8_t> GrassTile(int size) {
    auto hash = [](uint32_t x, uint32_t y, uint32_t salt) {
        uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    auto noise = [&](float fx, float fy, int period, uint32_t salt) {
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        float tx = fx - ix, ty = fy - iy;
        // Smoothing flattens the slope at both ends of a cell, so no creases show along lattice
        // lines: 0.25 becomes 0.0625 * 2.5 = 0.156.
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        auto at = [&](int x, int y) {
            // The second modulo keeps negative coordinates in range. With period 8, x = 8 wraps to
            // 0 and x = -1 to 7.
            return hash(static_cast<uint32_t>(((x % period) + period) % period),
                        static_cast<uint32_t>(((y % period) + period) % period), salt);
        };
        const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
        return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
    };
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / size, v = float(y) / size;
            // The weights sum to 1, so clumps stays within 0 to 1 and subtracting 0.5 below swings
            // the colour evenly around its base.
            const float clumps = noise(u * 8, v * 8, 8, 1) * 0.6f + noise(u * 16, v * 16, 16, 2) * 0.4f;
            const float blades = noise(u * 64, v * 96, 64, 3);  // tall thin strokes
            // Hashed per texel without blending, so a speck is a single texel: about 1.5% turn
            // bright and 3% dark.
            const float speck = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 4);
            float r = 0.46f + 0.1f * (clumps - 0.5f), g = 0.5f + 0.16f * (clumps - 0.5f) + 0.08f * (blades - 0.5f);
            float b = 0.46f + 0.06f * (clumps - 0.5f);
            if (speck > 0.985f) {  // a flower or a sunlit blade tip
                r += 0.16f, g += 0.12f, b += 0.06f;
            } else if (speck < 0.03f) {  // a dark root between the tufts
                r -= 0.1f, g -= 0.1f, b -= 0.08f;
            }
            const float patches = noise(u * 4, v * 4, 4, 5) * 0.7f + noise(u * 8, v * 8, 8, 6) * 0.3f;
            uint8_t* px = &out[(static_cast<size_t>(y) * size + x) * 4];
            px[0] = static_cast<uint8_t>(std::clamp(r, 0.0f, 1.0f) * 255);
            px[1] = static_cast<uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255);
            px[2] = static_cast<uint8_t>(std::clamp(b, 0.0f, 1.0f) * 255);
            // Alpha carries the broad patch noise, not opacity.
            px[3] = static_cast<uint8_t>(std::clamp(patches, 0.0f, 1.0f) * 255);
        }
    return out;
}


// Returns one byte per texel, row by row, from four layers of 4, 8, 16 and 32 cells, each with
// half the weight of the one before.
std::vector<uint8_t> CloudCover(int size) {
    auto lattice = [](int x, int y, int period) {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        // The period is hashed too, so each layer gets its own pattern rather than a scaled
        // repeat.
        uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                     static_cast<uint32_t>(period) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    std::vector<uint8_t> out(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float v = 0, weight = 0.5f, total = 0;
            for (int period = 4; period <= 32; period *= 2) {
                float fx = float(x) * period / size, fy = float(y) * period / size;
                // Coordinates are never negative here, so the cast rounds down as floor would. At
                // size 256, x = 96 and period 4, fx is 1.5: cell 1, halfway across.
                int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
                float tx = fx - ix, ty = fy - iy;
                tx = tx * tx * (3 - 2 * tx);
                ty = ty * ty * (3 - 2 * ty);
                float a = lattice(ix, iy, period), b = lattice(ix + 1, iy, period);
                float c = lattice(ix, iy + 1, period), d = lattice(ix + 1, iy + 1, period);
                v += weight * ((a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty);
                total += weight;
                weight *= 0.5f;
            }
            // The weights add up to 0.9375, so dividing by their total restores the full 0 to 1
            // range.
            out[static_cast<size_t>(y) * size + x] = static_cast<uint8_t>(std::clamp(v / total, 0.0f, 1.0f) * 255);
        }
    return out;
}


}  // namespace gl

}  // namespace render
