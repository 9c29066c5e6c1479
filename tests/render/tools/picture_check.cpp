// Picture checks of the window test: plays the game in a real window (simulated clock, so the
// frames repeat) and measures what its pictures show, drawing the same frame again with parts of
// the scene hidden to tell which pixels belong to what:
//   soldiers  at 1280x720 every standing soldier is at least 90 px tall in the fight; there, on
//             a phone's screens (844x390, 390x844) and in an upright 720x1280 window every
//             living soldier of both armies is inside the picture and clear of the battle
//             screen's panels (weapons included) from the set-up to the result;
//   contrast  every text shown on the menu, the set-up, the fight, the result and the
//             leaderboard stands out from its plate by at least 4.5:1, measured in the picture;
//   names     leaderboard names in Turkish, Cyrillic, Greek (and Chinese when the CJK fallback
//             font is bundled) are drawn with real glyphs: no character looks like the
//             missing-glyph box or like "?";
//   labels    the purchase bar's captions keep every letter on a phone: a 390x844-point screen,
//             upright and on its side, at 1, 2 and 3 pixels a point, shows as many letters of each
//             caption as a 2560x1440 window (where each letter's cell is, the renderer's own
//             text layout says; whether it carries a stroke, the picture).
// Usage: picture_check CHECK OUTDIR   (under a display of at least 2560x2560 for labels, 1280x1280
// for the others; the pictures it takes are left in OUTDIR). Exit status 0 when the check
// passes, 1 when it fails.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include "game_window.h"

#include "app/runner.h"
#include "backends/desktop/desktop_backend.h"
#include "battle/canvas_ui.h"
#include "combat/combat_unit.h"
#include "content/text_plate.h"
#include "leaderboard/pnl_cup.h"
#include "leaderboard/user.h"
#include "platform/media/camera.h"
#include "platform/ui/ui.h"
#include "platform/services/database.h"
#include "render/font.h"
#include "render/ui_batch.h"

