// The screens of the game as widget trees. Texts that the game writes (numbers, results,
// levels, questions) are left empty here; only fixed captions are set.
#include "content/interface.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "ads/ads_script.h"
#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "combat/energy_bar.h"
#include "combat/upgrade_levels.h"
#include "content/unit_table.h"
#include "content/sound_toggle.h"
#include "content/text_plate.h"
#include "content/unusable_look.h"
#include "effects/panel_fade.h"
#include "leaderboard/pnl_cup.h"
#include "menus/bt_update.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

using platform::Color;
using platform::GameObject;
using platform::Ref;
using platform::Vec2;
using namespace platform::ui;

namespace {

// Anchor points of a parent rectangle.
constexpr Vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1};
constexpr Vec2 kLeft{0, 0.5f}, kCentre{0.5f, 0.5f}, kRight{1, 0.5f};
constexpr Vec2 kBottomLeft{0, 0}, kBottom{0.5f, 0}, kBottomRight{1, 0};

namespace palette {
constexpr Color kClear{0, 0, 0, 0};
constexpr Color kDim{0, 0, 0, 0.6f};
constexpr Color kWindow{0.13f, 0.15f, 0.22f, 0.96f};
// Every text reads at 4.5:1 or better on what lies under it, whatever the 3D scene behind the
// translucent boxes shows: button faces are dark enough for white captions and gold prices.
constexpr Color kBox{0.08f, 0.09f, 0.14f, 0.85f};
constexpr Color kBar{0.06f, 0.07f, 0.1f, 0.85f};
constexpr Color kButton{0.15f, 0.27f, 0.58f, 1};
constexpr Color kGo{0.1f, 0.4f, 0.17f, 1};
constexpr Color kWarn{0.66f, 0.2f, 0.13f, 1};
constexpr Color kGoldish{0.95f, 0.72f, 0.2f, 1};  // gold texts
constexpr Color kPaleGold{1, 0.88f, 0.55f, 1};  // gold texts on blue faces
constexpr Color kAmber{0.5f, 0.32f, 0.03f, 1};     // gold button faces
constexpr Color kMagic{0.42f, 0.22f, 0.68f, 1};
constexpr Color kText{1, 1, 1, 1};
constexpr Color kSoft{0.8f, 0.84f, 0.92f, 1};
constexpr Color kBonus{0.5f, 1, 0.55f, 1};
constexpr Color kGaugeBack{0.2f, 0.2f, 0.25f, 1};
constexpr Color kGauge{1, 0.8f, 0.25f, 1};
}  // namespace palette

// Small builders. Every widget is an object with a RectTransform; a box placed at a corner
// anchor takes that corner as its pivot, so positions read as margins from that corner.
class Builder {
public:
    explicit Builder(platform::Scene& s) : scene_(s) {}

    GameObject* Node(GameObject* parent, const std::string& name) {
        GameObject* g = scene_.CreateGameObject(name, parent);
        g->AddComponent<RectTransform>();
        return g;
    }
    GameObject* Box(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
        GameObject* g = Node(parent, name);
        g->GetComponent<RectTransform>()->Place(anchor, pos, size, anchor);
        return g;
    }
    // Where a box goes on a portrait screen: the same rule as Box, the corner anchor its pivot.
    static void Portrait(GameObject* g, Vec2 anchor, Vec2 pos, Vec2 size) {
        g->GetComponent<RectTransform>()->PlacePortrait(anchor, pos, size, anchor);
    }
    static void Portrait(platform::Component* c, Vec2 anchor, Vec2 pos, Vec2 size) {
        Portrait(c->gameObject(), anchor, pos, size);
    }
    GameObject* Full(GameObject* parent, const std::string& name) {
        GameObject* g = Node(parent, name);
        g->GetComponent<RectTransform>()->Stretch();
        return g;
    }

    Image* AddImage(GameObject* g, Color c, const std::string& sprite = {}, bool raycast = true) {
        auto* img = g->AddComponent<Image>();
        img->color = c;
        img->sprite = sprite;
        img->raycastTarget = raycast;
        img->cornerRadius = 10;
        return img;
    }
    Text* AddText(GameObject* g, const std::string& text, float fontSize, Color c = palette::kText,
                  TextAnchor align = TextAnchor::Center, bool bold = false) {
        auto* t = g->AddComponent<Text>();
        t->text = text;
        t->fontSize = fontSize;
        t->color = c;
        t->alignment = align;
        t->bold = bold;
        return t;
    }

    // A picture that does not take the pointer.
    Image* Picture(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                   const std::string& sprite, Color c = palette::kText) {
        return AddImage(Box(parent, name, anchor, pos, size), c, sprite, false);
    }
    Text* Label(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                const std::string& text, float fontSize, TextAnchor align = TextAnchor::Center, bool bold = false,
                Color c = palette::kText) {
        return AddText(Box(parent, name, anchor, pos, size), text, fontSize, c, align, bold);
    }

