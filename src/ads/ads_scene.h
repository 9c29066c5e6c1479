// The scene objects of advertising: the ad controller and the two (simulated) networks it
// shows videos from.
#pragma once

#include "ads/ads_script.h"
#include "platform/scene/scene.h"

// Builds the networks and the controller into `scene` and returns the controller.
AdsScript* BuildAds(platform::Scene& scene);
