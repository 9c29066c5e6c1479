// Simulated ad networks for builds without a network's client (desktop, headless, tests).
// A "video" is a full-screen overlay of the UI layer, a root canvas of its own created when it
// starts so that it is drawn over, and takes the pointer before, everything else. It plays a
// few seconds of real time (the global time scale does not stretch it) with a countdown and a
// skip button: skipping pays nothing, watching to the end pays.
//
// Overlay objects, by name: adVideo (the root), adVideoTitle, adVideoCountdown, adVideoClose
// (skip), and on the primary network's video adVideoVisit (reports leaving the application).
//
// What each network does is a setting: it has videos to give (fill), has none (nofill), or
// fails with a message (fail:MESSAGE). Events wait in a queue and are delivered from the
// network's own per-frame update, in order.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/ad_network.h"
#include "platform/scene/component.h"
#include "platform/ui/ui.h"

namespace platform {

enum class AdFill { Fill, NoFill, Fail };

struct AdNetworkBehaviour {
    AdFill fill = AdFill::Fill;
    std::string message;  // the failure's text for Fail
};

struct AdSimulationSettings {
    AdNetworkBehaviour primary;
    AdNetworkBehaviour second;
};

// Parses "primary=fill,second=fail:MESSAGE" (values fill, nofill, fail:MESSAGE; either key may
// be left out and keeps its default, fill). False, with the reason in `error`, on bad text. A
// message cannot hold a comma.
bool ParseAdSimulationSettings(std::string_view text, AdSimulationSettings& out, std::string& error);

// The overlay a simulated video plays on.
class AdVideoScreen {
public:
    // Builds the overlay as the scene's newest root canvas. `onSkip` runs when the skip button
    // is pressed; `onVisit`, if given, adds the advertiser's button.
    void Open(Scene& scene, const std::string& title, float seconds, std::function<void()> onSkip,
              std::function<void()> onVisit = {});
    // Counts down by `seconds` of real time; true once, when the video has just played to the end.
    bool Advance(float seconds);
    // Takes the overlay away (at the end of the frame).
    void Close();
    bool IsOpen() const { return static_cast<bool>(root_); }
    float SecondsLeft() const { return IsOpen() ? secondsLeft_ : 0; }

private:
    void ShowCountdown();

    Ref<GameObject> root_;
    Ref<ui::Text> countdown_;
    Ref<ui::Image> progress_;
    float seconds_ = 0;
    float secondsLeft_ = 0;
    int shownSeconds_ = -1;  // whole seconds the countdown label shows
};

// Events waiting to be delivered, each no earlier than its due time (real seconds since
// start); later events never overtake earlier ones.
class AdEventQueue {
public:
    void Post(double due, std::function<void()> deliver);
    // Delivers, in order, every event that is due by `now`, also those posted meanwhile.
    void DeliverDue(double now);
    bool Empty() const { return events_.empty(); }

private:
    struct Pending {
        double due;
        std::function<void()> deliver;
    };
    std::deque<Pending> events_;
};

class SimulatedPrimaryNetwork final : public Cloneable<SimulatedPrimaryNetwork>, public PrimaryAdNetwork {
public:
    SimulatedPrimaryNetwork();
    // Copies keep the settings; a copy has its own video object and nothing pending.
    SimulatedPrimaryNetwork(const SimulatedPrimaryNetwork& o);
    ~SimulatedPrimaryNetwork() override;

    // Settings of the simulation.
    AdNetworkBehaviour behaviour;
    float loadSeconds = 1.0f;   // from a load request to its outcome
    float videoSeconds = 5.0f;  // length of a video

    void Initialize(std::function<void(const AdInitializationStatus&)> onComplete) override;
    RewardedVideoAd& RewardedVideo() override;

    void Update() override;

    // Read-outs (dump, tests).
    bool Initialized() const { return initialized_; }
    bool Showing() const { return screen_.IsOpen(); }
    float SecondsLeft() const { return screen_.SecondsLeft(); }
    const std::string& LastAdUnitId() const { return lastAdUnitId_; }
    int LoadsRequested() const { return loadsRequested_; }

private:
    class Video;
    friend class Video;
    double Now() const;
    void Load(const std::string& adUnitId);
    void Play();
    void EndVideo(bool watched);

    std::unique_ptr<Video> video_;
    AdEventQueue queue_;
    AdVideoScreen screen_;
    bool initialized_ = false;
    bool loaded_ = false;
    std::string lastAdUnitId_;
    int loadsRequested_ = 0;
};

class SimulatedVideoNetwork final : public Cloneable<SimulatedVideoNetwork>, public VideoAdNetwork {
public:
    SimulatedVideoNetwork() = default;
    // Copies keep the settings but no listeners and nothing pending.
    SimulatedVideoNetwork(const SimulatedVideoNetwork& o)
        : Cloneable(o), behaviour(o.behaviour), videoSeconds(o.videoSeconds), placement(o.placement) {}

    // Settings of the simulation.
    AdNetworkBehaviour behaviour;
    float videoSeconds = 5.0f;
    // The placement configured for the game at the network: reported ready once initialised.
    std::string placement = "rewardedVideo";

    void AddListener(VideoAdListener* listener) override;
    void Initialize(const std::string& gameId, bool testMode) override;
    void Show(const std::string& placementId) override;

    void Update() override;

    // Read-outs (dump, tests).
    bool Initialized() const { return initialized_; }
    const std::string& GameId() const { return gameId_; }
    bool TestMode() const { return testMode_; }
    size_t ListenerCount() const { return listeners_.size(); }
    int ShowsRequested() const { return showsRequested_; }
    bool Showing() const { return screen_.IsOpen(); }
    float SecondsLeft() const { return screen_.SecondsLeft(); }

private:
    double Now() const;
    template <class F>
    void Tell(F&& call);  // posts `call` for every listener, now due
    void EndVideo(AdShowResult result);

    std::vector<VideoAdListener*> listeners_;
    AdEventQueue queue_;
    AdVideoScreen screen_;
    std::string showing_;  // placement on screen
    bool initialized_ = false;
    std::string gameId_;
    bool testMode_ = false;
    int showsRequested_ = 0;
};

// Applies the settings to the scene's simulated networks (before its first frame, so that
// the first load already follows them).
void ConfigureAdSimulation(Scene& scene, const AdSimulationSettings& settings);

struct AdSimulationState {
    std::string showing;  // "primary", "second" or empty
    float secondsLeft = 0;
    bool primaryLoaded = false;
};
AdSimulationState ReadAdSimulation(const Scene& scene);

}  // namespace platform