namespace {

using platform::Color;
using platform::GameObject;
using platform::Vec3;
namespace ui = platform::ui;

// ---- Pictures -----------------------------------------------------------------------------

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A screenshot, read back; pixels are addressed as the game's screen: x right, y up.
struct Picture : Screenshot {
    Rgb at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(h - 1 - y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

int Difference(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Whether `now` is `before` darkened by a soft black shadow: every channel scaled by about the
// same factor, none brighter.
bool IsShadowOf(Rgb now, Rgb before) {
    if (now.r > before.r + 3 || now.g > before.g + 3 || now.b > before.b + 3) return false;
    const int sum = before.r + before.g + before.b;
    if (sum < 30) return true;  // too dark to tell: count it as shadow (the lenient side)
    const double k = double(now.r + now.g + now.b) / sum;
    return std::abs(now.r - before.r * k) <= 8 && std::abs(now.g - before.g * k) <= 8 &&
           std::abs(now.b - before.b * k) <= 8;
}

// The screen pixels a rectangle covers, clipped to the picture.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < x0 || y1 < y0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};
PixelBox Pixels(const ui::Rect& r, const Picture& p) {
    PixelBox b;
    b.x0 = std::max(0, static_cast<int>(std::ceil(r.min.x)));
    b.y0 = std::max(0, static_cast<int>(std::ceil(r.min.y)));
    b.x1 = std::min(p.w - 1, static_cast<int>(std::floor(r.max.x)) - 1);
    b.y1 = std::min(p.h - 1, static_cast<int>(std::floor(r.max.y)) - 1);
    return b;
}

// Contrast ratio of two colours as read from the picture, by the scene's own measure.
double Contrast(Rgb a, Rgb b) {
    auto colour = [](Rgb c) { return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1}; };
    return ContrastRatio(colour(a), colour(b));
}
Rgb Median(std::vector<Rgb> v) {
    if (v.empty()) return {};
    auto mid = [&](auto member) {
        std::vector<int> c;
        for (const Rgb& x : v) c.push_back(x.*member);
        std::nth_element(c.begin(), c.begin() + c.size() / 2, c.end());
        return c[c.size() / 2];
    };
    return {mid(&Rgb::r), mid(&Rgb::g), mid(&Rgb::b)};
}

// ---- The game in a window -----------------------------------------------------------------

class Window : public GameWindow {
public:
    using GameWindow::GameWindow;
    Picture Shoot(const std::string& name) {
        Picture p;
        static_cast<Screenshot&>(p) = GameWindow::Shoot(name);
        return p;
    }
    // The UI's canvases (every root with a Canvas) shown or hidden.
    void ShowUi(bool shown) {
        for (auto& r : game().engine().scene().roots())
            if (r->GetComponent<ui::Canvas>()) {
                if (!shown && r->activeSelf()) hiddenUi_.push_back(r.get()), r->SetActive(false);
            }
        if (shown) {
            for (GameObject* g : hiddenUi_) g->SetActive(true);
            hiddenUi_.clear();
        }
    }
    // The soldiers of the roster, alive or fallen, that are in the scene now.
    std::vector<CombatUnit*> Soldiers() {
        std::vector<CombatUnit*> out;
        for (const auto& u : canvas().Roster())
            if (u && u->gameObject()->activeSelf()) out.push_back(u.get());
        return out;
    }

private:
    std::vector<GameObject*> hiddenUi_;
};

// Shows only the soldiers in `keep` (all of them hidden when it is empty) while `body` runs.
void WithOnly(const std::vector<CombatUnit*>& all, const std::vector<CombatUnit*>& keep,
              const std::function<void()>& body) {
    for (CombatUnit* u : all) u->gameObject()->SetActive(std::find(keep.begin(), keep.end(), u) != keep.end());
    body();
    for (CombatUnit* u : all) u->gameObject()->SetActive(true);
}

const char* SideOf(const CanvasUI& c, const CombatUnit& u) { return u.Race() == c.Race() ? "player" : "opponent"; }

int failures = 0;
void Fail(const std::string& what) {
    std::fprintf(stderr, "picture check: %s\n", what.c_str());
    ++failures;
}

// ---- soldiers: tall in the fight, in view and clear of the panels -------------------------

// The battle screen's panels a 3D pixel must not show inside: every shown picture or plate on
// the game panel, less the soldiers' floating energy bars and full-screen layers.
std::vector<std::pair<std::string, ui::Rect>> HudRects(Window& w) {
    std::vector<std::pair<std::string, ui::Rect>> out;
    GameObject* game = w.canvas().pnlGame.get();
    if (!game || !game->activeInHierarchy()) return out;
    const platform::Screen& s = w.game().engine().screen();
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (!g.activeSelf() || g.GetComponent<ui::HealthBar>()) return;
        if (auto* img = g.GetComponent<ui::Image>(); img && img->DisplayColor().a > 0.3f) {
            const ui::Rect r = g.GetComponent<ui::RectTransform>()->ScreenRect();
            if (r.width() * r.height() < 0.25f * s.width * s.height) out.push_back({g.name, r});
        }
        for (auto& ch : g.children()) walk(*ch);
    };
    walk(*game);
    return out;
}

struct Figure {
    int pixels = 0;
    PixelBox box;
    std::vector<std::pair<int, int>> points;  // the figure's own pixels (shadows left out)
};
// The pixels that `with` adds to `without`: the figure, its shadow left out.
Figure FigureBetween(const Picture& with, const Picture& without) {
    Figure f;
    f.box = {with.w, with.h, -1, -1};
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x) {
            const Rgb a = with.at(x, y), b = without.at(x, y);
            if (Difference(a, b) < 40 || IsShadowOf(a, b)) continue;
            ++f.pixels;
            f.points.push_back({x, y});
            f.box.x0 = std::min(f.box.x0, x);
            f.box.x1 = std::max(f.box.x1, x);
            f.box.y0 = std::min(f.box.y0, y);
            f.box.y1 = std::max(f.box.y1, y);
        }
    return f;
}

// A standing soldier's height in pixels as the camera projects it: from its feet to the top of
// its head, 1.84 of the figure's own units up (a rider sits 0.9 higher), times its scale.
float PredictedHeight(Window& w, const CombatUnit& u) {
    const platform::Camera& cam = *w.canvas().mainCamera;
    const Vec3 feet = u.transform().position();
    const float top = (u.CombatUnitType() == ECombatUnitType::Cavalry ? 0.9f + 1.84f : 1.84f) *
                      u.transform().lossyScale().y;
    return cam.WorldToScreenPoint(feet + Vec3{0, top, 0}).y - cam.WorldToScreenPoint(feet).y;
}

// One moment of the battle: every living soldier drawn alone must be inside the picture, and
// no soldier's pixel (weapons included) may fall inside a panel of the battle screen. During the
// fight the soldiers' heights are measured, and with `holdHeight` each must be 90 px or more.
// Returns the shortest standing soldier's height in the fight (0 when none was measured).
int CheckMoment(Window& w, const std::string& moment, bool fight, bool holdHeight = false) {
    constexpr int kMinHeight = 90;
    const auto hud = HudRects(w);
    auto all = w.Soldiers();
    std::vector<CombatUnit*> living;
    for (CombatUnit* u : all)
        if (!u->IsDead()) living.push_back(u);
    int sides[2] = {0, 0};
    for (CombatUnit* u : living) ++sides[u->Race() == w.canvas().Race() ? 0 : 1];
    std::printf("%s: %d soldiers of the player, %d of the opponent standing\n", moment.c_str(), sides[0], sides[1]);
    if (sides[0] + sides[1] == 0) Fail(moment + ": no soldier on the field");

    w.ShowUi(false);
    Picture empty;
    WithOnly(all, {}, [&] { empty = w.Shoot(moment + "-empty"); });
    int shortest = 1 << 30;
    for (size_t i = 0; i < living.size(); ++i) {
        CombatUnit& u = *living[i];
        Picture alone, unarmed;
        WithOnly(all, {&u}, [&] {
            alone = w.Shoot(moment + "-soldier");
            // The soldier's own height leaves out what he holds up (a raised lance, a staff).
            std::vector<GameObject*> held;
            for (GameObject* g : {u.wepon.get(), u.backWepon.get(), u.bow.get(), u.dragger.get(), u.backDragger.get()})
                if (g && g->activeSelf()) held.push_back(g), g->SetActive(false);
            if (fight) unarmed = w.Shoot(moment + "-unarmed");
            for (GameObject* g : held) g->SetActive(true);
        });
        const Figure f = FigureBetween(alone, empty);
        const std::string who = std::string(SideOf(w.canvas(), u)) + " " + UnitTypeName(u.CombatUnitType()) + " #" +
                                std::to_string(i);
        if (f.pixels < 30) {
            Fail(moment + ": the " + who + " is not in the picture (" + std::to_string(f.pixels) + " pixels)");
            continue;
        }
        if (f.box.x0 == 0 || f.box.y0 == 0 || f.box.x1 == alone.w - 1 || f.box.y1 == alone.h - 1)
            Fail(moment + ": the " + who + " is cut by the picture's edge");
        if (!fight) continue;
        const int height = FigureBetween(unarmed, empty).box.height();
        const float predicted = PredictedHeight(w, u);
        std::printf("  %s: %d px tall in the picture (the projection says %.0f)\n", who.c_str(), height, predicted);
        // A measure far from the projection's means the picture shows something else.
        if (height < 0.85f * predicted || height > 1.2f * predicted)
            Fail(moment + ": the " + who + " measures " + std::to_string(height) + " px but projects to " +
                 std::to_string(static_cast<int>(predicted)));
        shortest = std::min(shortest, height);
    }
    if (fight && shortest < (1 << 30)) {
        std::printf("%s: the shortest soldier is %d px tall\n", moment.c_str(), shortest);
        if (holdHeight && shortest < kMinHeight) Fail(moment + ": a soldier is only " + std::to_string(shortest) + " px tall");
    }

    // Everything 3D the soldiers add, against the panels' rectangles.
    Picture everyone = w.Shoot(moment + "-field");
    w.ShowUi(true);
    const Figure f = FigureBetween(everyone, empty);
    for (const auto& [name, rect] : hud) {
        int inside = 0;
        for (auto [x, y] : f.points)
            if (rect.Contains({x + 0.5f, y + 0.5f})) ++inside;
        if (inside > 0)
            Fail(moment + ": " + std::to_string(inside) + " soldier pixels inside the panel '" + name + "' (" +
                 std::to_string(static_cast<int>(rect.min.x)) + "," + std::to_string(static_cast<int>(rect.min.y)) +
                 " to " + std::to_string(static_cast<int>(rect.max.x)) + "," +
                 std::to_string(static_cast<int>(rect.max.y)) + ")");
    }
    std::printf("%s: %zu panels clear of the soldiers' %d pixels\n", moment.c_str(), hud.size(), f.pixels);
    w.Shoot(moment);
    return shortest < (1 << 30) ? shortest : 0;
}

// A battle from the set-up to the result in a window of this size, looked at every 2 seconds of
// the fight. The soldiers' height is held to at 1280x720, the view and the panels everywhere.
void CheckBattle(const char* argv0, const std::string& out, int width, int height) {
    const bool desktop = width == 1280 && height == 720;
    Window w(argv0, out, desktop ? "soldiers" : "soldiers-" + std::to_string(width) + "x" + std::to_string(height),
             width, height);
    std::printf("-- %dx%d\n", width, height);
    // A sword and a spear at opposite corners of the player's half; the opponent answers each.
    w.Play("frames 30\nclick btStart\nframes 10\n"
           "click btSword\ntap-cell 0 0\nclick btSpear\ntap-cell 3 4\nframes 40\n");
    const int before = failures;
    CheckMoment(w, "setup", false);
    w.Play("click btStartBattle\nframes 20\n");
    int shortest = CheckMoment(w, "fight-start", true, desktop), moments = 3;
    for (int s = 2; s <= 40; s += 2) {
        w.Play("seconds 2\n");
        if (w.canvas().GameState() != EGameState::Default) break;
        const int h = CheckMoment(w, "fight-" + std::to_string(s) + "s", true, desktop);
        if (h > 0) shortest = shortest > 0 ? std::min(shortest, h) : h;
        ++moments;
    }
    w.Play("until-result 240\nframes 2\n");
    CheckMoment(w, "result", false);
    std::printf("battle at %dx%d: %d moments from the set-up to the result, %s; the shortest standing soldier %d px\n",
                width, height, moments, failures == before ? "every soldier in view and clear of the panels" : "FAILED",
                shortest);
}

void CheckSoldiers(const char* argv0, const std::string& out) {
    CheckBattle(argv0, out, 1280, 720);
    // A phone on its side and upright (as many pixels as points), and an upright window.
    CheckBattle(argv0, out, 844, 390);
    CheckBattle(argv0, out, 390, 844);
    CheckBattle(argv0, out, 720, 1280);
}

// ---- contrast: every text against its plate, from the picture -----------------------------

bool Disabled(const GameObject& g) {
    for (const GameObject* o = &g; o; o = o->parent())
        if (auto* b = o->GetComponent<ui::Button>()) return !b->interactable;
    return false;
}

// Each shown text drawn with and without its characters: the pixels that change are the
// glyphs; their strongest ones are the text's colour, the same pixels without the text the
// plate's.
// Only the texts under `panels` count: a panel open over the others dims them on purpose.
void CheckTexts(Window& w, const std::string& screen, const std::vector<GameObject*>& panels,
                const std::vector<std::string>& mustSee) {
    constexpr double kMinContrast = 4.5;
    std::vector<ui::Text*> texts;
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (!g.activeSelf()) return;
        if (auto* t = g.GetComponent<ui::Text>(); t && !t->text.empty() && t->DisplayColor().a > 0.5f && !Disabled(g))
            texts.push_back(t);
        for (auto& ch : g.children()) walk(*ch);
    };
    for (GameObject* p : panels)
        if (p && p->activeInHierarchy()) walk(*p);
    const Picture shown = w.Shoot(screen);
    std::vector<std::string> seen;
    for (ui::Text* t : texts) {
        const std::string word = t->text;
        t->text.clear();
        const Picture bare = w.Shoot(screen + "-bare");
        t->text = word;
        const PixelBox box = Pixels(t->gameObject()->GetComponent<ui::RectTransform>()->ScreenRect(), shown);
        if (box.empty()) continue;
        int strongest = 0;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) strongest = std::max(strongest, Difference(shown.at(x, y), bare.at(x, y)));
        if (strongest < 30) {
            Fail(screen + ": \"" + word + "\" (" + t->gameObject()->name + ") is not drawn");
            continue;
        }
        std::vector<Rgb> ink, plate;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x)
                if (Difference(shown.at(x, y), bare.at(x, y)) >= 0.85 * strongest) {
                    ink.push_back(shown.at(x, y));
                    plate.push_back(bare.at(x, y));
                }
        const Rgb fg = Median(ink), bg = Median(plate);
        const double ratio = Contrast(fg, bg);
        std::printf("%s: \"%s\" (%s) rgb %d,%d,%d on %d,%d,%d: %.1f:1\n", screen.c_str(), word.c_str(),
                    t->gameObject()->name.c_str(), fg.r, fg.g, fg.b, bg.r, bg.g, bg.b, ratio);
        if (ratio < kMinContrast)
            Fail(screen + ": \"" + word + "\" (" + t->gameObject()->name + ") reads at only " + std::to_string(ratio) + ":1");
        seen.push_back(word);
    }
    for (const std::string& m : mustSee) {
        bool found = false;
        for (const std::string& s : seen) found = found || s.find(m) != std::string::npos;
        if (!found) Fail(screen + ": \"" + m + "\" was not measured (not shown?)");
    }
}