    // A button: background image, the Button, and its caption as the first text below it.
    Button* MakeButton(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                       const std::string& caption, Color c = palette::kButton, float fontSize = 30,
                       const std::string& sprite = "button") {
        GameObject* g = Box(parent, name, anchor, pos, size);
        AddImage(g, c, sprite);
        auto* b = g->AddComponent<Button>();
        GameObject* label = Full(g, "label");
        AddText(label, caption, fontSize, palette::kText, TextAnchor::Center, true);
        return b;
    }

    // A button with its icon. Every icon sits the same way: on a square button over its caption,
    // on a wide one at the left of it; a caption of `lines` lines leaves the icon less room.
    Button* IconButton(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                       const std::string& caption, const std::string& icon, Color c = palette::kButton,
                       float fontSize = 20, int lines = 1) {
        Button* b = MakeButton(parent, name, anchor, pos, size, caption, c, fontSize);
        GameObject* g = b->gameObject();
        auto* label = g->FindChild("label")->GetComponent<RectTransform>();
        if (size.x >= 1.6f * size.y) {
            const float side = std::round(size.y * 0.5f), margin = std::round(size.y * 0.22f);
            Picture(g, "icon", kLeft, {margin, 2}, {side, side}, icon);
            label->Stretch({0, 0}, {1, 1}, {margin + side, 0}, {margin * 0.5f, 0});
            return b;
        }
        const float captionHeight = lines * (fontSize + 4) + 2;
        label->Place(kBottom, {0, 5}, {size.x, captionHeight}, kBottom);
        const float side = std::min({size.x - 16, size.y - captionHeight - 5 - 10, 60.0f});
        Picture(g, "icon", kTop, {0, -7}, {side, side}, icon);
        return b;
    }

    // A screen or modal layer: full screen, an opacity group for fades, and a background that
    // either blocks the pointer or lets it through to what lies below.
    GameObject* Layer(GameObject* parent, const std::string& name, Color background, bool blocks) {
        GameObject* g = Full(parent, name);
        AddImage(g, background, {}, blocks)->cornerRadius = 0;
        g->AddComponent<CanvasGroup>();
        return g;
    }
    // A centred window of a modal layer.
    GameObject* Window(GameObject* layer, Vec2 size) {
        GameObject* w = Box(layer, "window", kCentre, {0, 0}, size);
        AddImage(w, palette::kWindow, "window");
        return w;
    }

    platform::Scene& scene() { return scene_; }

private:
    platform::Scene& scene_;
};

// A diamond, coin or magic counter: icon and a number the game writes.
Text* Counter(Builder& b, GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos,
              const std::string& icon, const std::string& labelName, GameObject** iconOut = nullptr) {
    GameObject* box = b.Box(parent, name, anchor, pos, {210, 70});
    b.AddImage(box, palette::kBox, "box");
    Image* pic = b.Picture(box, "icon", kLeft, {10, 0}, {50, 50}, icon);
    if (iconOut) *iconOut = pic->gameObject();
    return b.Label(box, labelName, kLeft, {70, 0}, {130, 56}, "", 34, TextAnchor::Left, true);
}

// Greys `button` while `refused` says its action would be refused now.
void ShowRefused(Button* button, std::function<bool()> refused) {
    button->gameObject()->AddComponent<UnusableLook>()->refused = std::move(refused);
}

// The diamonds the next step of an upgrade row costs, as its plus button shows it; 0 where it
// shows none (the top level, whose button is not usable anyway).
int ShownUpgradePrice(const Ref<Text>& price) {
    if (!price) return 0;
    for (const upgrades::Level& level : upgrades::kLevels)
        if (price->text == level.priceText) return level.nextPrice;
    return 0;
}

// ---- Main menu ----------------------------------------------------------------------------

