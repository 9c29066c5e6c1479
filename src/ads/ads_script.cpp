// The ad controller: start-up, requests, showing, and the networks' events.
#include "ads/ads_script.h"

#include "platform/core/log.h"

using platform::AdEvent;
using platform::AdEventArgs;
using platform::Object;

// Offers rewarded videos from a primary network, with a second one as fallback, and turns the
// callbacks of both into events for the game. Start initialises the networks and makes the first
// request; ShowVideo then plays the loaded primary video or else asks the second network. Closing
// a primary video requests the next, so callers need not load one themselves. Requests and showing
// share rewardBasedVideo, which stays null until RequestRewardedVideo finds a primary network.
void AdsScript::Start() {
    if (primaryNetwork) primaryNetwork->Initialize([](const platform::AdInitializationStatus&) {});
    if (!placementId.empty() && secondNetwork) {
        // Registered before Initialize, so that a callback raised during initialisation already
        // finds its listener.
        secondNetwork->AddListener(this);
        secondNetwork->Initialize(placementId, false);
    }
    RequestRewardedVideo();
}

void AdsScript::RequestRewardedVideo() {
    using Plain = AdEvent<AdEventArgs>::Handler;
    // The handlers are built afresh on each call, so Detach has to recognise one by its object and
    // method.
    const Plain loaded = Plain::Of<&AdsScript::HandleRewardBasedVideoLoadedR>(this);
    const auto failed =
        AdEvent<platform::AdFailedToLoadArgs>::Handler::Of<&AdsScript::HandleRewardBasedVideoFailedToLoadR>(this);
    const Plain opened = Plain::Of<&AdsScript::HandleRewardBasedVideoOpenedR>(this);
    const Plain started = Plain::Of<&AdsScript::HandleRewardBasedVideoStartedR>(this);
    const auto rewarded = AdEvent<platform::AdReward>::Handler::Of<&AdsScript::HandleRewardBasedVideoRewardedR>(this);
    const Plain closed = Plain::Of<&AdsScript::HandleRewardBasedVideoClosedR>(this);
    const Plain left = Plain::Of<&AdsScript::HandleRewardBasedVideoLeftApplicationR>(this);

    // Null on the first request, when there is nothing to detach; later this keeps one event from
    // reaching a handler twice.
    if (platform::RewardedVideoAd* v = rewardBasedVideo) {
        v->loaded.Detach(loaded);
        v->failedToLoad.Detach(failed);
        v->opening.Detach(opened);
        v->started.Detach(started);
        v->rewarded.Detach(rewarded);
        v->closed.Detach(closed);
        v->leftApplication.Detach(left);
    }
    if (!primaryNetwork) return;
    rewardBasedVideo = &primaryNetwork->RewardedVideo();
    platform::RewardedVideoAd& v = *rewardBasedVideo;
    // Attached before LoadAd, so that a load ending at once is still reported.
    v.loaded.Attach(loaded);
    v.failedToLoad.Attach(failed);
    v.opening.Attach(opened);
    v.started.Attach(started);
    v.rewarded.Attach(rewarded);
    v.closed.Attach(closed);
    v.leftApplication.Attach(left);

    v.LoadAd(platform::AdRequest{}, RewardedAdUnitId(isAmazon));
}

void AdsScript::ShowVideo() {
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
        rewardBasedVideo->Show();
        return;
    }
    // The second network is asked without asking first whether it has a video: it answers
    // through its finish callback either way.
    if (!placementId.empty() && secondNetwork) secondNetwork->Show(ads::kRewardedPlacement);
}

// Keep these conditions in step with ShowVideo: CanvasUI::ShowVideo asks here first and, on false,
// restores speed and cameras itself.
bool AdsScript::CanShowVideo() const {
    return (rewardBasedVideo && rewardBasedVideo->IsLoaded()) || (!placementId.empty() && secondNetwork);
}

// ---- Primary network -------------------------------------------------------------------------

void AdsScript::HandleRewardBasedVideoLoadedR(Object*, const AdEventArgs&) {
    platform::Log::Info("HandleRewardBasedVideoLoaded event received");
}

// A failed load is not retried: the next request comes only after a video closes, so from now
// on only the second network can serve.
void AdsScript::HandleRewardBasedVideoFailedToLoadR(Object*, const platform::AdFailedToLoadArgs& args) {
    platform::Log::Info("HandleRewardBasedVideoFailedToLoad event received with message: " + args.message);
    // Requests are also made at start-up and after a close, so this event can come without any
    // ShowVideo call before it.
    OnRewardedVideoOther.Invoke(this);
}

void AdsScript::HandleRewardBasedVideoOpenedR(Object*, const AdEventArgs&) {
    platform::Log::Info("HandleRewardBasedVideoOpened event received");
    OnRewardedVideoOther.Invoke(this);
}

void AdsScript::HandleRewardBasedVideoStartedR(Object*, const AdEventArgs&) {
    platform::Log::Info("HandleRewardBasedVideoStarted event received");
    OnRewardedVideoOther.Invoke(this);
}

void AdsScript::HandleRewardBasedVideoRewardedR(Object*, const platform::AdReward&) { OnRewardedVideo.Invoke(this); }

// The next video is requested before subscribers hear of the close.
void AdsScript::HandleRewardBasedVideoClosedR(Object*, const AdEventArgs&) {
    platform::Log::Info("HandleRewardBasedVideoClosed event received");
    // This detaches and re-attaches the closed handler while the closed event is being handled.
    RequestRewardedVideo();
    OnRewardedVideoOther.Invoke(this);
}

void AdsScript::HandleRewardBasedVideoLeftApplicationR(Object*, const AdEventArgs&) {
    platform::Log::Info("HandleRewardBasedVideoLeftApplication event received");
}

// ---- Second network --------------------------------------------------------------------------

void AdsScript::OnVideoAdsReady(const std::string&) {}

// Raises no event: a second network video's outcome reaches the game only through
// OnVideoAdsDidFinish.
void AdsScript::OnVideoAdsDidError(const std::string&) {}

void AdsScript::OnVideoAdsDidStart(const std::string&) {}

void AdsScript::OnVideoAdsDidFinish(const std::string& placement, platform::AdShowResult result) {
    if (result == platform::AdShowResult::Failed)
        platform::Log::Warning("The ad did not finish due to an error.");
    // One event per finish: Finished for "rewardedVideo" pays, while Failed, or Finished for
    // another placement, raises OnSecondVideoUnpaid.
    if (result == platform::AdShowResult::Finished && placement == ads::kRewardedPlacement)
        OnRewardedVideo.Invoke(this);
    else
        OnSecondVideoUnpaid.Invoke(this);
}
