// AdsScript: the game's ad controller. It shows rewarded videos from two networks, the primary
// one (its video loaded in advance and preferred) and a video-only second one, and reports
// through two events whether the player earned the reward or a video failed, opened, started
// or closed. It reaches the networks only through platform/services/ad_network.h. It also carries the
// build's store variant flag.
#pragma once

#include <string>

#include "ads/ad_ids.h"
#include "ads/store_variant.h"
#include "platform/services/ad_network.h"
#include "platform/scene/component.h"
#include "platform/ui/ui.h"

class AdsScript final : public platform::Cloneable<AdsScript>, public platform::VideoAdListener {
public:
    // Handler of both events: takes the raising controller as sender.
    using OnRewardedVideoEvent = platform::ui::Event<platform::Object*>::Handler;

    // Raised when the player has earned a rewarded video's reward.
    platform::ui::Event<platform::Object*> OnRewardedVideo;
    // Raised when a primary network video failed to load, opened, started or closed.
    platform::ui::Event<platform::Object*> OnRewardedVideoOther;
    // Raised when a second network video ended without paying (skipped, failed, or of another
    // placement), for which neither event above comes.
    platform::ui::Event<platform::Object*> OnSecondVideoUnpaid;

    // The second network's game identifier; empty: the second network is not used at all.
    std::string placementId = ads::kVideoGameId;
    // The store variant of the build; never changed at run time.
    static constexpr bool isAmazon = kIsAmazon;

    // Scene-set: the two networks (they live as long as the scene).
    platform::PrimaryAdNetwork* primaryNetwork = nullptr;
    platform::VideoAdNetwork* secondNetwork = nullptr;

    // Initialises the networks and requests the first video.
    void Start() override;
    // Shows a rewarded video from the first network that can give one; raises nothing when
    // neither can.
    void ShowVideo();
    // Re-attaches the seven handlers to the primary network's video object (each stays attached
    // once) and loads a video.
    void RequestRewardedVideo();
    // Whether ShowVideo would ask a network for a video now: a loaded primary video, or a second
    // network in use (which is asked without knowing whether it has one).
    bool CanShowVideo() const;
    // The ad unit that videos are loaded under for a store variant.
    static const char* RewardedAdUnitId(bool amazon) { return amazon ? ads::kRewardedAdUnitAmazon : ads::kRewardedAdUnit; }

    // The primary network's events.
    void HandleRewardBasedVideoLoadedR(platform::Object* sender, const platform::AdEventArgs& args);
    void HandleRewardBasedVideoFailedToLoadR(platform::Object* sender, const platform::AdFailedToLoadArgs& args);
    void HandleRewardBasedVideoOpenedR(platform::Object* sender, const platform::AdEventArgs& args);
    void HandleRewardBasedVideoStartedR(platform::Object* sender, const platform::AdEventArgs& args);
    void HandleRewardBasedVideoRewardedR(platform::Object* sender, const platform::AdReward& args);
    void HandleRewardBasedVideoClosedR(platform::Object* sender, const platform::AdEventArgs& args);
    void HandleRewardBasedVideoLeftApplicationR(platform::Object* sender, const platform::AdEventArgs& args);

    // The second network's callbacks.
    void OnVideoAdsReady(const std::string& placementId) override;
    void OnVideoAdsDidError(const std::string& message) override;
    void OnVideoAdsDidStart(const std::string& placementId) override;
    void OnVideoAdsDidFinish(const std::string& placementId, platform::AdShowResult result) override;

    // The primary network's video object; null until the first request.
    platform::RewardedVideoAd* RewardBasedVideo() const { return rewardBasedVideo; }

private:
    platform::RewardedVideoAd* rewardBasedVideo = nullptr;
};