BTUpdate* UpgradeRow(Builder& b, CanvasUI& c, GameObject* menu, const std::string& name, Vec2 anchor, const std::string& caption,
                     const std::string& icon, const std::string& plusName, const std::string& priceName,
                     Ref<Button>& plus, Ref<Text>& price) {
    GameObject* row = b.Box(menu, name, anchor, {anchor.x == 0 ? 20.0f : -20.0f, 20}, {380, 110});
    b.AddImage(row, palette::kBox, "box");
    auto* up = row->AddComponent<BTUpdate>();
    b.Picture(row, "icon", kLeft, {12, 0}, {56, 56}, icon);
    b.Label(row, "caption", kTopLeft, {80, -8}, {180, 28}, caption, 22, TextAnchor::Left, false, palette::kSoft);
    up->lblVal1 = b.Label(row, "lblVal1", kTopLeft, {80, -38}, {100, 36}, "", 30, TextAnchor::Left, true);
    up->lblVal2 = b.Label(row, "lblVal2", kTopLeft, {185, -38}, {85, 36}, "", 26, TextAnchor::Left, true,
                          palette::kBonus);
    GameObject* gauge = b.Box(row, "gauge", kBottomLeft, {80, 16}, {185, 18});
    b.AddImage(gauge, palette::kGaugeBack, {}, false);
    GameObject* fillGo = b.Full(gauge, "imgLevel");
    Image* fill = b.AddImage(fillGo, palette::kGauge, {}, false);
    fill->type = ImageType::Filled;
    fill->fillMethod = FillMethod::Horizontal;
    fill->fillAmount = 0;
    up->imgLevel = fill;

    // The plus button carries the price of the next step under its "+".
    Button* p = b.MakeButton(row, plusName, kRight, {-7, 0}, {96, 96}, "", palette::kGo);
    GameObject* label = p->gameObject()->FindChild("label");
    auto* lrt = label->GetComponent<RectTransform>();
    lrt->Place(kTop, {0, -2}, {96, 52}, kTop);
    label->GetComponent<Text>()->text = "+";
    label->GetComponent<Text>()->fontSize = 44;
    b.Picture(p->gameObject(), "iconDiamond", kBottomLeft, {10, 10}, {24, 24}, "diamond");
    price = b.Label(p->gameObject(), priceName, kBottomLeft, {36, 6}, {54, 32}, "", 22, TextAnchor::Left, true);
    plus = p;
    // Too few diamonds for the step: the press still flashes the red diamond, as it always has.
    Ref<Text> shownPrice = price;
    ShowRefused(p, [&c, shownPrice] { return c.gameDataRecord().diamondCount < ShownUpgradePrice(shownPrice); });
    return up;
}

void BuildMainMenu(Builder& b, GameObject* canvas, CanvasUI& c) {
    // The preview stage shows through the middle: the layer is clear but takes the pointer.
    GameObject* menu = b.Layer(canvas, "pnlMain", palette::kClear, true);
    c.pnlMain = menu;

    GameObject* diamondIcon = nullptr;
    c.lblDiamond = Counter(b, menu, "diamondBox", kTopLeft, {20, -20}, "diamond", "lblDiamond", &diamondIcon);
    // The red diamond lies over the plain one and is clear until an upgrade is too dear.
    Image* red = b.Picture(diamondIcon->parent(), "imgRedDiamond", kLeft, {10, 0}, {50, 50}, "diamondRed",
                           Color{1, 0, 0, 0});
    c.imgRedDiamond = red;

    // Leaderboard, sharing, rating and more games along the top.
    c.btCup = b.IconButton(menu, "btCup", kTopLeft, {245, -15}, {80, 80}, "TOP", "cup", palette::kAmber, 18);
    c.btShare = b.IconButton(menu, "btShare", kTopLeft, {335, -15}, {80, 80}, "SHARE", "share", palette::kButton, 18);
    c.btRateUsPanel = b.IconButton(menu, "btRateUsPanel", kTopLeft, {425, -15}, {80, 80}, "RATE", "star",
                                   palette::kButton, 18);
    c.btMoreGames = b.IconButton(menu, "btMoreGames", kTopLeft, {515, -15}, {80, 80}, "MORE", "more", palette::kButton, 18);
    // Bound here rather than at start-up: the store link is the scene's choice of button.
    c.btMoreGames->onClick.Add([&c] { c.MoreGames(); });
    // The store badge; the start-up puts the picture of the build's store into it.
    c.imgStore = b.Picture(menu, "imgStore", kTopLeft, {610, -23}, {224, 64}, c.spriteGoogle);
    // A tap on the badge leads to the store page (or a web page's install prompt).
    c.imgStore->raycastTarget = true;
    c.imgStore->gameObject()->AddComponent<Button>()->onClick.Add([&c] { c.OnClickStoreBadge(); });
    // The sound switch, left of the magic counter; its caption follows the setting.
    Button* sound = b.IconButton(menu, "btSound", kTopRight, {-240, -15}, {80, 80},
                                 SoundToggleCaption(!b.scene().HasEngine() || b.scene().engine().SoundOn()), "sound",
                                 palette::kButton, 14, 2);
    auto* toggle = sound->gameObject()->AddComponent<SoundToggle>();
    toggle->label = sound->gameObject()->FindChild("label")->GetComponent<Text>();
    sound->onClick.Add([toggle] { toggle->Toggle(); });
    // The vibration switch beside it.
    Button* buzz = b.IconButton(menu, "btVibration", kTopRight, {-330, -15}, {80, 80},
                                VibrationToggleCaption(!b.scene().HasEngine() || b.scene().engine().VibrationOn()),
                                "vibrate", palette::kButton, 14, 2);
    auto* buzzToggle = buzz->gameObject()->AddComponent<SoundToggle>();
    buzzToggle->vibration = true;
    buzzToggle->label = buzz->gameObject()->FindChild("label")->GetComponent<Text>();
    buzz->onClick.Add([buzzToggle] { buzzToggle->Toggle(); });

    // Race arrows at the sides of the preview, unit-type arrows under them.
    c.btPrevious = b.IconButton(menu, "btPrevious", kLeft, {20, 70}, {100, 110}, "RACE", "prev");
    c.btNext = b.IconButton(menu, "btNext", kRight, {-20, 70}, {100, 110}, "RACE", "next");
    c.btPreviousType = b.IconButton(menu, "btPreviousType", kLeft, {20, -65}, {100, 90}, "UNIT", "prev", palette::kAmber);
    c.btNextType = b.IconButton(menu, "btNextType", kRight, {-20, -65}, {100, 90}, "UNIT", "next", palette::kAmber);

    // Under the preview: its energy, then the two upgrade rows either side of the start button.
    c.lblEnergy = b.Label(menu, "lblEnergy", kBottom, {0, 140}, {320, 44}, "", 30, TextAnchor::Center, true);
    b.AddImage(c.lblEnergy->gameObject(), palette::kBox, "box", false);  // readable over the stage
    // Race and unit type of the model on the stage, written by the stage's caption behaviour.
    Text* stage = b.Label(menu, "lblStage", kBottom, {0, 192}, {420, 48}, "", 30, TextAnchor::Center, true,
                          palette::kGoldish);
    b.AddImage(stage->gameObject(), palette::kBox, "box", false);
    c.btPower = UpgradeRow(b, c, menu, "btPower", kBottomLeft, "POWER", "power", "btPlusPower", "lblDiamondPower",
                           c.btPlusPower, c.lblDiamondPower);
    c.btDefense = UpgradeRow(b, c, menu, "btDefense", kBottomRight, "DEFENSE", "defense", "btPlusDefense",
                             "lblDiamondDefense", c.btPlusDefense, c.lblDiamondDefense);
    c.btStart = b.IconButton(menu, "btStart", kBottom, {0, 20}, {280, 100}, "START", "start", palette::kGo, 44);

    // Portrait: the top row in two (counters and the sound switch, then the four round buttons
    // and the badge), the upgrade rows stacked over the start button.
    Builder::Portrait(c.btCup.get(), kTopLeft, {20, -110}, {80, 80});
    Builder::Portrait(c.btShare.get(), kTopLeft, {110, -110}, {80, 80});
    Builder::Portrait(c.btRateUsPanel.get(), kTopLeft, {200, -110}, {80, 80});
    Builder::Portrait(c.btMoreGames.get(), kTopLeft, {290, -110}, {80, 80});
    Builder::Portrait(c.imgStore.get(), kTopLeft, {390, -118}, {224, 64});
    Builder::Portrait(sound, kTop, {-45, -15}, {80, 80});
    Builder::Portrait(buzz, kTop, {45, -15}, {80, 80});
    Builder::Portrait(c.btPower.get(), kBottom, {0, 135}, {380, 110});
    Builder::Portrait(c.btDefense.get(), kBottom, {0, 255}, {380, 110});
    Builder::Portrait(c.lblEnergy.get(), kBottom, {0, 378}, {320, 44});
    Builder::Portrait(stage, kBottom, {0, 430}, {420, 48});
}

