// The two ad networks as the game reaches them: a primary network whose one shared
// rewarded-video object loads a video in advance and reports seven events, and a video-only
// second network that shows a named placement and reports to its listeners. This is the whole
// contract; the simulated networks (platform/services/ad_simulation.h) implement it today, and a real
// network's client would go behind the same classes.
//
// Every event and callback is delivered on the main thread, one at a time, in the order the
// network reports them, and never from inside the call that caused it.
#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/object.h"

namespace platform {

// What the primary network reports once initialised; the game reads nothing of it.
struct AdInitializationStatus {};
// A default ad request: no targeting, keywords or other options.
struct AdRequest {};
// The details of events that carry none.
struct AdEventArgs {};
struct AdFailedToLoadArgs {
    std::string message;
};
// What a watched video pays, as the network describes it (the game does not read it).
struct AdReward {
    std::string type;
    double amount = 0;
};

// One event of the rewarded-video object. Handlers are member functions of an object; two
// handlers are the same when they name the same function of the same object, so that a
// handler can be detached by naming it again.
template <class Args>
class AdEvent {
public:
    using Call = std::function<void(Object* sender, const Args& args)>;

    class Handler {
    public:
        // `Method` of `target` as a handler: void (T::*)(Object* sender, const Args&).
        template <auto Method, class T>
        static Handler Of(T* target) {
            return Handler(target, &tag<Method>, [target](Object* sender, const Args& args) {
                (target->*Method)(sender, args);
            });
        }
        bool SameAs(const Handler& o) const { return target_ == o.target_ && method_ == o.method_; }
        void operator()(Object* sender, const Args& args) const { call_(sender, args); }

    private:
        Handler(const void* target, const void* method, Call call)
            : target_(target), method_(method), call_(std::move(call)) {}
        // One distinct address per handler function stands for it in comparisons.
        template <auto Method>
        static inline char tag = 0;

        const void* target_;
        const void* method_;
        Call call_;
    };

    // Adds the handler; attached twice, it is called twice.
    void Attach(Handler handler) { handlers_.push_back(std::move(handler)); }
    // Removes the most recently attached handler that is the same as `handler`; a handler
    // that is not attached changes nothing.
    void Detach(const Handler& handler) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
            if (it->SameAs(handler)) {
                handlers_.erase(std::next(it).base());
                return;
            }
    }
    // Calls every attached handler in the order attached; handlers may attach and detach
    // while it runs (the change counts from the next raise).
    void Raise(Object* sender, const Args& args) const {
        const auto copy = handlers_;
        for (const Handler& h : copy) h(sender, args);
    }
    size_t Count() const { return handlers_.size(); }

private:
    std::vector<Handler> handlers_;
};

// The primary network's one shared rewarded-video object.
class RewardedVideoAd : public Object {
public:
    ~RewardedVideoAd() override = default;

    AdEvent<AdEventArgs> loaded;
    AdEvent<AdFailedToLoadArgs> failedToLoad;
    AdEvent<AdEventArgs> opening;
    AdEvent<AdEventArgs> started;
    AdEvent<AdReward> rewarded;
    AdEvent<AdEventArgs> closed;
    AdEvent<AdEventArgs> leftApplication;

    // Starts loading a video for the ad unit; returns at once and later reports either
    // loaded or failedToLoad.
    virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
    // True only when a loaded video can be shown now.
    virtual bool IsLoaded() const = 0;
    // Plays the loaded video over the game; it then reports opening, started, rewarded (when
    // the video was watched to its end) and closed. Without a loaded video nothing happens.
    virtual void Show() = 0;
};

class PrimaryAdNetwork {
public:
    virtual ~PrimaryAdNetwork() = default;
    // Starts the network; returns at once, `onComplete` may be called later.
    virtual void Initialize(std::function<void(const AdInitializationStatus&)> onComplete) = 0;
    // The same single shared rewarded-video object every time.
    virtual RewardedVideoAd& RewardedVideo() = 0;
};

enum class AdShowResult { Failed, Skipped, Finished };

// What the second network reports, for every placement.
class VideoAdListener {
public:
    virtual ~VideoAdListener() = default;
    virtual void OnVideoAdsReady(const std::string& placementId) = 0;
    virtual void OnVideoAdsDidError(const std::string& message) = 0;
    virtual void OnVideoAdsDidStart(const std::string& placementId) = 0;
    virtual void OnVideoAdsDidFinish(const std::string& placementId, AdShowResult result) = 0;
};

class VideoAdNetwork {
public:
    virtual ~VideoAdNetwork() = default;
    // Registers a listener; it must outlive the network's use.
    virtual void AddListener(VideoAdListener* listener) = 0;
    // Starts the network under the game's identifier; returns at once.
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    // Shows a video of the placement; returns at once and later reports the outcome through
    // OnVideoAdsDidFinish.
    virtual void Show(const std::string& placementId) = 0;
};

}  // namespace platform
