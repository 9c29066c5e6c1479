// Cloud drift.
#include "effects/scroll_uv_clouds.h"

#include "platform/scene/engine.h"

void ScrollUV_Clouds::Start() {
    _myRenderer = GetComponent<platform::Shape>();
    if (!_myRenderer) enabled = false;  // nothing to scroll: switch off for good
}

void ScrollUV_Clouds::FixedUpdate() {
    if (!scroll || !_myRenderer) return;
    // From the total time, not accumulated: after a pause the clouds jump to where they would be.
    const float t = static_cast<float>(engine().time().time());
    _myRenderer->textureOffset = {t * horizontalScrollSpeed, t * verticalScrollSpeed};
}