// Other players on the embedded leaderboard, each with a name in another script.
struct Entry {
    const char* guid;
    const char* name;
    int score;
};
constexpr Entry kOthers[] = {
    {"a1", "Şahin", 9},
    {"b2", "Дмитрий", 7},
    {"c3", "Νίκος", 5},
};
constexpr Entry kCjk{"d4", "王小明", 3};

bool HasCjkFont(const char* argv0) {
    const std::string main = render::BundledFontPath(argv0);
    return std::filesystem::exists(main.substr(0, main.rfind('/') + 1) + render::kFallbackFontName);
}

// With `lowScores` every other player has 0, so that the player's first score heads the board.
void SeedLeaderboard(const std::string& dataDir, bool cjk, bool lowScores) {
    auto db = platform::db::Database::Open({"", dataDir});
    std::vector<Entry> entries(std::begin(kOthers), std::end(kOthers));
    if (cjk) entries.push_back(kCjk);
    for (const Entry& e : entries) {
        auto task = db->RootReference().Child("users").Child(e.guid).SetRawJsonValueAsync(
            User(e.name, e.guid, lowScores ? 0 : e.score).ToJson());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!task.IsCompleted() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!task.IsCompleted() || task.IsFaulted()) throw std::runtime_error("cannot seed the leaderboard: " + task.ExceptionText());
    }
}

