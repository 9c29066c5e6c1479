// Scene assembly of the ad controller and its networks.
#include "ads/ads_scene.h"

#include "platform/services/ad_simulation.h"

AdsScript* BuildAds(platform::Scene& scene) {
    platform::GameObject* networks = scene.CreateGameObject("AdNetworks");
    auto* primary = networks->AddComponent<platform::SimulatedPrimaryNetwork>();
    auto* second = networks->AddComponent<platform::SimulatedVideoNetwork>();
    auto* ads = scene.CreateGameObject("AdsScript")->AddComponent<AdsScript>();
    // Both pointers must be set before AdsScript::Start runs, since Start initializes the networks
    // through them and requests the first video; it skips a null one.
    ads->primaryNetwork = primary;
    ads->secondNetwork = second;
    return ads;
}
