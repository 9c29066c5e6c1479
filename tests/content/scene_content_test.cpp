// The scene as built, before the controller's start-up: every widget and template the
// controller is given exists under its field's name, the layout stays on screen and leaves
// the grid to the controller's taps, and the preview models wear the soldiers' equipment.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "combat/energy_bar.h"
#include "content/game_scene.h"
#include "content/interface.h"
#include "effects/lightning.h"
#include "effects/panel_fade.h"
#include "effects/scroll_uv_clouds.h"
#include "leaderboard/pnl_cup.h"
#include "platform/media/camera.h"
#include "platform/scene/engine.h"
#include "platform/physics/physics.h"
#include "platform/media/shape.h"
#include "platform/ui/ui.h"

namespace {

using platform::GameObject;
using platform::Vec2;
using platform::Vec3;
namespace ui = platform::ui;

// GoogleTest constructs a new fixture for each test, so every test gets its own engine and freshly
// built scene. Tests can therefore hide panels, resize the screen or change a bar's value without
// affecting the next one.
class SceneContent : public ::testing::Test {
protected:
    // The scene is built in the initialiser list, before this body runs, so the fixed seed governs
    // only random numbers drawn after the build.
    SceneContent() : gs(BuildGameScene(engine)) { engine.random().Seed(7); }

    CanvasUI& c() { return *gs.canvasUI; }
    // Only the engine's screen size is written here. Rectangles, projected points and the scale
    // depend on it, so tests read them again after each call instead of keeping values across
    // sizes.
    void Resize(int w, int h) { engine.screen() = {w, h}; }
    // Pixels per layout unit at the current screen size, taken from the canvas above the menu
    // panel. Multiply a layout constant by it to get pixels, or divide a pixel size by it to get
    // layout units.
    float Scale() { return c().pnlMain->GetComponent<ui::RectTransform>()->FindCanvas()->ScaleFactor(); }

    // Shows the battle screen as the set-up leaves it: menu hidden, battle screen shown.
    void ShowBattleScreen() {
        // Both switches are needed: with the menu still active, its widgets could take the presses
        // that the battle tests expect to reach the controller or a battle button.
        c().pnlMain->SetActive(false);
        c().pnlGame->SetActive(true);
    }

    // The button a press at `p` would go to, if any.
    ui::Button* ButtonAt(Vec2 p) {
        auto* es = FindEventSystem();
        ui::Graphic* g = es->HitTest(p);
        // The graphic hit may be a caption or icon inside a button, so the walk goes up through
        // the parents until one holds a Button. A hit with no such ancestor, or no hit at all,
        // gives null.
        for (GameObject* o = g ? g->gameObject() : nullptr; o; o = o->parent())
            if (auto* b = o->GetComponent<ui::Button>()) return b;
        return nullptr;
    }
    ui::EventSystem* FindEventSystem() {
        std::vector<ui::EventSystem*> all;
        // The true argument includes inactive objects in the search. The first match is returned,
        // or null when the scene has none.
        engine.scene().FindObjectsOfType(all, true);
        return all.empty() ? nullptr : all.front();
    }

    // Visits the object itself, then its descendants depth first. The active state is not
    // consulted, so widgets of closed panels and inactive templates are visited too.
    static void ForEachObject(GameObject& g, const std::function<void(GameObject&)>& f) {
        f(g);
        for (auto& ch : g.children()) ForEachObject(*ch, f);
    }
    // Starts from every root of the scene, so templates standing outside the canvas count as well
    // as widgets. Each comparison adds 0 or 1 to the total.
    int CountNamed(const std::string& name) {
        int n = 0;
        for (auto& r : engine.scene().roots())
            ForEachObject(*r, [&](GameObject& g) { n += g.name == name; });
        return n;
    }

    // A widget the scene builds without handing it to the controller.
    ui::Button* NamedButton(const std::string& name) {
        // The search covers hidden buttons too and returns the first with the name, or null, which
        // callers check before using the result.
        std::vector<ui::Button*> all;
        engine.scene().FindObjectsOfType(all, true);
        for (ui::Button* b : all)
            if (b->gameObject()->name == name) return b;
        return nullptr;
    }