void CheckContrast(const char* argv0, const std::string& out) {
    Window w(argv0, out, "contrast", 1280, 720, [&](const std::string& dir) { SeedLeaderboard(dir, false, true); });
    CanvasUI& c = w.canvas();
    w.Play("frames 40\n");
    CheckTexts(w, "menu", {c.pnlMain.get()}, {"START", "HUMAN SPEAR"});
    const std::vector<GameObject*> battle{c.pnlGame.get(), c.pnlLevel.get(), c.pnlResult.get()};
    w.Play("click btStart\nframes 10\ntap-cell 0 0\ntap-cell 1 1\ntap-cell 2 0\nframes 40\n");
    CheckTexts(w, "setup", battle, {"SPEAR", "CAVALRY", "BATTLE!"});
    w.Play("click btStartBattle\nseconds 2\n");
    CheckTexts(w, "fight", battle, {"MAGIC"});
    w.Play("until-result 240\nframes 30\n");
    const std::string result = c.lblResult ? c.lblResult->text : "";
    CheckTexts(w, "result", battle, {result.empty() ? "WIN" : result});
    // The leaderboard after the payout, with the player's own row in blue.
    w.Play("seconds 4\nclick btCup2\nuntil-leaderboard 10\nframes 30\n");
    CheckTexts(w, "leaderboard", {c.pnlCup.get()}, {". YOU", "LEADERBOARD"});

    // A battle the player loses (a sword and a spear against a rider and a spear): the red
    // "LOST" on its plate.
    Window lost(argv0, out, "contrast-lost", 1280, 720);
    lost.Play("frames 30\nclick btStart\nframes 10\nclick btSword\ntap-cell 0 0\nclick btSpear\ntap-cell 3 4\n"
              "frames 40\nclick btStartBattle\nuntil-result 240\nframes 30\n");
    CanvasUI& l = lost.canvas();
    CheckTexts(lost, "result", {l.pnlGame.get(), l.pnlLevel.get(), l.pnlResult.get()}, {"LOST"});
}