// ---- Battle screen ------------------------------------------------------------------------

struct UnitButton {
    const char* name;
    const char* caption;
    const char* icon;
    ECombatUnitType type;
};

// The purchase bar's buttons, Spear first: the set-up selects the first one.
constexpr UnitButton kUnitButtons[] = {
    {"btSpear", "SPEAR", "unitSpear", ECombatUnitType::Spear},
    {"btSword", "SWORD", "unitSword", ECombatUnitType::Sword},
    {"btArcher", "ARCHER", "unitArcher", ECombatUnitType::Archer},
    {"btCavalry", "CAVALRY", "unitCavalry", ECombatUnitType::Cavalry},
    {"btWizard", "WIZARD", "unitWizard", ECombatUnitType::Wizard},
};

int CheapestPrice() { return *std::min_element(std::begin(kUnitPrices), std::end(kUnitPrices)); }

// Seconds after a strike before the next may be struck.
constexpr double kMagicCoolDownSeconds = 5.0;

// Portrait screens are narrower: the bar's buttons are too.
constexpr float kPortraitUnitWidth = 132, kPortraitUnitStep = 138;

ButtonS* PurchaseButton(Builder& b, CanvasUI& c, GameObject* bar, const UnitButton& u, float x, float portraitX) {
    GameObject* g = b.Box(bar, u.name, kLeft, {x, 0}, {140, 110});
    Builder::Portrait(g, kLeft, {portraitX, 0}, {kPortraitUnitWidth, 110});
    b.AddImage(g, palette::kButton, "button");
    auto* bt = g->AddComponent<Button>();
    auto* bs = g->AddComponent<ButtonS>();
    bs->bt = bt;
    bs->combatUnitType = u.type;
    bs->prize = UnitPrice(u.type);
    // The selection marker: a faint glow over the face inside a bright frame around it.
    GameObject* select = b.Full(g, "imgSelect");
    select->GetComponent<RectTransform>()->Stretch({0, 0}, {1, 1}, {-6, -6}, {-6, -6});
    bs->imgSelect = b.AddImage(select, Color{1, 0.9f, 0.4f, 0.12f}, {}, false);  // faint: the price stays readable on it
    const Color frame = palette::kGoldish;
    for (auto [side, anchor] : {std::pair{"frameTop", kTop}, std::pair{"frameBottom", kBottom}}) {
        GameObject* edge = b.Box(select, side, anchor, {0, 0}, {152, 6});
        Builder::Portrait(edge, anchor, {0, 0}, {kPortraitUnitWidth + 12, 6});
        b.AddImage(edge, frame, {}, false)->cornerRadius = 0;
    }
    b.AddImage(b.Box(select, "frameLeft", kLeft, {0, 0}, {6, 122}), frame, {}, false)->cornerRadius = 0;
    b.AddImage(b.Box(select, "frameRight", kRight, {0, 0}, {6, 122}), frame, {}, false)->cornerRadius = 0;
    select->SetActive(u.type == ECombatUnitType::Spear);
    bs->imgIcon = b.Picture(g, "imgIcon", kTop, {0, -6}, {60, 50}, u.icon);
    Text* caption = b.Label(g, "label", kBottom, {0, 28}, {136, 24}, u.caption, 20, TextAnchor::Center, true);
    Builder::Portrait(caption, kBottom, {0, 28}, {kPortraitUnitWidth - 4, 24});
    b.Picture(g, "iconGold", kBottomLeft, {28, 4}, {22, 22}, "coin");
    bs->lblPrize = b.Label(g, "lblPrize", kBottomLeft, {54, 2}, {70, 26}, "", 22, TextAnchor::Left, true,
                           palette::kPaleGold);
    // Below the cheapest price no soldier can be placed: the bar looks spent, though a press
    // still picks the type.
    ShowRefused(bt, [&c] { return !c.IsBattleStarted() && c.Gold() < CheapestPrice(); });
    return bs;
}