    // The engine must stay declared before the scene record: members are initialised in
    // declaration order and destroyed in reverse, so it exists when the build uses it and outlives
    // the record made from it.
    platform::Engine engine;
    GameScene gs;
};

// Reduces a reference to either a GameObject or a component to the object behind it, so both kinds
// fit one table. An unset reference gives null instead of being dereferenced.
template <class T>
GameObject* ObjectOf(const platform::Ref<T>& r) {
    // The branch is chosen at compile time, so the gameObject() call is not compiled when T is
    // itself GameObject.
    if constexpr (std::is_same_v<T, GameObject>)
        return r.get();
    else
        return r ? r->gameObject() : nullptr;
}

// Size in pixels. The three sizes used have aspect ratios of about 1.78, 2.22 and 1.33, so a
// layout that holds only at one shape fails at another.
struct Screen {
    int width, height;
};
// Wide phone, the reference, and a tablet.
const Screen kScreens[] = {{1280, 720}, {2400, 1080}, {1024, 768}};

// Each field is paired with its own name as text, so two fields assigned the wrong way round fail
// even though neither is null. A controller field added later is checked only once it has a row
// here.
TEST_F(SceneContent, EveryControllerMemberIsAssignedToTheObjectOfItsName) {
    struct Member {
        const char* name;
        GameObject* object;
    };
    CanvasUI& k = c();
    // The whole table is filled before anything is asserted. This works with unset fields because
    // ObjectOf turns them into null entries, which the loop below then reports by name.
    const Member members[] = {
        {"cube1", ObjectOf(k.cube1)}, {"cube2", ObjectOf(k.cube2)},
        {"humanSpearSW", ObjectOf(k.humanSpearSW)}, {"humanArcherSW", ObjectOf(k.humanArcherSW)},
        {"humanSwordSW", ObjectOf(k.humanSwordSW)}, {"humanCalavarySW", ObjectOf(k.humanCalavarySW)},
        {"woodElfSpearSW", ObjectOf(k.woodElfSpearSW)}, {"woodElfArcherSW", ObjectOf(k.woodElfArcherSW)},
        {"woodElfSwordSW", ObjectOf(k.woodElfSwordSW)}, {"woodElfCalavarySW", ObjectOf(k.woodElfCalavarySW)},
        {"barbarianSpearSW", ObjectOf(k.barbarianSpearSW)}, {"barbarianArcherSW", ObjectOf(k.barbarianArcherSW)},
        {"barbarianSwordSW", ObjectOf(k.barbarianSwordSW)}, {"barbarianCalavarySW", ObjectOf(k.barbarianCalavarySW)},
        {"effectHuman", ObjectOf(k.effectHuman)}, {"effectWoodElf", ObjectOf(k.effectWoodElf)},
        {"effectBarbarian", ObjectOf(k.effectBarbarian)},
        {"pnlMain", ObjectOf(k.pnlMain)}, {"pnlGame", ObjectOf(k.pnlGame)}, {"pnlCup", ObjectOf(k.pnlCup)},
        {"pnlCups", ObjectOf(k.pnlCups)}, {"pnlMessage", ObjectOf(k.pnlMessage)}, {"pnlVideo", ObjectOf(k.pnlVideo)},
        {"pnlLoading", ObjectOf(k.pnlLoading)}, {"pnlResult", ObjectOf(k.pnlResult)}, {"pnlLevel", ObjectOf(k.pnlLevel)},
        {"pnlGold", ObjectOf(k.pnlGold)}, {"pnlRateUs", ObjectOf(k.pnlRateUs)}, {"selectUnit", ObjectOf(k.selectUnit)},
        {"redCube", ObjectOf(k.redCube)},
        {"mainCamera", ObjectOf(k.mainCamera)}, {"selectCamera", ObjectOf(k.selectCamera)},
        {"slowCamera", ObjectOf(k.slowCamera)},
        {"btStartBattle", ObjectOf(k.btStartBattle)}, {"btNext", ObjectOf(k.btNext)},
        {"btPrevious", ObjectOf(k.btPrevious)}, {"btStart", ObjectOf(k.btStart)}, {"btMagic", ObjectOf(k.btMagic)},
        {"btMoreGames", ObjectOf(k.btMoreGames)}, {"btMessageNo", ObjectOf(k.btMessageNo)},
        {"btMessageYes", ObjectOf(k.btMessageYes)}, {"btBackHome", ObjectOf(k.btBackHome)},
        {"btClearCombatUnit", ObjectOf(k.btClearCombatUnit)}, {"btShare", ObjectOf(k.btShare)},
        {"btVideoPanel", ObjectOf(k.btVideoPanel)}, {"btVideo", ObjectOf(k.btVideo)},
        {"btVideoOK", ObjectOf(k.btVideoOK)}, {"btVideoClose", ObjectOf(k.btVideoClose)},
        {"btNextType", ObjectOf(k.btNextType)}, {"btPreviousType", ObjectOf(k.btPreviousType)},
        {"btPlusPower", ObjectOf(k.btPlusPower)}, {"btPlusDefense", ObjectOf(k.btPlusDefense)},
        {"btCup", ObjectOf(k.btCup)}, {"btCup2", ObjectOf(k.btCup2)}, {"btSave", ObjectOf(k.btSave)},
        {"btLaterRate", ObjectOf(k.btLaterRate)}, {"btRateUs", ObjectOf(k.btRateUs)},
        {"btRateUsPanel", ObjectOf(k.btRateUsPanel)},
        {"btPower", ObjectOf(k.btPower)}, {"btDefense", ObjectOf(k.btDefense)},
        {"lblMagic", ObjectOf(k.lblMagic)}, {"lblEnergy", ObjectOf(k.lblEnergy)}, {"lblMessage", ObjectOf(k.lblMessage)},
        {"lblResult", ObjectOf(k.lblResult)}, {"lblLevel", ObjectOf(k.lblLevel)}, {"lblGold", ObjectOf(k.lblGold)},
        {"lblDiamond", ObjectOf(k.lblDiamond)}, {"lblDiamondDefense", ObjectOf(k.lblDiamondDefense)},
        {"lblDiamondPower", ObjectOf(k.lblDiamondPower)}, {"lblEarnDiamond", ObjectOf(k.lblEarnDiamond)},
        {"imgRedDiamond", ObjectOf(k.imgRedDiamond)}, {"imgStore", ObjectOf(k.imgStore)},
        {"inputField", ObjectOf(k.inputField)},
        {"energyBar", ObjectOf(k.energyBar)}, {"energyBarRed", ObjectOf(k.energyBarRed)},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        // An ASSERT leaves the test at once, which protects the dereference on the next line and
        // those in the prefix checks further down.
        ASSERT_NE(m.object, nullptr);
        EXPECT_EQ(m.object->name, m.name);
        // Script commands and the dump name objects: each name must be unambiguous.
        EXPECT_EQ(CountNamed(m.name), 1);
    }
    // The soldier templates are built elsewhere; here only that none is missing.
    for (int r = 0; r < 3; ++r)
        for (int t = 0; t < 5; ++t)
            EXPECT_NE(k.GetSelectedWarrior(static_cast<ERace>(r), static_cast<ECombatUnitType>(t)), nullptr);
    // Buttons carry a background and a caption; labels and images are what their prefix says.
    for (const Member& m : members) {
        const std::string n = m.name;
        SCOPED_TRACE(n);
        // rfind with position 0 can match only at the start, so this is a prefix test: "btStart"
        // passes and "lblMagic" does not. btPower and btDefense are exempt from the button parts,
        // though their names were checked above.
        if (n.rfind("bt", 0) == 0 && n != "btPower" && n != "btDefense") {
            EXPECT_NE(m.object->GetComponent<ui::Button>(), nullptr);
            EXPECT_NE(m.object->GetComponent<ui::Image>(), nullptr);
            EXPECT_NE(m.object->GetComponentInChildren<ui::Text>(true), nullptr);
        }
        if (n.rfind("lbl", 0) == 0) {
            EXPECT_NE(m.object->GetComponent<ui::Text>(), nullptr);
        }
        if (n.rfind("img", 0) == 0) {
            EXPECT_NE(m.object->GetComponent<ui::Image>(), nullptr);
        }
        if (n.rfind("pnl", 0) == 0) {
            EXPECT_NE(m.object->GetComponent<ui::RectTransform>(), nullptr);
        }
    }
}

// The controller's object lies beneath all other widgets and covers the screen with an invisible
// image. A press that no widget claims falls through to it, and that is how grid taps arrive.
TEST_F(SceneContent, ControllerTakesEveryPressNoWidgetTakes) {
    GameObject* self = c().gameObject();
    GameObject* canvas = self->parent();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->parent(), nullptr);
    EXPECT_NE(canvas->GetComponent<ui::Canvas>(), nullptr);
    EXPECT_EQ(canvas->children().front().get(), self);  // bottom-most
    auto* img = self->GetComponent<ui::Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->raycastTarget);
    // Zero alpha keeps the image unseen while raycastTarget still lets it receive presses. Hiding
    // it by switching it off would lose those presses.
    EXPECT_EQ(img->color.a, 0.0f);

    // The router updates before the controller, so a frame's taps arrive before its update.
    auto& order = engine.scene().behaviours();
    // Position of a behaviour in the scene's list, compared by address. A missing one gives -1,
    // and the signed type keeps that below every real index.
    auto indexOf = [&](const platform::Behaviour* b) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == b) return static_cast<long>(i);
        return -1L;
    };
    ASSERT_NE(FindEventSystem(), nullptr);
    // Without this check an unlisted event system would pass the next comparison, since -1 is less
    // than any index.
    EXPECT_GE(indexOf(FindEventSystem()), 0);
    EXPECT_LT(indexOf(FindEventSystem()), indexOf(&c()));

    // On the battle screen an empty spot is the controller's, in the middle and at the edges.
    ShowBattleScreen();
    for (const Screen& s : kScreens) {
        Resize(s.width, s.height);
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        // At 1280x720 the points are (640, 360), (2, 360) and (1278, 360). The two-pixel inset
        // keeps the outer points inside the screen while still catching a widget that reaches the
        // edge.
        for (Vec2 p : {Vec2{s.width * 0.5f, s.height * 0.5f}, Vec2{2, s.height * 0.5f},
                       Vec2{s.width - 2.0f, s.height * 0.5f}}) {
            ui::Graphic* hit = FindEventSystem()->HitTest(p);
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->gameObject(), self);
        }
    }
}

