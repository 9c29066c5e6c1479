// The soldiers' figures: modelled parts, the objects the game switches and scales, a palette
// per race, and few scene objects (a fight walks every soldier's tree whenever it moves).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "battle/canvas_ui.h"
#include "combat/combat_unit.h"
#include "content/game_scene.h"
#include "platform/scene/engine.h"
#include "platform/media/shape.h"

namespace {

using platform::GameObject;
using platform::PartMesh;
using platform::Shape;

// Builds the game scene for each test, fetches the warrior template of a race and unit type
// through the canvas, and inspects its object tree as built, with no frame run. The first test
// goes through all 15 combinations of these two arrays and checks structure and object count; the
// second compares torso colours between races within one unit type. Parts are found by object
// name, so renaming one in the scene breaks the tests here.
constexpr ERace kRaces[3] = {ERace::Human, ERace::WoodElf, ERace::Barbarian};
constexpr ECombatUnitType kTypes[5] = {ECombatUnitType::Spear, ECombatUnitType::Sword, ECombatUnitType::Archer,
                                       ECombatUnitType::Cavalry, ECombatUnitType::Wizard};

class SoldierFigure : public ::testing::Test {
protected:
    SoldierFigure() : gs(BuildGameScene(engine)) {}
    const CombatUnit& Soldier(ERace r, ECombatUnitType t) {
        const CombatUnit* u = gs.canvasUI->GetSelectedWarrior(r, t);
        EXPECT_NE(u, nullptr);
        return *u;
    }
    // Counts the object itself and all its descendants, with no check of whether they are active:
    // a lone object gives 1, one with two leaf children gives 3.
    static int Objects(const GameObject& g) {
        int n = 1;
        for (const auto& c : g.children()) n += Objects(*c);
        return n;
    }
    // Searches depth first with the parent before its children, and the root itself can match. If
    // a name occurs twice, the first in that order is returned; nullptr means no match.
    static const GameObject* Find(const GameObject& g, const std::string& name) {
        if (g.name == name) return &g;
        for (const auto& c : g.children())
            if (const GameObject* f = Find(*c, name)) return f;
        return nullptr;
    }
    // Must stay declared before gs: members are constructed in declaration order, and gs is built
    // from this engine.
    platform::Engine engine;
    GameScene gs;
};

TEST_F(SoldierFigure, EveryTemplateIsModelledKeepsItsSwitchedPartsAndStaysSmall) {
    for (ERace r : kRaces)
        for (ECombatUnitType t : kTypes) {
            const CombatUnit& u = Soldier(r, t);
            const GameObject& g = *u.gameObject();
            SCOPED_TRACE(g.name);
            // Modelled, not boxes: the torso and the head are the figures' own meshes.
            for (const char* part : {"Torso", "Head", "ArmR", "ArmL"}) {
                const GameObject* p = Find(g, part);
                ASSERT_NE(p, nullptr) << part;
                const Shape* s = p->GetComponent<Shape>();
                ASSERT_NE(s, nullptr) << part;
                EXPECT_EQ(s->primitive, platform::Primitive::Part) << part;
                EXPECT_NE(s->part, PartMesh::None) << part;
            }
            // What the fight and the upgrade levels switch on and off or scale.
            const bool archer = t == ECombatUnitType::Archer;
            // These lines compare two truth values, so they work both ways: an archer must lack
            // this slot and have the bow parts, and the other types must be the reverse.
            EXPECT_EQ(u.wepon.get() == nullptr, archer);
            EXPECT_EQ(u.bow.get() != nullptr, archer);
            EXPECT_EQ(u.bowEnd.get() != nullptr, archer);
            EXPECT_EQ(u.dragger.get() != nullptr, archer);
            EXPECT_EQ(u.backDragger.get() != nullptr, archer);
            EXPECT_EQ(u.backWepon.get() != nullptr, archer || t == ECombatUnitType::Sword);
            EXPECT_EQ(u.circle.get() != nullptr, t == ECombatUnitType::Wizard);
            if (u.bowEnd) EXPECT_TRUE(u.bowEnd->IsChildOf(u.bow.get()));
            if (u.dragger) EXPECT_FALSE(u.dragger->activeSelf());
            for (const auto* list : {&u.levelDefense0, &u.levelDefense1, &u.levelDefense2}) {
                ASSERT_FALSE(list->empty());
                for (const auto& piece : *list) {
                    ASSERT_TRUE(piece);
                    EXPECT_NE(piece->GetComponent<Shape>(), nullptr) << piece->name;
                }
            }
            // Compares the number of pieces, not the pieces: two levels with equally many
            // different pieces would fail here.
            EXPECT_NE(u.levelDefense0.size(), u.levelDefense1.size());
            // The old box figures took 16 to 22 objects, an archer's arrow included; the modelled
            // ones keep their extra detail in shapes.
            EXPECT_LE(Objects(g), archer ? 19 : 18);
        }
}

TEST_F(SoldierFigure, TheRacesWearTheirOwnColoursInEveryUnitType) {
    auto torso = [&](ERace r, ECombatUnitType t) { return Find(*Soldier(r, t).gameObject(), "Torso")->GetComponent<Shape>()->color; };
    for (ECombatUnitType t : kTypes)
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                const platform::Color x = torso(kRaces[a], t), y = torso(kRaces[b], t);
                // Sum of the channel differences, alpha left out. Colours (0.8, 0.2, 0.2) and
                // (0.3, 0.3, 0.2) give 0.5 + 0.1 + 0 = 0.6, which passes.
                const float d = std::fabs(x.r - y.r) + std::fabs(x.g - y.g) + std::fabs(x.b - y.b);
                EXPECT_GT(d, 0.5f) << UnitTypeName(t) << " " << a << "/" << b;
            }
}

}  // namespace