EnergyBar* MakeEnergyBar(Builder& b, GameObject* parent, const std::string& name, Color fillColor) {
    GameObject* g = b.Box(parent, name, kCentre, {0, 0}, {60, 8});
    // Bars float over the field: they never take the pointer away from the grid.
    b.AddImage(g, Color{0.05f, 0.05f, 0.05f, 0.85f}, {}, false)->cornerRadius = 2;
    GameObject* fillGo = b.Full(g, "fill");
    fillGo->GetComponent<RectTransform>()->Stretch({0, 0}, {1, 1}, {1, 1}, {1, 1});
    Image* fill = b.AddImage(fillGo, fillColor, {}, false);
    fill->cornerRadius = 2;
    fill->type = ImageType::Filled;
    fill->fillMethod = FillMethod::Horizontal;
    auto* hb = g->AddComponent<HealthBar>();
    hb->fill = fill;
    auto* eb = g->AddComponent<EnergyBar>();
    eb->healthBar = hb;
    g->SetActive(false);
    return eb;
}

void BuildBattleScreen(Builder& b, GameObject* canvas, CanvasUI& c) {
    // No pointer-taking background: a press between the widgets must reach the controller.
    GameObject* game = b.Layer(canvas, "pnlGame", palette::kClear, false);
    c.pnlGame = game;

    // Top row: home, the gold box (swapped for the battle button once buying is over), cups.
    c.btBackHome = b.IconButton(game, "btBackHome", kTopLeft, {20, -20}, {90, 90}, "HOME", "home", palette::kWarn);
    GameObject* goldBox = b.Box(game, "pnlGold", kTop, {0, -20}, {240, 70});
    b.AddImage(goldBox, palette::kBox, "box");
    b.Picture(goldBox, "iconGold", kLeft, {12, 0}, {48, 48}, "coin");
    c.lblGold = b.Label(goldBox, "lblGold", kLeft, {70, 0}, {160, 56}, "", 36, TextAnchor::Left, true, palette::kGoldish);
    c.pnlGold = goldBox;
    c.btStartBattle = b.IconButton(game, "btStartBattle", kTop, {0, -20}, {300, 100}, "BATTLE!", "battle", palette::kWarn, 44);
    c.btStartBattle->gameObject()->SetActive(false);
    c.btCup2 = b.IconButton(game, "btCup2", kTopRight, {-240, -20}, {90, 90}, "TOP", "cup", palette::kAmber);
    // The strike button hangs under the magic counter; it is shown once the fight starts.
    c.btMagic = b.IconButton(game, "btMagic", kTopRight, {-20, -100}, {130, 110}, "MAGIC", "magic", palette::kMagic, 22);
    c.btMagic->gameObject()->SetActive(false);
    // No charge left, the last strike's cool-down still running (told by a charge gone; the
    // strike itself keeps its own time), or the fight decided, with no enemy left to strike.
    // While it cools down a shade over the icon wipes away as the wait runs out.
    GameObject* magicIcon = c.btMagic->gameObject()->FindChild("icon");
    const auto* iconRect = magicIcon->GetComponent<RectTransform>();
    const Vec2 iconAt = iconRect->anchoredPosition, iconSize = iconRect->sizeDelta;
    Image* wipe = b.Picture(c.btMagic->gameObject(), "imgCoolDown", kTop, {iconAt.x, iconAt.y + 4},
                            {iconSize.x + 8, iconSize.y + 8}, {}, Color{0, 0, 0, 0.4f});
    wipe->type = ImageType::Filled;
    wipe->fillMethod = FillMethod::Radial;
    wipe->fillAmount = 0;
    wipe->gameObject()->SetActive(false);
    struct Cooling {
        int charges = -1;
        double since = -1e9;
    };
    auto cooling = std::make_shared<Cooling>();
    Ref<Image> shade = wipe;
    ShowRefused(c.btMagic.get(), [&c, cooling, shade] {
        const int charges = c.gameDataRecord().magicCount;
        const double now = c.engine().time().unscaledTime();
        if (cooling->charges >= 0 && charges < cooling->charges) cooling->since = now;
        cooling->charges = charges;
        const double waited = now - cooling->since;
        const bool waiting = waited <= kMagicCoolDownSeconds;
        if (shade) {
            if (shade->gameObject()->activeSelf() != waiting) shade->gameObject()->SetActive(waiting);
            shade->fillAmount = waiting ? static_cast<float>(1 - waited / kMagicCoolDownSeconds) : 0.0f;
        }
        return charges <= 0 || waiting || c.GameState() != EGameState::Default;
    });

    // Bottom: clear-all, the purchase bar, the video offer.
    c.btClearCombatUnit =
        b.IconButton(game, "btClearCombatUnit", kBottomLeft, {20, 15}, {130, 120}, "CLEAR", "clear", palette::kWarn, 22);
    c.btVideoPanel =
        b.IconButton(game, "btVideoPanel", kBottomRight, {-20, 15}, {130, 120}, "FREE", "video", palette::kGo, 22);
    GameObject* bar = b.Box(game, "purchaseBar", kBottom, {0, 10}, {770, 130});
    // Portrait: the bar over the two corner buttons, as wide as the screen allows.
    Builder::Portrait(bar, kBottom, {0, 145}, {kPortraitUnitStep * 5 + 8, 130});
    b.AddImage(bar, palette::kBar, "bar");
    c.listButtonS.clear();
    float x = 10, portraitX = 7;
    for (const UnitButton& u : kUnitButtons) {
        c.listButtonS.emplace_back(PurchaseButton(b, c, bar, u, x, portraitX));
        x += 150;
        portraitX += kPortraitUnitStep;
    }
    // Portrait: the cups beside home; the gold box and the battle button over the purchase bar,
    // so that the top row leaves the whole grid in view.
    Builder::Portrait(c.btCup2.get(), kTopLeft, {130, -20}, {90, 90});
    Builder::Portrait(goldBox, kBottom, {0, 285}, {240, 70});
    Builder::Portrait(c.btStartBattle.get(), kBottom, {0, 285}, {300, 100});

    c.energyBar = MakeEnergyBar(b, game, "energyBar", Color{0.25f, 0.85f, 0.3f, 1});
    c.energyBarRed = MakeEnergyBar(b, game, "energyBarRed", Color{0.9f, 0.15f, 0.12f, 1});
}