// The order of the list is part of what is checked: entry i must match row i in name, unit type
// and price, so reordering the bar or changing a price means changing this table too.
TEST_F(SceneContent, PurchaseBarHoldsOneButtonPerUnitTypeSpearFirst) {
    struct Expected {
        const char* name;
        ECombatUnitType type;
        int price;
    };
    const Expected expected[] = {
        {"btSpear", ECombatUnitType::Spear, 100},   {"btSword", ECombatUnitType::Sword, 150},
        {"btArcher", ECombatUnitType::Archer, 120}, {"btCavalry", ECombatUnitType::Cavalry, 200},
        {"btWizard", ECombatUnitType::Wizard, 300},
    };
    // The sizes must agree before the loop, because it indexes the controller's list by the length
    // of the expected table.
    ASSERT_EQ(c().listButtonS.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        ButtonS* b = c().listButtonS[i].get();
        ASSERT_NE(b, nullptr);
        GameObject* g = b->gameObject();
        EXPECT_EQ(g->name, expected[i].name);
        EXPECT_EQ(CountNamed(expected[i].name), 1);
        EXPECT_EQ(b->combatUnitType, expected[i].type);
        EXPECT_EQ(b->prize, expected[i].price);
        ASSERT_TRUE(b->bt && b->lblPrize && b->imgSelect && b->imgIcon);
        // The Button sits on the same object as the ButtonS, while the price label and the two
        // images must lie within that object, so each entry refers to its own parts and not a
        // neighbour's.
        EXPECT_EQ(b->bt->gameObject(), g);
        for (GameObject* part : {b->lblPrize->gameObject(), b->imgSelect->gameObject(), b->imgIcon->gameObject()})
            EXPECT_TRUE(part->IsChildOf(g));
        EXPECT_TRUE(g->IsChildOf(c().pnlGame.get()));
    }
}

