// Figure check of the window test: the fifteen soldiers (three races, five unit types) drawn
// one at a time in a real window, each alone on the field where the player's soldiers stand,
// through the set-up camera and through the fight camera, at 1280x720 and at a 390x844 phone.
// What each adds to the empty field is its mask (its shadow left out) and its colour:
//   - every pair of unit types of one race must differ in outline: the intersection over union
//     of their masks at most 0.8;
//   - each figure's three upgrade levels (defence and power together) must differ from one
//     another: at least kLevelsApart of the pixels either shows are in one only or of a clearly
//     other colour (the armour pieces and the weapons' size show);
//   - every pair of races of one unit type must differ in colour: the share of their pixels
//     whose colours the other lacks (half the L1 distance of their colour histograms, 4 steps
//     a channel) at least kColourApart.
// Prints every figure's size and the worst pairs, and leaves the pictures in OUTDIR.
// Usage: figure_check OUTDIR   (under a display of at least 1280x1280). Exit status 0 when
// every pair passes, 1 when one fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include "game_window.h"

#include "app/runner.h"
#include "backends/desktop/desktop_backend.h"
#include "battle/canvas_ui.h"
#include "combat/combat_unit.h"
#include "platform/ui/ui.h"
#include "save/game_data.h"

namespace {

using platform::GameObject;
using platform::Vec3;
namespace ui = platform::ui;

constexpr double kMaxOverlap = 0.8;
constexpr double kColourApart = 0.3;
constexpr double kLevelsApart = 0.1;
constexpr ERace kRaces[3] = {ERace::Human, ERace::WoodElf, ERace::Barbarian};
constexpr ECombatUnitType kTypes[5] = {ECombatUnitType::Spear, ECombatUnitType::Sword, ECombatUnitType::Archer,
                                       ECombatUnitType::Cavalry, ECombatUnitType::Wizard};

struct Picture : Screenshot {
    const unsigned char* at(size_t i) const { return &rgb[i * 3]; }
};

// What a figure adds to the empty field: the pixels that changed, less those only darkened by
// its soft shadow (every channel scaled alike, none brighter).
struct Mask {
    std::vector<char> in;
    int pixels = 0, top = 0, bottom = 0;  // rows, from the picture's top
    double r = 0, g = 0, b = 0;           // mean colour
    std::vector<double> histogram = std::vector<double>(64, 0.0);  // shares of the pixels
    std::vector<size_t> at;        // the figure's pixels, in order
    std::vector<uint32_t> colour;  // and their colours
};

bool Shadowed(const unsigned char* now, const unsigned char* before) {
    for (int c = 0; c < 3; ++c)
        if (now[c] > before[c] + 3) return false;
    const int sum = before[0] + before[1] + before[2];
    if (sum < 30) return true;
    const double k = double(now[0] + now[1] + now[2]) / sum;
    for (int c = 0; c < 3; ++c)
        if (std::fabs(now[c] - before[c] * k) > 8) return false;
    return true;
}

Mask Between(const Picture& with, const Picture& without) {
    Mask m;
    m.in.assign(static_cast<size_t>(with.w) * with.h, 0);
    m.top = with.h;
    m.bottom = -1;
    for (size_t i = 0; i < m.in.size(); ++i) {
        const unsigned char *a = with.at(i), *b = without.at(i);
        const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        if (d < 40 || Shadowed(a, b)) continue;
        m.in[i] = 1;
        ++m.pixels;
        m.r += a[0];
        m.g += a[1];
        m.b += a[2];
        m.histogram[(a[0] / 64) * 16 + (a[1] / 64) * 4 + a[2] / 64] += 1;
        m.at.push_back(i);
        m.colour.push_back(uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2]);
        const int row = static_cast<int>(i / with.w);
        m.top = std::min(m.top, row);
        m.bottom = std::max(m.bottom, row);
    }
    if (m.pixels) {
        m.r /= m.pixels, m.g /= m.pixels, m.b /= m.pixels;
        for (double& h : m.histogram) h /= m.pixels;
    }
    return m;
}