// ---- Banners, panels and cover -------------------------------------------------------------

void BuildBanners(Builder& b, GameObject* canvas, CanvasUI& c) {
    // The level banner appears while the player buys: it must not swallow taps on the grid.
    // It sits in the top row, between the home button and the battle button (upright: between
    // the cups and the gold), where it covers none of the grid.
    GameObject* level = b.Box(canvas, "pnlLevel", kTop, {-340, -25}, {280, 80});
    Builder::Portrait(level, kTop, {0, -22}, {180, 80});
    b.AddImage(level, palette::kBox, "banner", false);
    level->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    c.lblLevel = b.Label(level, "lblLevel", kCentre, {0, 0}, {230, 72}, "", 40, TextAnchor::Center, true,
                         palette::kGoldish);
    c.pnlLevel = level;
    level->SetActive(false);

    // Low on the screen, above the purchase bar (upright: where the battle button was), so that
    // the survivors stand in view above it.
    GameObject* result = b.Box(canvas, "pnlResult", kCentre, {0, -120}, {500, 180});
    Builder::Portrait(result, kBottom, {0, 300}, {500, 180});
    b.AddImage(result, palette::kWindow, "banner");
    result->AddComponent<CanvasGroup>();
    c.lblResult = b.Label(result, "lblResult", kTop, {0, -10}, {460, 100}, "", 80, TextAnchor::Center, true);
    b.Picture(result, "iconDiamond", kBottom, {-70, 22}, {50, 50}, "diamond");
    c.lblEarnDiamond = b.Label(result, "lblEarnDiamond", kBottom, {40, 18}, {160, 60}, "", 40, TextAnchor::Left, true);
    // "WIN" is blue and "LOST" red: the banner turns light under the one, dark under the other.
    auto* plate = result->AddComponent<TextPlate>();
    plate->text = c.lblResult;
    plate->plate = result->GetComponent<Image>();
    plate->companions.emplace_back(c.lblEarnDiamond);
    c.pnlResult = result;
    // Under the banner: the fight's code as a link to share.
    c.btShareReplay = b.IconButton(result, "btShareReplay", kBottom, {0, -92}, {300, 72}, "SHARE REPLAY", "share",
                                   palette::kButton, 24);
    result->SetActive(false);
}