TEST_F(SceneContent, CellTemplatesAreInactiveTappableBoxes) {
    ASSERT_TRUE(c().cube1 && c().cube2);
    for (CubeS* cube : {c().cube1.get(), c().cube2.get()}) {
        GameObject* g = cube->gameObject();
        SCOPED_TRACE(g->name);
        EXPECT_FALSE(g->activeSelf());
        EXPECT_EQ(g->parent(), nullptr);
        // Takes the first Behaviour in component order, passing over components of other kinds
        // such as colliders and shapes. Another script placed ahead of CubeS on the template would
        // fail the comparison below.
        platform::Behaviour* first = nullptr;
        for (auto& comp : g->components())
            if (auto* b = dynamic_cast<platform::Behaviour*>(comp.get())) {
                first = b;
                break;
            }
        EXPECT_EQ(first, cube);
        auto* box = g->GetComponent<platform::BoxCollider>();
        ASSERT_NE(box, nullptr);
        // World height of the box's upper face: object height, plus the box's centre offset, plus
        // half its height. An object at 0 with centre 0.05 and height 0.1 gives 0.1, inside the
        // accepted range from 0 to 0.2.
        const float top = g->transform().position().y + box->center.y + box->size.y * 0.5f;
        EXPECT_GT(top, 0.0f);
        EXPECT_LT(top, 0.2f);
        // The tolerance accepts sides from about 1.29 to 1.51. The grid test takes 0.7, half of
        // 1.4, as the distance from a cell's centre to its edge, so the two numbers must change
        // together.
        EXPECT_NEAR(box->size.x, 1.4f, 0.11f);
        EXPECT_NEAR(box->size.z, 1.4f, 0.11f);
        EXPECT_NE(g->GetComponent<platform::Shape>(), nullptr);
    }
    EXPECT_EQ(c().cube1->transform().position(), gs.gridOrigin);
    // The video reward places the player's soldier on cube1: it must be in the player's half.
    EXPECT_GE(c().cube1->Y, 0);
    // The grid test lays out ten columns with Y as the column, so 0 to 4 is one half of them.
    EXPECT_LE(c().cube1->Y, 4);
    EXPECT_NE(c().cube1->GetComponent<platform::Shape>()->color, c().cube2->GetComponent<platform::Shape>()->color);
    EXPECT_FALSE(c().redCube->activeSelf());
    EXPECT_EQ(c().redCube->GetComponent<platform::Collider>(), nullptr);  // never in the taps' way
}

