// Camera projection maths.
#include "platform/media/camera.h"

#include <cmath>
#include <string_view>

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace platform {

int Camera::pixelWidth() const { return scene().HasEngine() ? engine().screen().width : 1280; }
int Camera::pixelHeight() const { return scene().HasEngine() ? engine().screen().height : 720; }
float Camera::aspect() const { return pixelHeight() > 0 ? float(pixelWidth()) / float(pixelHeight()) : 1.0f; }

float Camera::TanHalfFov() const {
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    // On a screen narrower than 16:9 the camera keeps the width it sees at 16:9, so a portrait
    // screen shows the whole battlefield's width instead of cropping its sides.
    const float a = aspect();
    if (a > 0 && a < kWidestKeptAspect) t *= kWidestKeptAspect / a;
    return t;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 local = transform().rotation().Inverse() * (world - transform().position());
    float t = TanHalfFov();
    float z = local.z;
    if (std::fabs(z) < 1e-12f) z = 1e-12f;
    float ndcX = local.x / (z * t * aspect());
    float ndcY = local.y / (z * t);
    return {(ndcX + 1) * 0.5f * pixelWidth(), (ndcY + 1) * 0.5f * pixelHeight(), local.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    float t = TanHalfFov();
    float ndcX = screen.x / pixelWidth() * 2 - 1;
    float ndcY = screen.y / pixelHeight() * 2 - 1;
    Vec3 dirLocal{ndcX * t * aspect(), ndcY * t, 1};
    Vec3 dir = (transform().rotation() * dirLocal).Normalized();
    Vec3 origin = transform().position() + dir * (nearClipPlane / Dot(dir, transform().forward()));
    return {origin, dir};
}

Mat4 Camera::ViewMatrix() const {
    // The camera looks along +z; GL looks along -z, so mirror z after the inverse placement.
    Mat4 world = Mat4::TRS(transform().position(), transform().rotation(), Vec3::One());
    Mat4 flip;
    flip.At(2, 2) = -1;
    return flip * world.Inverse();
}

Mat4 Camera::ProjectionMatrix() const {
    return Mat4::Perspective(2 * std::atan(TanHalfFov()) * kRad2Deg, aspect(), nearClipPlane, farClipPlane);
}

Camera* Camera::Main(Scene& scene) {
    static constexpr std::string_view kMainTag = "MainCamera";
    for (Camera* c : scene.cameras())
        if (c && c->isActiveAndEnabled() && std::string_view(c->gameObject()->tag) == kMainTag) return c;
    return nullptr;
}

void Camera::OnAttach() {
    Behaviour::OnAttach();
    scene().cameras().push_back(this);
}

void Camera::OnDetach() {
    Behaviour::OnDetach();
    scene().Unlist(scene().cameras(), static_cast<Camera*>(this));
}

}  // namespace platform