void BuildVideoOffer(Builder& b, GameObject* canvas, CanvasUI& c) {
    GameObject* layer = b.Layer(canvas, "pnlVideo", palette::kDim, true);
    GameObject* w = b.Window(layer, {620, 380});
    b.Label(w, "title", kTop, {0, -20}, {560, 50}, "FREE SOLDIER", 40, TextAnchor::Center, true, palette::kGoldish);
    b.Label(w, "text", kTop, {0, -80}, {560, 90}, "Watch a short video and a Spear soldier joins your army.", 28);
    c.btVideo = b.IconButton(w, "btVideo", kBottomLeft, {50, 30}, {250, 100}, "WATCH", "play", palette::kGo, 32);
    // No network can even be asked for a video: the press only closes the offer.
    ShowRefused(c.btVideo.get(), [&c] { return c.adsScript && !c.adsScript->CanShowVideo(); });
    c.btVideoOK = b.IconButton(w, "btVideoOK", kBottomRight, {-50, 30}, {250, 100}, "OK", "check", palette::kButton, 36);
    c.btVideoClose = b.MakeButton(w, "btVideoClose", kTopRight, {-10, -10}, {70, 70}, "X", palette::kWarn, 32);
    layer->AddComponent<GiftPanelCode>();  // fades the offer in whenever it is opened
    c.pnlVideo = layer;
    layer->SetActive(false);
}

void BuildCupsPanel(Builder& b, GameObject* canvas, CanvasUI& c) {
    GameObject* layer = b.Layer(canvas, "pnlCup", palette::kDim, true);
    GameObject* w = b.Window(layer, {700, 560});
    w->GetComponent<Image>()->sprite = "board";  // the board's wooden frame
    b.AddImage(b.Box(w, "titleBanner", kTop, {0, -14}, {360, 58}), {0.2f, 0.12f, 0.07f, 1}, "banner", false);
    b.Label(w, "title", kTop, {0, -15}, {500, 50}, "LEADERBOARD", 40, TextAnchor::Center, true, palette::kGoldish);
    Button* back = b.MakeButton(w, "btBack", kTopRight, {-10, -10}, {70, 70}, "X", palette::kWarn, 32);
    back->onClick.Add([&c] { c.OnClickBack(); });  // closes the panel

    GameObject* rows = b.Box(w, "pnlCups", kTop, {0, -80}, {640, 330});
    c.pnlCups = rows;
    for (int i = 0; i < 6; ++i) {
        GameObject* row = b.Box(rows, "cupRow" + std::to_string(i + 1), kTop, {0, -56.0f * static_cast<float>(i)}, {640, 50});
        const Color rowColor = i % 2 ? Color{0.17f, 0.19f, 0.26f, 1} : Color{0.22f, 0.24f, 0.31f, 1};
        Image* rowImage = b.AddImage(row, rowColor, "row", false);
        auto* cup = row->AddComponent<PnlCup>();
        cup->lbl = b.Label(row, "lbl", kLeft, {16, 0}, {460, 44}, "", 28, TextAnchor::Left);
        cup->lblScore = b.Label(row, "lblScore", kRight, {-16, 0}, {150, 44}, "", 28, TextAnchor::Right, true,
                                palette::kGoldish);
        // The player's own row is written in blue: it gets a light plate, the others keep theirs.
        auto* plate = row->AddComponent<TextPlate>();
        plate->text = cup->lbl;
        plate->plate = rowImage;
        plate->dark = rowColor;
        plate->companions.emplace_back(cup->lblScore);
        plate->companionOnDark = palette::kGoldish;
        // The listing shows the rows it fills.
        row->SetActive(false);
    }

    GameObject* input = b.Box(w, "inputField", kBottomLeft, {30, 25}, {430, 80});
    b.AddImage(input, Color{1, 1, 1, 0.95f}, "inputBox");
    auto* field = input->AddComponent<InputField>();
    field->placeholder = "Your name";
    field->characterLimit = 20;
    c.inputField = field;
    c.btSave = b.IconButton(w, "btSave", kBottomRight, {-30, 25}, {190, 80}, "SAVE", "save", palette::kGo, 32);
    // Shown over the last listing read when the board cannot be reached.
    c.lblBoardNotice = b.Label(w, "lblBoardNotice", kBottom, {0, 112}, {640, 34}, "", 24, TextAnchor::Center, true,
                               palette::kGoldish);
    c.lblBoardNotice->gameObject()->SetActive(false);
    c.pnlCup = layer;
    layer->SetActive(false);
}