// Every cell of a grid built from the templates is seen by the main camera in the free band
// of the battle screen, a press there reaches the controller, and the controller's ray from
// that point hits that very cell.
TEST_F(SceneContent, EveryGridCellCanBeTappedOnTheBattleScreen) {
    ShowBattleScreen();
    platform::Scene& scene = engine.scene();
    std::vector<CubeS*> cells;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 10; ++col) {
            // The parity of row plus column alternates the templates like a chessboard: (0, 0)
            // copies cube1, (0, 1) and (1, 0) copy cube2.
            const CubeS& tmpl = (row + col) % 2 == 0 ? *c().cube1 : *c().cube2;
            CubeS* cell = scene.Instantiate(tmpl);
            cell->transform().SetPosition(CellPosition(gs, row, col));
            // X holds the row and Y the column, the reverse of the usual reading. Swapping them
            // would put Y values up to 9 into X.
            cell->X = row;
            cell->Y = col;
            // The templates are inactive, so the copy is switched on explicitly, after its
            // position and indices are set. The ray test below needs active cells.
            cell->gameObject()->SetActive(true);
            cells.push_back(cell);
        }
    platform::Camera* cam = c().mainCamera.get();
    ASSERT_NE(cam, nullptr);
    for (const Screen& s : kScreens) {
        Resize(s.width, s.height);
        const float scale = Scale();
        // Both constants are margins in layout units, scaled here to pixels. Screen y grows
        // upwards, so the upper limit is subtracted from the height: a margin of 100 at scale 1.5
        // on a 720-pixel screen would put it at 570.
        const float bottom = kBattleFieldBottom * scale, top = s.height - kBattleFieldTop * scale;
        for (CubeS* cell : cells) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " cell " + std::to_string(cell->X) +
                         "," + std::to_string(cell->Y));
            const Vec3 at = cell->transform().position();
            // The whole cell, not only its centre, is in the free band.
            for (Vec3 corner : {at + Vec3{0.7f, 0, 0.7f}, at + Vec3{-0.7f, 0, 0.7f}, at + Vec3{0.7f, 0, -0.7f},
                                at + Vec3{-0.7f, 0, -0.7f}}) {
                Vec3 p = cam->WorldToScreenPoint(corner);
                // Positive z means the corner is in front of the camera. A point behind it can
                // still project to plausible x and y values, so the limits below would not be
                // enough alone.
                EXPECT_GT(p.z, 0.0f);
                EXPECT_GT(p.x, 0.0f);
                EXPECT_LT(p.x, static_cast<float>(s.width));
                EXPECT_GT(p.y, bottom);
                EXPECT_LT(p.y, top);
            }
            Vec3 p = cam->WorldToScreenPoint(at);
            Vec2 screen{p.x, p.y};
            // A tap passes two stages, and both are tested from the same point: the interface must
            // give the press to the controller, then the camera's ray must meet this cell before
            // any other collider.
            ui::Graphic* hit = FindEventSystem()->HitTest(screen);
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->gameObject(), c().gameObject());
            auto ray = platform::physics::Raycast(scene, cam->ScreenPointToRay(screen));
            ASSERT_TRUE(ray.has_value());
            EXPECT_EQ(ray->gameObject, cell->gameObject());
        }
    }
}

// The walk covers the whole canvas, closed panels included, so a panel that would open partly off
// screen fails here even though the scene starts with it hidden.
TEST_F(SceneContent, EveryWidgetStaysOnScreenAndButtonsAreFingerSized) {
    GameObject* canvas = c().gameObject()->parent();
    for (const Screen& s : kScreens) {
        Resize(s.width, s.height);
        const float scale = Scale();
        ForEachObject(*canvas, [&](GameObject& g) {
            auto* rt = g.GetComponent<ui::RectTransform>();
            // This return leaves only the lambda, so objects without a RectTransform are skipped
            // and the walk goes on to their children.
            if (!rt) return;
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + g.name);
            ui::Rect r = rt->ScreenRect();
            // Half a pixel of slack on each side absorbs rounding when layout units are scaled to
            // pixels.
            EXPECT_GE(r.min.x, -0.5f);
            EXPECT_GE(r.min.y, -0.5f);
            EXPECT_LE(r.max.x, s.width + 0.5f);
            EXPECT_LE(r.max.y, s.height + 0.5f);
            if (g.GetComponent<ui::Button>()) {
                // Dividing by the scale makes the minimum 64 layout units, not 64 pixels. At a
                // scale of 1.5 a button must be at least 96 pixels high and wide.
                EXPECT_GE(r.height() / scale, 64.0f);
                EXPECT_GE(r.width() / scale, 64.0f);
            }
        });
    }
}

// The sound switch was added to a menu whose layout is otherwise fixed: it covers no other
// widget of the menu, nor the magic counter that stays up over every screen.
TEST_F(SceneContent, SoundSwitchCoversNoOtherMenuWidget) {
    ui::Button* sound = NamedButton("btSound");
    ASSERT_NE(sound, nullptr);
    std::vector<GameObject*> others;
    // Only direct children of the menu are gathered, each compared by its own rectangle. A child's
    // contents that stick out beyond it are not measured.
    for (auto& ch : c().pnlMain->children())
        if (ch.get() != sound->gameObject()) others.push_back(ch.get());
    others.push_back(c().lblMagic->gameObject()->parent());
    for (const Screen& s : kScreens) {
        Resize(s.width, s.height);
        const ui::Rect mine = sound->GetComponent<ui::RectTransform>()->ScreenRect();
        for (GameObject* o : others) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + o->name);
            const ui::Rect r = o->GetComponent<ui::RectTransform>()->ScreenRect();
            // Two rectangles are apart if a gap or a shared edge separates them on either axis.
            // One spanning x from 0 to 100 and another from 100 to 180 count as apart, because
            // equality is accepted.
            const bool apart = r.max.x <= mine.min.x || mine.max.x <= r.min.x || r.max.y <= mine.min.y ||
                               mine.max.y <= r.min.y;
            EXPECT_TRUE(apart);
        }
    }
}