// ---- names: real glyphs for other scripts --------------------------------------------------

// The codepoints of a UTF-8 text, each as its own UTF-8 text.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        render::NextCodepoint(s, i);
        out.push_back(s.substr(at, i - at));
    }
    return out;
}

// The ink of a label's text: which pixels differ from the label drawn empty.
std::vector<bool> InkOf(Window& w, ui::Text& label, const std::string& text, const Picture& bare, const PixelBox& box,
                        const std::string& name) {
    label.text = text;
    const Picture p = w.Shoot(name);
    std::vector<bool> ink(static_cast<size_t>(box.width()) * box.height());
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            ink[static_cast<size_t>(y - box.y0) * box.width() + (x - box.x0)] = Difference(p.at(x, y), bare.at(x, y)) > 60;
    return ink;
}
// The share of pixels inked in either picture that only one of them inks.
double Unlike(const std::vector<bool>& a, const std::vector<bool>& b) {
    int either = 0, one = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        either += a[k] || b[k];
        one += a[k] != b[k];
    }
    return either ? double(one) / either : 0;
}

void CheckNames(const char* argv0, const std::string& out) {
    const bool cjk = HasCjkFont(argv0);
    if (!cjk) std::printf("names: no CJK fallback font bundled; the Chinese name is left out\n");
    Window w(argv0, out, "names", 1280, 720, [&](const std::string& dir) { SeedLeaderboard(dir, cjk, false); });
    w.Play("frames 30\nclick btCup\nuntil-leaderboard 10\nframes 40\n");
    // The panel as the player sees it, every name from the store.
    std::vector<std::string> names;
    for (const Entry& e : kOthers) names.push_back(e.name);
    if (cjk) names.push_back(kCjk.name);
    std::vector<ui::Text*> rows;
    for (const auto& row : w.canvas().CupRows())
        if (row && row->gameObject()->activeSelf() && row->lbl) rows.push_back(row->lbl.get());
    for (const std::string& n : names) {
        bool listed = false;
        for (ui::Text* t : rows) listed = listed || t->text.find(n) != std::string::npos;
        if (!listed) Fail("names: \"" + n + "\" is not on the leaderboard");
    }
    w.Shoot("leaderboard");
    if (rows.empty()) return;

    // Each character of the names drawn alone in the first row's place, against the same place
    // drawn with a character no font has (the box) and with "?".
    ui::Text& label = *rows.front();
    const std::string kept = label.text;
    label.text.clear();
    const Picture bare = w.Shoot("bare");
    const PixelBox box = Pixels(label.gameObject()->GetComponent<ui::RectTransform>()->ScreenRect(), bare);
    const auto boxInk = InkOf(w, label, "\xF4\x8F\xBF\xBD", bare, box, "box");  // U+10FFFD, a private-use character
    const auto questionInk = InkOf(w, label, "?", bare, box, "question");
    if (Unlike(boxInk, questionInk) < 0.3) Fail("names: the missing-glyph box and \"?\" look alike: the check cannot tell");
    int checked = 0;
    for (const std::string& n : names)
        for (const std::string& ch : Characters(n)) {
            if (static_cast<unsigned char>(ch[0]) < 0x80) continue;  // Latin letters are not in question
            const auto ink = InkOf(w, label, ch, bare, box, "glyph");
            const int inked = static_cast<int>(std::count(ink.begin(), ink.end(), true));
            const double fromBox = Unlike(ink, boxInk), fromQuestion = Unlike(ink, questionInk);
            ++checked;
            if (inked < 10 || fromBox < 0.3 || fromQuestion < 0.3)
                Fail("names: \"" + ch + "\" of \"" + n + "\" is drawn like " +
                     (inked < 10 ? std::string("nothing") : fromBox < 0.3 ? "the missing-glyph box" : "\"?\"") +
                     " (" + std::to_string(inked) + " pixels, " + std::to_string(static_cast<int>(fromBox * 100)) +
                     "% unlike the box, " + std::to_string(static_cast<int>(fromQuestion * 100)) + "% unlike \"?\")");
        }
    label.text = kept;
    std::printf("names: %d characters of %zu names compared with the missing-glyph box and \"?\"\n", checked,
                names.size());
}

