// ScrollUV_Clouds: drifts the cloud layer's texture with the total game time.
#pragma once

#include "platform/scene/component.h"
#include "platform/media/shape.h"

class ScrollUV_Clouds final : public platform::Cloneable<ScrollUV_Clouds> {
public:
    float horizontalScrollSpeed = 0.25f;  // texture widths per second
    float verticalScrollSpeed = 0.25f;
    bool scroll = true;

    // Turns the drift off when it is on and on when it is off.
    void DoActivateTrigger() { scroll = !scroll; }

    void Start() override;
    void FixedUpdate() override;
    void VisitRefs(platform::RefVisitor& v) override { v(_myRenderer); }

private:
    platform::Ref<platform::Shape> _myRenderer;
};