// No widget hides another's button: each button, with its screen or panel shown, takes a
// press on its centre.
TEST_F(SceneContent, EveryButtonTakesAPressOnItsCentre) {
    CanvasUI& k = c();
    struct Layer {
        const char* name;
        std::function<void()> show;
        std::vector<ui::Button*> buttons;
    };
    // Returns to the bare menu before each layer, so a panel opened for the previous layer cannot
    // lie over the buttons of the next.
    auto reset = [&] {
        k.pnlMain->SetActive(true);
        k.pnlGame->SetActive(false);
        for (GameObject* p : {k.pnlMessage.get(), k.pnlVideo.get(), k.pnlCup.get(), k.pnlRateUs.get()}) p->SetActive(false);
    };
    std::vector<ui::Button*> battle = {k.btBackHome.get(), k.btClearCombatUnit.get(), k.btVideoPanel.get(),
                                       k.btCup2.get(), k.btMagic.get(), k.btStartBattle.get()};
    // The purchase buttons have to be added before the layer table is built, because the table
    // takes a copy of this vector.
    for (auto& b : k.listButtonS) battle.push_back(b->bt.get());
    // The menu entry has nothing to show because the reset already leaves it up. The four panel
    // entries open over the menu, so their buttons must also win against the menu widgets beneath
    // them.
    const Layer layers[] = {
        {"menu", [] {},
         {k.btStart.get(), k.btNext.get(), k.btPrevious.get(), k.btNextType.get(), k.btPreviousType.get(),
          k.btPlusPower.get(), k.btPlusDefense.get(), k.btCup.get(), k.btShare.get(), k.btMoreGames.get(),
          k.btRateUsPanel.get(), NamedButton("btSound")}},
        {"battle",
         [&] {
             ShowBattleScreen();
             // These two buttons are switched on explicitly so that the check does not depend on
             // whether they start out visible.
             k.btMagic->gameObject()->SetActive(true);
             k.btStartBattle->gameObject()->SetActive(true);
         },
         battle},
        {"message", [&] { k.pnlMessage->SetActive(true); }, {k.btMessageYes.get(), k.btMessageNo.get()}},
        {"video", [&] { k.pnlVideo->SetActive(true); }, {k.btVideo.get(), k.btVideoOK.get(), k.btVideoClose.get()}},
        {"cups", [&] { k.pnlCup->SetActive(true); }, {k.btSave.get()}},
        {"rate", [&] { k.pnlRateUs->SetActive(true); }, {k.btRateUs.get(), k.btLaterRate.get()}},
    };
    for (const Screen& s : kScreens) {
        Resize(s.width, s.height);
        for (const Layer& layer : layers) {
            reset();
            layer.show();
            for (ui::Button* b : layer.buttons) {
                ASSERT_NE(b, nullptr);
                SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + layer.name + " " +
                             b->gameObject()->name);
                // Comparing the button found with the one expected catches both kinds of cover:
                // another button gives a different pointer, and a plain graphic outside any button
                // gives null.
                EXPECT_EQ(ButtonAt(b->GetComponent<ui::RectTransform>()->ScreenRect().center()), b);
            }
        }
    }
}

TEST_F(SceneContent, ScreensStartAsTheMenuWithEveryPanelClosed) {
    CanvasUI& k = c();
    EXPECT_TRUE(k.pnlMain->activeInHierarchy());
    EXPECT_TRUE(k.selectUnit->activeInHierarchy());
    EXPECT_TRUE(k.selectCamera->enabled);
    EXPECT_FALSE(k.slowCamera->enabled);
    for (GameObject* g : {k.pnlGame.get(), k.pnlMessage.get(), k.pnlVideo.get(), k.pnlCup.get(), k.pnlRateUs.get(),
                          k.pnlResult.get(), k.pnlLevel.get(), k.pnlLoading.get()}) {
        SCOPED_TRACE(g->name);
        // Tests the panel's own switch. activeInHierarchy would also be false for an open panel
        // under a hidden parent, which would then appear as soon as the parent was shown.
        EXPECT_FALSE(g->activeSelf());
    }
    // Panels that fade carry an opacity group; the battle screen lets presses through itself.
    for (GameObject* g : {k.pnlMain.get(), k.pnlGame.get(), k.pnlMessage.get(), k.pnlVideo.get(), k.pnlRateUs.get(),
                          k.pnlCup.get(), k.pnlLoading.get()})
        EXPECT_NE(g->GetComponent<ui::CanvasGroup>(), nullptr) << g->name;
    EXPECT_NE(k.pnlMessage->GetComponent<GiftPanelCode>(), nullptr);
    EXPECT_NE(k.pnlVideo->GetComponent<GiftPanelCode>(), nullptr);
    EXPECT_NE(k.pnlRateUs->GetComponent<PanelAlphaCode>(), nullptr);
    // The more-games link is the one button the scene itself binds.
    EXPECT_EQ(k.btMoreGames->onClick.Count(), 1u);
    // Looks only at components on the battle screen's own object, not at its children, so its
    // buttons may still take presses while its background lets them through to the controller.
    for (auto& comp : k.pnlGame->components())
        if (auto* gr = dynamic_cast<ui::Graphic*>(comp.get())) {
            EXPECT_FALSE(gr->raycastTarget);
        }
    // The loading cover is drawn over everything else.
    EXPECT_EQ(k.gameObject()->parent()->children().back().get(), k.pnlLoading.get());
}