// ---- labels: small captions keep their letters ---------------------------------------------

// How many letters of a one-line caption show in the picture. The renderer's own text layout
// (the UI draw list of the bundled font) says where each glyph's cell is; a letter shows when
// the columns of its cell that no other letter shares carry a stroke: a change from the caption
// drawn empty of at least half the caption's strongest.
int LettersShown(Window& w, const render::Font& font, ui::Text& label, const std::string& shot) {
    const std::string word = label.text;
    const Picture shown = w.Shoot(shot);
    label.text.clear();
    const Picture bare = w.Shoot(shot + "-bare");
    label.text = word;
    auto* rt = label.gameObject()->GetComponent<ui::RectTransform>();
    const float pixels = label.fontSize * rt->FindCanvas()->ScaleFactor();
    render::UiBatch batch(static_cast<float>(shown.w), static_cast<float>(shown.h), &font);
    batch.TextBox(word, pixels, rt->ScreenRect(), label.alignment, Color::White(), false);
    const auto& v = batch.vertices();
    const float boldShift = label.bold ? std::max(1.0f, pixels / 28) : 0;
    struct Cell {
        int x0, x1, y0, y1;
    };
    std::vector<Cell> cells;
    for (size_t k = 0; k + 6 <= v.size(); k += 6) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (size_t q = k; q < k + 6; ++q) {
            const float x = (v[q].x + 1) * 0.5f * shown.w, y = (v[q].y + 1) * 0.5f * shown.h;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        cells.push_back({std::max(0, static_cast<int>(std::floor(x0))),
                         std::min(shown.w - 1, static_cast<int>(std::ceil(x1 + boldShift)) - 1),
                         std::max(0, static_cast<int>(std::floor(y0))), std::min(shown.h - 1, static_cast<int>(std::ceil(y1)) - 1)});
    }
    int strongest = 0;
    for (const Cell& c : cells)
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) strongest = std::max(strongest, Difference(shown.at(x, y), bare.at(x, y)));
    int letters = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& c = cells[k];
        int own = 0, ink = 0;
        for (int x = c.x0; x <= c.x1; ++x) {
            bool shared = false;
            for (size_t o = 0; o < cells.size(); ++o) shared = shared || (o != k && x >= cells[o].x0 && x <= cells[o].x1);
            if (shared) continue;
            ++own;
            for (int y = c.y0; y <= c.y1; ++y) ink = std::max(ink, Difference(shown.at(x, y), bare.at(x, y)));
        }
        if (own == 0)  // a narrow letter inside its neighbours' cells: its middle column decides
            for (int y = c.y0; y <= c.y1; ++y) ink = std::max(ink, Difference(shown.at((c.x0 + c.x1) / 2, y), bare.at((c.x0 + c.x1) / 2, y)));
        if (ink >= 0.5 * strongest) ++letters;
    }
    return letters;
}

