// Panel fades: a panel fades in whenever its opacity has been set to 0. PanelAlphaCode takes
// one second of game time; GiftPanelCode twenty frames, whatever their length.
#pragma once

#include "platform/scene/component.h"
#include "platform/ui/ui.h"

class PanelFade : public platform::Behaviour {
public:
    PanelFade() = default;
    PanelFade(const PanelFade& o) : Behaviour(o) {}

    // Sets the panel's opacity (finding its opacity group first if need be).
    void SetAlpha(float alpha);
    void FindCanvasGroup();
    float Alpha() const { return canvasGroup ? canvasGroup->alpha : 0; }

    void Start() override;
    void Update() override;
    void VisitRefs(platform::RefVisitor& v) override { v(canvasGroup); }

protected:
    virtual float Step() const = 0;

private:
    platform::Ref<platform::ui::CanvasGroup> canvasGroup;
};

class PanelAlphaCode final : public platform::Cloneable<PanelAlphaCode, PanelFade> {
protected:
    float Step() const override;
};

class GiftPanelCode final : public platform::Cloneable<GiftPanelCode, PanelFade> {
protected:
    float Step() const override { return 0.05f; }
};