TEST_F(SceneContent, EnergyBarTemplatesFillAHorizontalBar) {
    for (EnergyBar* bar : {c().energyBar.get(), c().energyBarRed.get()}) {
        ASSERT_NE(bar, nullptr);
        GameObject* g = bar->gameObject();
        SCOPED_TRACE(g->name);
        EXPECT_FALSE(g->activeSelf());
        EXPECT_TRUE(g->IsChildOf(c().pnlGame.get()));
        ASSERT_TRUE(bar->healthBar);
        EXPECT_EQ(bar->healthBar->gameObject(), g);
        ui::Image* fill = bar->healthBar->fill.get();
        ASSERT_NE(fill, nullptr);
        // The fill image may sit on the bar's own object or below it. In either case it belongs to
        // this template, so a copy of the bar can carry its own fill.
        EXPECT_TRUE(fill->gameObject() == g || fill->gameObject()->IsChildOf(g));
        EXPECT_EQ(fill->type, ui::ImageType::Filled);
        EXPECT_EQ(fill->fillMethod, ui::FillMethod::Horizontal);
        // A value of 3 out of a maximum of 12 gives 3 / 12 = 0.25, which must reach the image as
        // its fill amount.
        bar->healthBar->SetValue(3, 12);
        EXPECT_FLOAT_EQ(fill->fillAmount, 0.25f);
        // Bars float over the grid: none of their parts may take a tap.
        std::vector<ui::Graphic*> graphics;
        g->GetComponentsInChildren(graphics, true);
        // Requiring at least two graphics keeps the loop below from passing on an empty list.
        EXPECT_GE(graphics.size(), 2u);
        for (ui::Graphic* gr : graphics) EXPECT_FALSE(gr->raycastTarget);
    }
    const platform::Color mine = c().energyBar->healthBar->fill->color;
    const platform::Color theirs = c().energyBarRed->healthBar->fill->color;
    // Only the dominant channel is compared, so shades can be adjusted freely as long as one bar
    // stays more red than green and the other more green than red.
    EXPECT_GT(theirs.r, theirs.g);
    EXPECT_GT(mine.g, mine.r);
}

TEST_F(SceneContent, CupsPanelHasRowsNameInputAndSave) {
    ASSERT_TRUE(c().pnlCups && c().pnlCup);
    EXPECT_TRUE(c().pnlCups->IsChildOf(c().pnlCup.get()));
    std::vector<PnlCup*> rows;
    // The panel starts closed, so the search has to include inactive objects to find the rows.
    c().pnlCups->GetComponentsInChildren(rows, true);
    ASSERT_GE(rows.size(), 6u);
    for (PnlCup* row : rows) {
        ASSERT_TRUE(row->lbl && row->lblScore);
        // The name and the score need separate labels, since with a shared one the second text
        // written would replace the first.
        EXPECT_NE(row->lbl.get(), row->lblScore.get());
        EXPECT_TRUE(row->lbl->gameObject()->IsChildOf(row->gameObject()));
        EXPECT_TRUE(row->lblScore->gameObject()->IsChildOf(row->gameObject()));
    }
    EXPECT_TRUE(c().inputField->gameObject()->IsChildOf(c().pnlCup.get()));
    EXPECT_TRUE(c().btSave->gameObject()->IsChildOf(c().pnlCup.get()));
    // The save button's label, which the name write turns into "WAIT", "OK" or "ERROR".
    ui::Text* label = c().btSave->gameObject()->GetComponentInChildren<ui::Text>(true);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "SAVE");
}

