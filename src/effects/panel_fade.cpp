// Panel fades.
#include "effects/panel_fade.h"

#include "platform/scene/engine.h"

void PanelFade::FindCanvasGroup() {
    if (!canvasGroup) canvasGroup = GetComponent<platform::ui::CanvasGroup>();
}

void PanelFade::SetAlpha(float alpha) {
    FindCanvasGroup();
    if (canvasGroup) canvasGroup->alpha = alpha;
}

void PanelFade::Start() { SetAlpha(0); }

void PanelFade::Update() {
    FindCanvasGroup();
    // Keeps adding until the opacity has passed 1, then rests; setting it back to 0 through
    // SetAlpha is all it takes to start the fade again.
    if (canvasGroup && canvasGroup->alpha <= 1) canvasGroup->alpha += Step();
}

float PanelAlphaCode::Step() const { return engine().time().deltaTime(); }