// The purchase bar's captions in a window of this size: how many letters of each show.
std::map<std::string, int> CaptionLetters(const char* argv0, const std::string& out, int width, int height) {
    const std::string tag = "labels-" + std::to_string(width) + "x" + std::to_string(height);
    Window w(argv0, out, tag, width, height);
    render::Font font;
    std::string error;
    const std::string fontPath = render::BundledFontPath(argv0);
    if (!font.Load(fontPath, error)) throw std::runtime_error(error);
    w.Play("frames 30\nclick btStart\nframes 20\n");
    std::map<std::string, int> parts;
    for (const char* button : {"btSpear", "btSword", "btArcher", "btCavalry", "btWizard"}) {
        GameObject* g = w.game().FindByName(button);
        if (!g) throw std::runtime_error(std::string("no button ") + button);
        GameObject* label = nullptr;
        for (auto& ch : g->children())
            if (ch->name == "label") label = ch.get();
        auto* text = label ? label->GetComponent<ui::Text>() : nullptr;
        if (!text) throw std::runtime_error(std::string("no caption on ") + button);
        parts[text->text] = LettersShown(w, font, *text, button);
    }
    w.Shoot("bar");
    return parts;
}

void CheckLabels(const char* argv0, const std::string& out) {
    // The reference: the captions drawn large, in a 2560x1440 window (40 px letters).
    const auto large = CaptionLetters(argv0, out, 2560, 1440);
    for (const auto& [caption, count] : large)
        if (count != static_cast<int>(caption.size()))
            Fail("labels: \"" + caption + "\" shows " + std::to_string(count) + " letters even at 2560x1440");
    // A phone's screen, 390x844 points upright or on its side, as many pixels as points (the
    // smallest the captions get) and at the densities phones have (2 and 3 pixels a point).
    for (int density : {1, 2, 3})
        for (auto [w, h] : {std::pair{390, 844}, std::pair{844, 390}}) {
            const auto small = CaptionLetters(argv0, out, w * density, h * density);
            for (const auto& [caption, count] : large) {
                const int got = small.count(caption) ? small.at(caption) : 0;
                std::printf("labels: \"%s\" at %dx%d (%dx%d points at %dx): %d of %d letters\n", caption.c_str(),
                            w * density, h * density, w, h, density, got, count);
                if (got != count)
                    Fail("labels: \"" + caption + "\" at " + std::to_string(w * density) + "x" + std::to_string(h * density) +
                         " shows " + std::to_string(got) + " letters where a large window shows " + std::to_string(count));
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_check soldiers|contrast|names|labels OUTDIR\n");
        return 2;
    }
    const std::string check = argv[1], out = argv[2];
    std::filesystem::create_directories(out);
    try {
        if (check == "soldiers") CheckSoldiers(argv[0], out);
        else if (check == "contrast") CheckContrast(argv[0], out);
        else if (check == "names") CheckNames(argv[0], out);
        else if (check == "labels") CheckLabels(argv[0], out);
        else {
            std::fprintf(stderr, "picture_check: unknown check '%s'\n", check.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picture_check %s: %s\n", check.c_str(), e.what());
        return 1;
    }
    if (failures) std::fprintf(stderr, "picture check %s: %d failures\n", check.c_str(), failures);
    else std::printf("picture check %s passed\n", check.c_str());
    return failures ? 1 : 0;
}