double Overlap(const Mask& a, const Mask& b) {
    long both = 0, either = 0;
    for (size_t i = 0; i < a.in.size(); ++i) {
        both += a.in[i] && b.in[i];
        either += a.in[i] || b.in[i];
    }
    return either ? double(both) / either : 1.0;
}

// The share of the pixels either mask shows that are in one only or differ clearly in colour.
double Changed(const Mask& a, const Mask& b) {
    size_t i = 0, j = 0, union_ = 0, changed = 0;
    auto channel = [](uint32_t c, int k) { return int(c >> (8 * k) & 255); };
    while (i < a.at.size() || j < b.at.size()) {
        ++union_;
        if (j == b.at.size() || (i < a.at.size() && a.at[i] < b.at[j])) {
            ++changed, ++i;
        } else if (i == a.at.size() || b.at[j] < a.at[i]) {
            ++changed, ++j;
        } else {
            int d = 0;
            for (int k = 0; k < 3; ++k) d += std::abs(channel(a.colour[i], k) - channel(b.colour[j], k));
            if (d > 60) ++changed;
            ++i, ++j;
        }
    }
    return union_ ? double(changed) / union_ : 0;
}

double ColourDistance(const Mask& a, const Mask& b) {
    double d = 0;
    for (size_t i = 0; i < a.histogram.size(); ++i) d += std::fabs(a.histogram[i] - b.histogram[i]);
    return d / 2;
}

int failures = 0;
void Fail(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "figure check: %s\n", what.c_str());
    ++failures;
}

class Window : public GameWindow {
public:
    using GameWindow::GameWindow;
    Picture Shoot(const std::string& name) {
        Picture p;
        static_cast<Screenshot&>(p) = GameWindow::Shoot(name);
        return p;
    }
    // Hides the UI's canvases and every soldier of the roster, for the pictures of one figure.
    void ClearStage() {
        for (auto& r : scene().roots())
            if (r->GetComponent<ui::Canvas>() && r->activeSelf()) hidden_.push_back(r.get()), r->SetActive(false);
        for (const auto& u : canvas().Roster())
            if (u && u->gameObject()->activeSelf()) hidden_.push_back(u->gameObject()), u->gameObject()->SetActive(false);
    }
    void RestoreStage() {
        for (GameObject* g : hidden_) g->SetActive(true);
        hidden_.clear();
    }

private:
    std::vector<GameObject*> hidden_;
};

// The fifteen masks through the camera the window shows now, each figure a fresh copy of its
// template placed at `at`, turned as `turn`, in its first pose, at upgrade level `level`.
std::vector<Mask> Figures(Window& w, const std::string& view, Vec3 at, platform::Quat turn, int level = 0) {
    const Picture empty = w.Shoot(view + "-empty");
    std::vector<Mask> out;
    for (ERace race : kRaces)
        for (ECombatUnitType type : kTypes) {
            CombatUnit* tmpl = w.canvas().GetSelectedWarrior(race, type);
            if (!tmpl) throw std::runtime_error("no template for a figure");
            CombatUnit* unit = w.scene().Instantiate(*tmpl);
            unit->transform().SetLocalScale({0.8f, 0.8f, 0.8f});
            unit->transform().SetRotation(turn);
            unit->transform().SetPosition(at);
            CombatUnitData levels;
            levels.powerLevel = levels.defenseLevel = level;
            unit->SetLevel(levels);
            unit->gameObject()->SetActive(true);
            const std::string name =
                std::string(RaceName(race)) + UnitTypeName(type) + (level ? "-level" + std::to_string(level) : "");
            out.push_back(Between(w.Shoot(view + "-" + name), empty));
            unit->gameObject()->SetActive(false);
            w.scene().Destroy(unit->gameObject());
            const Mask& m = out.back();
            std::printf("  %s %-18s %6d px, %3d px tall, colour %3.0f %3.0f %3.0f\n", view.c_str(), name.c_str(),
                        m.pixels, m.pixels ? m.bottom - m.top + 1 : 0, m.r, m.g, m.b);
            if (m.pixels < 20) Fail(view + ": " + name + " is not in the picture");
        }
    return out;
}