void BuildRateUs(Builder& b, GameObject* canvas, CanvasUI& c) {
    GameObject* layer = b.Layer(canvas, "pnlRateUs", palette::kDim, true);
    GameObject* w = b.Window(layer, {600, 340});
    b.Label(w, "title", kTop, {0, -20}, {540, 50}, "RATE US", 40, TextAnchor::Center, true, palette::kGoldish);
    b.Label(w, "text", kTop, {0, -80}, {540, 90}, "Enjoying the battles? A good rating helps us a lot!", 28);
    c.btRateUs = b.IconButton(w, "btRateUs", kBottomLeft, {50, 30}, {230, 90}, "RATE NOW", "star", palette::kGo, 28);
    c.btLaterRate = b.IconButton(w, "btLaterRate", kBottomRight, {-50, 30}, {230, 90}, "LATER", "later", palette::kButton, 30);
    layer->AddComponent<PanelAlphaCode>();
    c.pnlRateUs = layer;
    layer->SetActive(false);
}

void BuildMessagePanel(Builder& b, GameObject* canvas, CanvasUI& c) {
    GameObject* layer = b.Layer(canvas, "pnlMessage", palette::kDim, true);
    GameObject* w = b.Window(layer, {600, 320});
    c.lblMessage = b.Label(w, "lblMessage", kTop, {0, -30}, {540, 130}, "", 34, TextAnchor::Center, true);
    c.btMessageYes = b.IconButton(w, "btMessageYes", kBottomLeft, {60, 30}, {210, 90}, "Yes", "check", palette::kWarn, 36);
    c.btMessageNo = b.IconButton(w, "btMessageNo", kBottomRight, {-60, 30}, {210, 90}, "No", "cross", palette::kButton, 36);
    layer->AddComponent<GiftPanelCode>();
    c.pnlMessage = layer;
    layer->SetActive(false);
}

void BuildLoadingCover(Builder& b, GameObject* canvas, CanvasUI& c) {
    GameObject* layer = b.Layer(canvas, "pnlLoading", Color{0.07f, 0.08f, 0.12f, 1}, true);
    b.Label(layer, "title", kCentre, {0, 30}, {700, 90}, "LOADING...", 60, TextAnchor::Center, true);
    Text* tip = b.Label(layer, "tip", kCentre, {0, -50}, {900, 50}, "Tip: archers are strongest behind a wall of spears.",
                        26, TextAnchor::Center, false, palette::kSoft);
    Builder::Portrait(tip, kCentre, {0, -70}, {660, 90});
    c.pnlLoading = layer;
    layer->SetActive(false);
}

}  // namespace

CanvasUI* BuildInterface(platform::Scene& scene) {
    Builder b(scene);
    GameObject* canvas = scene.CreateGameObject("Canvas");
    auto* root = canvas->AddComponent<Canvas>();
    // A phone held upright lays the screens out on a narrower reference (kPortrait...), and
    // nothing the player taps is under 44 points on a side on any screen.
    root->portraitResolution = {kPortraitWidth, kPortraitHeight};
    root->minTouchPoints = kMinTouchPoints;
    canvas->AddComponent<RectTransform>();
    // Routes the pointer before the controller's own update runs.
    scene.CreateGameObject("EventSystem")->AddComponent<EventSystem>();

    // The controller takes every press that no widget above it takes.
    GameObject* controller = b.Full(canvas, "CanvasUI");
    b.AddImage(controller, palette::kClear, {}, true)->cornerRadius = 0;
    auto* c = controller->AddComponent<CanvasUI>();

    // Drawn in this order, later ones on top.
    BuildBattleScreen(b, canvas, *c);
    BuildMainMenu(b, canvas, *c);
    // The magic counter is shared by both screens: top right, over the strike button.
    c->lblMagic = Counter(b, canvas, "magicBox", kTopRight, {-20, -20}, "magic", "lblMagic");
    c->lblMagic->gameObject()->parent()->GetComponent<Image>()->raycastTarget = false;
    c->pnlGame->SetActive(false);
    BuildBanners(b, canvas, *c);
    BuildVideoOffer(b, canvas, *c);
    BuildCupsPanel(b, canvas, *c);
    BuildRateUs(b, canvas, *c);
    BuildMessagePanel(b, canvas, *c);
    BuildLoadingCover(b, canvas, *c);
    return c;
}
