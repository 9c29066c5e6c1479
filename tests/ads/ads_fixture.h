// The whole scene with its ad controller and simulated networks: a fresh launch whose
// networks behave as a case asks, a record of the controller's two events, the log, and
// presses that go through the real pointer path.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../battle/battle_fixture.h"
#include "ads/ads_script.h"
#include "platform/services/ad_simulation.h"
#include "platform/core/log.h"

class AdsFixture : public BattleFixture {
protected:
    AdsFixture() { LaunchWithAds({}); }

    // A first launch on an emptied data folder. The networks take `settings` and the controller
    // `placementId` (when given) before the first frame, so that start-up already follows them.
    void LaunchWithAds(const platform::AdSimulationSettings& settings, std::optional<std::string> placementId = {}) {
        session.reset();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        session = std::make_unique<Session>(dataDir.string(), 99);
        platform::ConfigureAdSimulation(engine().scene(), settings);
        primary().loadSeconds = kLoadSeconds;
        primary().videoSeconds = kVideoSeconds;
        second().videoSeconds = kVideoSeconds;
        if (placementId) ads().placementId = *placementId;
        events.clear();
        ads().OnRewardedVideo.Add([this](platform::Object* sender) { Record("reward", sender); });
        ads().OnRewardedVideoOther.Add([this](platform::Object* sender) { Record("other", sender); });
        Frames(1);
    }

    AdsScript& ads() { return *canvas().adsScript; }
    platform::SimulatedPrimaryNetwork& primary() { return *Find<platform::SimulatedPrimaryNetwork>(); }
    platform::SimulatedVideoNetwork& second() { return *Find<platform::SimulatedVideoNetwork>(); }

    // Waits for the first video's load to come back.
    void WaitForLoad() { Seconds(kLoadSeconds + 0.05); }
    // Plays on until a video shown now has run to its end.
    void WatchToTheEnd() { Seconds(kVideoSeconds + 0.1); }

    // Presses the named button where a player would: in its middle, if nothing covers it.
    void Press(const std::string& name) {
        platform::GameObject* go = FindNamed(name);
        ASSERT_TRUE(go) << name;
        auto* rt = go->GetComponent<platform::ui::RectTransform>();
        ASSERT_TRUE(rt) << name;
        const platform::Vec2 at = rt->ScreenRect().center();
        platform::ui::EventSystem* events = Find<platform::ui::EventSystem>();
        platform::ui::Graphic* top = events->HitTest(at);
        ASSERT_TRUE(top && top->gameObject()->IsChildOf(go))
            << name << " is covered by " << (top ? top->gameObject()->name : "nothing");
        engine().input().QueuePointer({platform::PointerPhase::Down, at});
        engine().input().QueuePointer({platform::PointerPhase::Up, at});
        Frames(1);
    }

    // The first active object of that name, roots last made first (the ad overlay is one).
    platform::GameObject* FindNamed(const std::string& name) {
        const auto& roots = engine().scene().roots();
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
            std::vector<platform::GameObject*> stack{it->get()};
            while (!stack.empty()) {
                platform::GameObject* g = stack.back();
                stack.pop_back();
                if (!g->activeInHierarchy()) continue;
                if (g->name == name) return g;
                for (auto& c : g->children()) stack.push_back(c.get());
            }
        }
        return nullptr;
    }

    // A running battle: a Human soldier on the player's half, one opponent far across.
    void StartBattle() {
        canvas().InitilazieBattle(ERace::Human);
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false));
        ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Spear, false));
        canvas().OnClickStartBattle();
        Frames(1);
    }

    int Lines(const std::string& text) const {
        return static_cast<int>(std::count_if(log.Lines().begin(), log.Lines().end(),
                                              [&](const platform::LogCapture::Line& l) { return l.text == text; }));
    }

    struct Raised {
        std::string event;
        platform::Object* sender;
        int loadsRequested;  // loads asked of the primary network when it was raised
    };
    std::vector<std::string> Events() const {
        std::vector<std::string> names;
        for (const Raised& r : events) names.push_back(r.event);
        return names;
    }

    static constexpr float kLoadSeconds = 0.5f;
    static constexpr float kVideoSeconds = 2.0f;

    platform::LogCapture log;
    std::vector<Raised> events;

private:
    template <class T>
    T* Find() {
        std::vector<T*> found;
        engine().scene().FindObjectsOfType(found, true);
        return found.empty() ? nullptr : found.front();
    }
    void Record(const char* event, platform::Object* sender) {
        events.push_back({event, sender, primary().LoadsRequested()});
    }
};
