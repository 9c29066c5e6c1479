// Readable screens, measured from the scene's own colours: every text of every screen stands
// out from what is drawn under it by at least 4.5:1, with the game's fixed text colours (blue
// "WIN", red "LOST", blue "YOU") included, and buttons that cannot be used are drawn grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "combat/select_warrior.h"
#include "content/game_scene.h"
#include "content/stage_caption.h"
#include "content/text_plate.h"
#include "leaderboard/pnl_cup.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"
#include "render/ui_batch.h"
#include "render/ui_draw.h"

namespace {

using platform::Color;
using platform::GameObject;
namespace ui = platform::ui;

// The WCAG contrast minimum for normal-size text. It is applied to every measured text whatever
// its size, so large captions get no easier limit.
constexpr float kMinContrast = 4.5f;

class Readability : public ::testing::Test {
protected:
    Readability() : gs(BuildGameScene(engine)) {}
    CanvasUI& c() { return *gs.canvasUI; }

    // Active graphics in drawing order (hierarchy order, parents before children).
    std::vector<const ui::Graphic*> DrawOrder() {
        std::vector<const ui::Graphic*> out;
        std::function<void(const GameObject&)> walk = [&](const GameObject& g) {
            if (!g.activeSelf()) return;
            if (auto* img = g.GetComponent<ui::Image>()) out.push_back(img);
            if (auto* t = g.GetComponent<ui::Text>()) out.push_back(t);
            for (auto& ch : g.children()) walk(*ch);
        };
        for (auto& r : engine.scene().roots()) walk(*r);
        return out;
    }
    // Whether an image is drawn as a picture (an icon) rather than as a plain panel.
    static bool IsPicture(const ui::Image& img) {
        if (img.sprite.empty()) return false;
        // A store badge is a dark plate with its own text; a banner or a board is drawn round a
        // plate of the image's own colour, which the texts on it are read against.
        for (const char* plate : {"store", "google", "amazon", "Store", "Google", "Amazon", "banner", "board"})
            if (img.sprite.find(plate) != std::string::npos) return false;
        render::UiBatch scratch(1280, 720, nullptr);
        return render::DrawSprite(scratch, img.sprite, {{0, 0}, {10, 10}}, {1, 1, 1, 1});
    }
    static bool Disabled(const GameObject& g) {
        for (const GameObject* o = &g; o; o = o->parent())
            if (auto* b = o->GetComponent<ui::Button>()) return !b->interactable;
        return false;
    }

    // Every shown text against the panels under its centre, over a black and over a white 3D
    // scene (the worst cases of what the translucent boxes let through).
    void ExpectEveryTextReadable(const std::string& screen) {
        SCOPED_TRACE(screen);
        const auto order = DrawOrder();
        int checked = 0;
        // The index is also the depth: whatever lies before i in the list is drawn under text i.
        for (size_t i = 0; i < order.size(); ++i) {
            auto* text = dynamic_cast<const ui::Text*>(order[i]);
            // Captions of disabled buttons are left out because they are dimmed on purpose;
            // ButtonsThatCannotBeUsedAreGrey covers their look.
            if (!text || text->text.empty() || Disabled(*text->gameObject())) continue;
            const auto p = text->gameObject()->GetComponent<ui::RectTransform>()->ScreenRect().center();
            // A black panel of alpha 0.5 stays 0 over the black scene but becomes 0.5 over the
            // white one, so a text has to pass against both.
            for (Color base : {Color{0, 0, 0, 1}, Color{1, 1, 1, 1}}) {
                Color under = base;
                for (size_t k = 0; k < i; ++k) {
                    auto* img = dynamic_cast<const ui::Image*>(order[k]);
                    if (!img || IsPicture(*img)) continue;
                    if (!img->gameObject()->GetComponent<ui::RectTransform>()->ScreenRect().Contains(p)) continue;
                    // Panels are laid on from the bottom up, each result being the ground for the
                    // next. An opaque panel therefore hides everything gathered before it.
                    under = Over(img->DisplayColor(), under);
                }
                Color shown = text->DisplayColor();
                // A translucent text lets its ground through, so the blended colour is compared
                // and not the text's own.
                shown = Over(shown, under);
                EXPECT_GE(ContrastRatio(shown, under), kMinContrast)
                    << '"' << text->text << "\" (" << text->gameObject()->name << ") over a "
                    << (base.r > 0.5f ? "white" : "black") << " scene";
            }
            ++checked;
        }
        // Without this count a screen that failed to open would pass, having no text to fail on.
        EXPECT_GT(checked, 0) << "the screen shows texts";
    }
    // The wanted panel is itself in the list, so it has to be switched on after the loop.
    void Only(GameObject* panel) {
        for (GameObject* p : {c().pnlMain.get(), c().pnlGame.get(), c().pnlResult.get(), c().pnlLevel.get(),
                              c().pnlVideo.get(), c().pnlCup.get(), c().pnlRateUs.get(), c().pnlMessage.get(),
                              c().pnlLoading.get()})
            if (p) p->SetActive(false);
        panel->SetActive(true);
    }
    // Writes a caption into every empty text of `panel`, so that game-written labels count.
    void FillTexts(GameObject* panel) {
        // The walk ignores the active state, so texts on parts that are switched on later are
        // filled as well. Texts that already have words keep them.
        std::function<void(GameObject&)> walk = [&](GameObject& g) {
            if (auto* t = g.GetComponent<ui::Text>(); t && t->text.empty()) t->text = "88";
            for (auto& ch : g.children()) walk(*ch);
        };
        walk(*panel);
    }
    // The leaderboard's rows as the scene builds them (the start-up lists them for the game).
    std::vector<PnlCup*> Rows() {
        // Only direct children of the list are looked at, and those without a PnlCup are passed
        // over.
        std::vector<PnlCup*> rows;
        for (auto& ch : c().pnlCups->children())
            if (auto* r = ch->GetComponent<PnlCup>()) rows.push_back(r);
        return rows;
    }
    void Plates() {
        std::vector<TextPlate*> all;
        engine.scene().FindObjectsOfType(all, true);
        // No frame runs in these tests, so the plates are applied by hand. This must follow the
        // last colour change, since a plate depends on its text's colour.
        for (TextPlate* p : all) p->Apply();
    }