// Each preview model is its soldier's figure: the same armour per level and weapons, its own
// copies of them, and the idle clip it plays.
TEST_F(SceneContent, PreviewModelsWearTheirSoldiersEquipment) {
    // The table covers three races with four unit types each, twelve models in all. Wizard has no
    // row here, although it is one of the types on the purchase bar.
    CanvasUI& k = c();
    struct Preview {
        SelectWarrior* model;
        ERace race;
        ECombatUnitType type;
    };
    const Preview previews[] = {
        {k.humanSpearSW.get(), ERace::Human, ECombatUnitType::Spear},
        {k.humanArcherSW.get(), ERace::Human, ECombatUnitType::Archer},
        {k.humanSwordSW.get(), ERace::Human, ECombatUnitType::Sword},
        {k.humanCalavarySW.get(), ERace::Human, ECombatUnitType::Cavalry},
        {k.woodElfSpearSW.get(), ERace::WoodElf, ECombatUnitType::Spear},
        {k.woodElfArcherSW.get(), ERace::WoodElf, ECombatUnitType::Archer},
        {k.woodElfSwordSW.get(), ERace::WoodElf, ECombatUnitType::Sword},
        {k.woodElfCalavarySW.get(), ERace::WoodElf, ECombatUnitType::Cavalry},
        {k.barbarianSpearSW.get(), ERace::Barbarian, ECombatUnitType::Spear},
        {k.barbarianArcherSW.get(), ERace::Barbarian, ECombatUnitType::Archer},
        {k.barbarianSwordSW.get(), ERace::Barbarian, ECombatUnitType::Sword},
        {k.barbarianCalavarySW.get(), ERace::Barbarian, ECombatUnitType::Cavalry},
    };
    auto names = [](const std::vector<platform::Ref<GameObject>>& list) {
        std::vector<std::string> out;
        for (auto& r : list) out.push_back(r ? r->name : "<none>");
        return out;
    };
    auto nameOf = [](const platform::Ref<GameObject>& r) { return r ? r->name : std::string("<none>"); };
    for (const Preview& p : previews) {
        ASSERT_NE(p.model, nullptr);
        GameObject* g = p.model->gameObject();
        SCOPED_TRACE(g->name);
        const CombatUnit* soldier = k.GetSelectedWarrior(p.race, p.type);
        ASSERT_NE(soldier, nullptr);
        EXPECT_EQ(g->parent(), k.selectUnit.get());
        auto* anim = g->GetComponent<platform::Animation>();
        ASSERT_NE(anim, nullptr);
        // Play reports whether it could start the clip, so this shows that the name stored in
        // anim1 is one the model's Animation knows.
        EXPECT_TRUE(anim->Play(p.model->anim1));
        EXPECT_EQ(names(p.model->levelDefense0), names(soldier->levelDefense0));
        EXPECT_EQ(names(p.model->levelDefense1), names(soldier->levelDefense1));
        EXPECT_EQ(names(p.model->levelDefense2), names(soldier->levelDefense2));
        // Two empty lists would also compare equal, so this makes sure that there is armour to
        // compare at the highest level.
        EXPECT_FALSE(p.model->levelDefense2.empty());
        EXPECT_EQ(nameOf(p.model->wepon), nameOf(soldier->wepon));
        EXPECT_EQ(nameOf(p.model->backWepon), nameOf(soldier->backWepon));
        // The name comparison passes when both sides lack a weapon, so at least one of the two
        // must be set.
        EXPECT_TRUE(p.model->wepon || p.model->backWepon);
        // Equal names alone would also be met by references to the soldier's own pieces. Requiring
        // each piece to lie under the model shows that it has its own.
        for (auto* list : {&p.model->levelDefense0, &p.model->levelDefense1, &p.model->levelDefense2})
            for (auto& piece : *list) EXPECT_TRUE(piece && piece->IsChildOf(g));
        for (auto* w : {&p.model->wepon, &p.model->backWepon})
            if (*w) {
                EXPECT_TRUE((*w)->IsChildOf(g));
            }
        EXPECT_FLOAT_EQ(p.model->scaleX, 1.0f);
    }
    // The stage is away from the field, and its camera sees a model standing on it.
    Vec3 stage = k.selectUnit->transform().position();
    EXPECT_GT(Distance(stage, gs.gridOrigin), 20.0f);
    for (const Screen& s : kScreens) {
        Resize(s.width, s.height);
        // Three heights above the model's base, near the feet, the middle and the top. Each must
        // project within one pixel of the horizontal centre and between 15% and 85% of the height,
        // which is 108 to 612 on a 720-pixel screen.
        for (float h : {0.3f, 1.2f, 2.4f}) {
            Vec3 p = k.selectCamera->WorldToScreenPoint(k.humanCalavarySW->transform().position() + Vec3{0, h, 0});
            EXPECT_GT(p.z, 0.0f);
            EXPECT_NEAR(p.x, s.width * 0.5f, 1.0f);
            EXPECT_GT(p.y, s.height * 0.15f);
            EXPECT_LT(p.y, s.height * 0.85f);
        }
    }
}

TEST_F(SceneContent, StormHasABoltAndFourThundersAndTheCloudsCanDrift) {
    std::vector<Lightning*> storms;
    engine.scene().FindObjectsOfType(storms, true);
    // Inactive objects are searched too, so a second storm fails the count even when it is
    // switched off.
    ASSERT_EQ(storms.size(), 1u);
    Lightning* l = storms.front();
    EXPECT_TRUE(l->gameObject()->activeInHierarchy());
    ASSERT_TRUE(l->LightningBolt);
    EXPECT_FALSE(l->LightningBolt->activeSelf());
    std::vector<const platform::AudioClip*> clips;
    // The loop runs over pointers to the four references, so an unset one can be tested before its
    // clip is read. Clips are collected in order A to D.
    for (auto* r : {&l->ThunderAudioA, &l->ThunderAudioB, &l->ThunderAudioC, &l->ThunderAudioD}) {
        ASSERT_TRUE(*r);
        ASSERT_NE((*r)->clip, nullptr);
        EXPECT_FALSE((*r)->clip->samples.empty());
        clips.push_back((*r)->clip.get());
    }
    // Only A and D are required to differ, so the others may share a clip.
    EXPECT_NE(clips[0], clips[3]);

    std::vector<ScrollUV_Clouds*> clouds;
    engine.scene().FindObjectsOfType(clouds, true);
    ASSERT_EQ(clouds.size(), 1u);
    auto* layer = clouds.front()->GetComponent<platform::Shape>();
    ASSERT_NE(layer, nullptr);
    // The layer needs a texture name, since shifting texture coordinates has no visible effect on
    // a plain colour.
    EXPECT_FALSE(layer->texture.empty());
    // High above the battle camera, out of the taps' way.
    EXPECT_GT(clouds.front()->transform().position().y, c().mainCamera->transform().position().y);
    EXPECT_EQ(clouds.front()->GetComponent<platform::Collider>(), nullptr);
}

}  // namespace
