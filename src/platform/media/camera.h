// Cameras: perspective projection, world-to-screen points and rays through screen points.
// The camera looks along its own +z; screen points are pixels from the bottom-left corner,
// and a screen point's z is the depth in front of the camera in world units.
#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"

namespace platform {

class Camera final : public Cloneable<Camera, Behaviour> {
public:
    float fieldOfView = 60;  // vertical, degrees, on screens 16:9 or wider
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.35f, 0.55f, 0.8f, 1};
    int depth = 0;  // cameras draw in increasing depth

    Vec3 WorldToScreenPoint(Vec3 world) const;
    Ray ScreenPointToRay(Vec2 screen) const;
    Mat4 ViewMatrix() const;        // world to camera, camera looking down -z as GL wants
    Mat4 ProjectionMatrix() const;  // GL clip space
    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // Tangent of half the vertical view actually used on the current screen.
    float TanHalfFov() const;
    static constexpr float kWidestKeptAspect = 16.0f / 9.0f;

    // The enabled camera on an active object tagged "MainCamera", or null.
    static Camera* Main(Scene& scene);

protected:
    void OnAttach() override;
    void OnDetach() override;
};

}  // namespace platform