    // The engine must stay declared before gs: members are built in this order, and the scene is
    // built from the engine.
    platform::Engine engine;
    GameScene gs;
};

TEST_F(Readability, EveryScreenIsReadable) {
    // The result panel is missing here because its text colours are set by the game; the next test
    // measures it.
    const std::pair<const char*, GameObject*> screens[] = {
        {"main menu", c().pnlMain.get()},       {"battle screen", c().pnlGame.get()},
        {"video offer", c().pnlVideo.get()},    {"leaderboard", c().pnlCup.get()},
        {"rating", c().pnlRateUs.get()},        {"question", c().pnlMessage.get()},
        {"loading cover", c().pnlLoading.get()}, {"level banner", c().pnlLevel.get()},
    };
    for (const auto& [name, panel] : screens) {
        Only(panel);
        FillTexts(panel);
        if (panel == c().pnlGame.get()) {
            // The magic button is switched on so that it is measured too, and the counter's box is
            // filled through its own parent.
            c().btMagic->gameObject()->SetActive(true);
            FillTexts(c().lblMagic->gameObject()->parent());
        }
        if (panel == c().pnlCup.get())
            for (PnlCup* row : Rows()) row->gameObject()->SetActive(true);
        Plates();
        ExpectEveryTextReadable(name);
    }
}

TEST_F(Readability, TheGamesOwnTextColoursReadOnTheirPanels) {
    // The result banner, as the battle's end writes it.
    Only(c().pnlResult.get());
    c().lblEarnDiamond->text = "+5";
    // Both words go through the same banner, so the second pass also shows that the plate follows
    // a change from blue to red.
    for (auto [word, colour] : {std::pair{"WIN", Color::Blue()}, std::pair{"LOST", Color::Red()}}) {
        c().lblResult->text = word;
        c().lblResult->color = colour;
        Plates();
        ExpectEveryTextReadable(word);
    }
    // The leaderboard with the player's own row in blue between white ones.
    Only(c().pnlCup.get());
    auto rows = Rows();
    ASSERT_GE(rows.size(), 3u);
    // Gives "1. someone" in white, "2. YOU" in blue and "3. someone" in white, so a blue row has a
    // white neighbour on both sides.
    for (size_t i = 0; i < 3; ++i) {
        rows[i]->gameObject()->SetActive(true);
        rows[i]->lbl->text = std::to_string(i + 1) + (i == 1 ? ". YOU" : ". someone");
        rows[i]->lbl->color = i == 1 ? Color::Blue() : Color::White();
        rows[i]->lblScore->text = "42";
    }
    Plates();
    ExpectEveryTextReadable("leaderboard with YOU");
    // And back: a row that is white again gets its dark plate back.
    rows[1]->lbl->color = Color::White();
    Plates();
    ExpectEveryTextReadable("leaderboard refreshed");
}

TEST_F(Readability, ButtonsThatCannotBeUsedAreGrey) {
    Only(c().pnlGame.get());
    for (ui::Button* b : {c().btVideoPanel.get(), c().btMagic.get(), c().btStart.get()}) {
        SCOPED_TRACE(b->gameObject()->name);
        auto* face = b->gameObject()->GetComponent<ui::Image>();
        auto* caption = b->gameObject()->FindChild("label")->GetComponent<ui::Text>();
        // The usable colours must be read before the button is disabled, because DisplayColor()
        // changes with the button's state.
        const Color faceOn = face->DisplayColor(), captionOn = caption->DisplayColor();
        b->interactable = false;
        for (Color off : {face->DisplayColor(), caption->DisplayColor()}) {
            // The gap between the strongest and weakest channel measures hue: a grey of 0.5, 0.5,
            // 0.5 gives 0, pure blue gives 1.
            const float spread = std::max({off.r, off.g, off.b}) - std::min({off.r, off.g, off.b});
            EXPECT_LT(spread, 0.05f) << "no hue left";
            EXPECT_GT(off.a, 0.9f) << "grey, not see-through";
        }
        // A face that was grey all along would pass the checks above, so the usable one must show
        // a clear hue.
        EXPECT_GT(std::max({faceOn.r, faceOn.g, faceOn.b}) - std::min({faceOn.r, faceOn.g, faceOn.b}), 0.2f)
            << "the usable face has a colour";
        EXPECT_LT(RelativeLuminance(caption->DisplayColor()), RelativeLuminance(captionOn)) << "the caption dims";
        b->interactable = true;
        EXPECT_EQ(face->DisplayColor().b, faceOn.b);
    }
}

TEST_F(Readability, TheMenuNamesTheRaceAndUnitTypeOnTheStage) {
    Only(c().pnlMain.get());
    std::vector<StageCaption*> captions;
    engine.scene().FindObjectsOfType(captions, true);
    ASSERT_EQ(captions.size(), 1u);
    ui::Text* label = captions[0]->label.get();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->gameObject()->activeInHierarchy());
    const std::pair<SelectWarrior*, const char*> shown[] = {
        {c().humanSpearSW.get(), "HUMAN SPEAR"},
        {c().humanSwordSW.get(), "HUMAN SWORD"},
        {c().woodElfCalavarySW.get(), "WOOD ELF CAVALRY"},
        {c().barbarianArcherSW.get(), "BARBARIAN ARCHER"},
    };
    for (const auto& [model, caption] : shown) {
        // Leaves exactly one of the four models active, which is how the caption is told what
        // stands on the stage.
        for (SelectWarrior* m : {c().humanSpearSW.get(), c().humanSwordSW.get(), c().woodElfCalavarySW.get(),
                                 c().barbarianArcherSW.get()})
            m->gameObject()->SetActive(m == model);
        // Called directly, as no frame runs here to refresh the caption.
        captions[0]->LateUpdate();
        EXPECT_EQ(label->text, caption);
    }
}

TEST(Contrast, RatiosOfKnownPairs) {
    struct Case {
        Color a, b;
        float ratio;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance. White on black gives
    // 1.05 / 0.05 = 21; blue has luminance 0.0722, so white on it gives 1.05 / 0.1222 = 8.59.
    const Case cases[] = {
        {{0, 0, 0, 1}, {1, 1, 1, 1}, 21.0f},
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 1.0f},
        {{0, 0, 1, 1}, {1, 1, 1, 1}, 8.59f},
        {{1, 0, 0, 1}, {0, 0, 0, 1}, 5.25f},
        {{0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, 3.98f},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(ContrastRatio(k.a, k.b), k.ratio, 0.02f);
        EXPECT_NEAR(ContrastRatio(k.b, k.a), k.ratio, 0.02f) << "either way round";
    }
    // Half of white and half of black give 0.5 in each channel, and an opaque ground keeps the
    // result opaque.
    const Color half = Over({1, 1, 1, 0.5f}, {0, 0, 0, 1});
    EXPECT_NEAR(half.r, 0.5f, 1e-6f);
    EXPECT_EQ(half.a, 1);
}

}  // namespace