// The pairs' figures of one view: the closest outlines within a race, the closest colours
// within a type.
void Compare(const std::string& view, const std::vector<Mask>& m) {
    double worstOverlap = 0, worstColour = 1e9;
    std::string overlapPair, colourPair;
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b) {
                const double o = Overlap(m[r * 5 + a], m[r * 5 + b]);
                const std::string pair = std::string(RaceName(kRaces[r])) + " " + UnitTypeName(kTypes[a]) + "/" +
                                         UnitTypeName(kTypes[b]);
                if (o > kMaxOverlap) Fail(view + ": " + pair + " outlines overlap " + std::to_string(o));
                if (o > worstOverlap) worstOverlap = o, overlapPair = pair;
            }
    for (int t = 0; t < 5; ++t)
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                const double d = ColourDistance(m[a * 5 + t], m[b * 5 + t]);
                const std::string pair = std::string(UnitTypeName(kTypes[t])) + " " + RaceName(kRaces[a]) + "/" +
                                         RaceName(kRaces[b]);
                if (d < kColourApart) Fail(view + ": " + pair + " colours only " + std::to_string(d) + " apart");
                std::printf("  %s colours %s: %.2f apart\n", view.c_str(), pair.c_str(), d);
                if (d < worstColour) worstColour = d, colourPair = pair;
            }
    std::printf("%s: outlines overlap at most %.2f (%s), colours at least %.2f apart (%s)\n", view.c_str(),
                worstOverlap, overlapPair.c_str(), worstColour, colourPair.c_str());
}

void CheckWindow(const char* argv0, const std::string& out, int width, int height) {
    const std::string tag = std::to_string(width) + "x" + std::to_string(height);
    Window w(argv0, out, tag, width, height);
    std::printf("-- %s\n", tag.c_str());
    // The window test's purchase (three soldiers, the purse spent, so that the fight may start):
    // the player's middle one shows where figures stand and how they face.
    w.Play("frames 30\nclick btStart\nframes 10\ntap-cell 0 0\ntap-cell 1 1\ntap-cell 2 0\nframes 20\n");
    const CombatUnit* placed = nullptr;
    int own = 0;
    for (const auto& u : w.canvas().Roster())
        if (u && u->Race() == w.canvas().Race() && ++own == 2) placed = u.get();
    if (!placed) throw std::runtime_error("the set-up placed no soldier on cell 1 1");
    const Vec3 at = placed->transform().position();
    const platform::Quat turn = placed->transform().rotation();
    w.ClearStage();
    const std::vector<Mask> plain = Figures(w, "setup", at, turn);
    Compare(tag + " set-up", plain);
    if (width > height) {
        // The upgrade levels, from the set-up camera: each level's own armour and weapon size.
        const std::vector<Mask> levels[3] = {plain, Figures(w, "setup", at, turn, 1), Figures(w, "setup", at, turn, 2)};
        double worst = 1;
        std::string worstName;
        for (size_t f = 0; f < plain.size(); ++f)
            for (int a = 0; a < 3; ++a)
                for (int b = a + 1; b < 3; ++b) {
                    const double o = Changed(levels[a][f], levels[b][f]);
                    const std::string name = std::string(RaceName(kRaces[f / 5])) + UnitTypeName(kTypes[f % 5]) +
                                             " levels " + std::to_string(a) + "/" + std::to_string(b);
                    if (o < kLevelsApart) Fail(tag + ": " + name + " differ in only " + std::to_string(o));
                    if (o < worst) worst = o, worstName = name;
                }
        std::printf("%s set-up: upgrade levels differ in at least %.2f of their pixels (%s)\n", tag.c_str(), worst, worstName.c_str());
    }
    w.RestoreStage();
    w.Play("click btStartBattle\nframes 20\n");
    w.ClearStage();
    Compare(tag + " fight", Figures(w, "fight", at, turn));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: figure_check OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    try {
        CheckWindow(argv[0], out, 1280, 720);
        CheckWindow(argv[0], out, 390, 844);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "figure_check: %s\n", e.what());
        return 1;
    }
    if (failures) std::fprintf(stderr, "figure check: %d failures\n", failures);
    else std::printf("figure check passed\n");
    return failures ? 1 : 0;
}
