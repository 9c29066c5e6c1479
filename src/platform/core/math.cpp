// Quaternion and matrix operations that are too long to inline.
#include "platform/core/math.h"

#include <algorithm>
#include <cstring>

namespace platform {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    // A quaternion holds half the angle: 90 degrees about y gives sin and cos of 45, so (0, 0.707,
    // 0, 0.707).
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return Quat{n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts on a vector first, so the order of this product is what makes roll
    // come before pitch and yaw. EulerAngles() relies on the same order.
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) *
           AngleAxis(zDeg, Vec3::Forward());
}

namespace {

// a / s for an `a` known to be a zero (of either sign): the same zero when s is positive and
// finite, without the division.
float ZeroOver(float a, float s) { return s > 0 && s <= 3.4028235e38f ? a : a / s; }

// LookRotationAnyUp's steps for a forward with y exactly 0 (of either sign) and finite x and z,
// and the up (0, 1, 0): the terms that are zeros by then are zeros of known sign, and every
// division of one is left out. Bit for bit the same rotation.
Quat LevelLookRotation(Vec3 forward) {
    // forward.Normalized(): y * y adds nothing.
    const float l = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    // Written as a negation so that a NaN length would also end here.
    if (!(l > 1e-20f)) return Quat::Identity();
    const Vec3 f{forward.x / l, ZeroOver(forward.y, l), forward.z / l};
    // Finite x or z can still overflow when squared: x = 1e20 makes l infinite and f zero, which
    // gives the identity, as on the long way.
    if (f.x * f.x + f.z * f.z == 0) return Quat::Identity();
    Vec3 r = Cross(Vec3::Up(), f);
    const float rr = r.x * r.x + r.y * r.y + r.z * r.z;
    // For a level unit f, r is (f.z, 0, -f.x), so rr is about 1. The test mirrors the long way's,
    // which takes over if it ever holds.
    if (rr < 1e-12f) return Quat::LookRotationAnyUp(forward, Vec3::Up());
    // r.Normalized(): r.y is a zero.
    const float rl = std::sqrt(rr);
    if (!(rl > 1e-20f)) return Quat::LookRotationAnyUp(forward, Vec3::Up());
    if (rl != 1) r = {r.x / rl, ZeroOver(r.y, rl), r.z / rl};
    const Vec3 u = Cross(f, r);
    // Of the rotation matrix, m01 = u.x, m10 = r.y, m12 = f.y and m21 = u.z are zeros.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    // Here m11 is about 1 and m00 and m22 about f.z, so the trace is about 1 + 2 * f.z: positive
    // up to a turn of 120 degrees, after which the m11 branch takes over. Forward (1, 0, 0) has
    // trace 1 and gives y = w = 0.707; (0, 0, -1) has trace -1 and gives y = 1, w = 0.
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {ZeroOver(m21 - m12, s), (m02 - m20) / s, ZeroOver(m10 - m01, s), 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, ZeroOver(m01 + m10, s), (m02 + m20) / s, ZeroOver(m21 - m12, s)};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {ZeroOver(m01 + m10, s), 0.25f * s, ZeroOver(m12 + m21, s), (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, ZeroOver(m12 + m21, s), 0.25f * s, ZeroOver(m10 - m01, s)};
    }
    return q.Normalized();
}

}  // namespace

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    const Vec3 kUp = Vec3::Up();
    // The short way counts on zeros of known sign. An infinite x or z would turn products with
    // zero into NaN, and the bytewise comparison turns away an up with a -0 in it, which == would
    // accept.
    if (forward.y == 0 && std::isfinite(forward.x) && std::isfinite(forward.z) &&
        std::memcmp(&up, &kUp, sizeof up) == 0)
        return LevelLookRotation(forward);
    return LookRotationAnyUp(forward, up);
}

Quat Quat::LookRotationAnyUp(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    // A forward too short to normalise has no direction, so the result is no turn at all.
    if (f.SqrLength() == 0) return Identity();
    Vec3 r = Cross(up, f);
    // The squared length compares with 1e-12, so for a unit up this means within about a millionth
    // of a radian of parallel.
    if (r.SqrLength() < 1e-12f) {
        // Looking straight along `up`: any right axis will do; keep it stable.
        r = Cross(Vec3::Forward(), f);
        // Reached when forward and up both lie along z, where the cross product above vanishes
        // too.
        if (r.SqrLength() < 1e-12f) r = Vec3::Right();
    }
    // r is shorter than 1 whenever up is not perpendicular to f. With f and r perpendicular units,
    // u needs no normalising.
    r = r.Normalized();
    Vec3 u = Cross(f, r);
    // Rotation matrix with columns r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // The trace equals 4w² - 1, so s is 4w here, and 4x, 4y or 4z in the branches below. Each
    // branch divides by a component known to be large; a half turn has w = 0 and would divide by
    // zero in this one.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): y (yaw) * x (pitch) * z (roll).
    Vec3 f = *this * Vec3::Forward();
    Vec3 u = *this * Vec3::Up();
    // A positive pitch tips forward downwards, hence the minus sign. Rounding can push f.y
    // slightly past 1, where asin would return NaN, hence the clamp.
    float pitch = std::asin(std::clamp(-f.y, -1.0f, 1.0f));
    // Roll is applied first and about z, so it leaves forward in place and f alone fixes pitch and
    // yaw. Looking straight up or down, f.x and f.z are near zero and yaw hangs on rounding; roll
    // is then measured against whatever yaw came out.
    float yaw = std::atan2(f.x, f.z);
    Quat noRoll = Euler(pitch * kRad2Deg, yaw * kRad2Deg, 0);
    Vec3 u0 = noRoll * Vec3::Up();
    Vec3 r0 = noRoll * Vec3::Right();
    // Roll turns up towards -right: its part along r0 is -sin(roll) and its part along u0 is
    // cos(roll).
    float roll = std::atan2(-Dot(u, r0), Dot(u, u0));
    auto wrap = [](float deg) {
        // fmod keeps the sign, so -30 stays -30 and becomes 330 on the next line.
        float d = std::fmod(deg, 360.0f);
        return d < 0 ? d + 360.0f : d;
    };
    return {wrap(pitch * kRad2Deg), wrap(yaw * kRad2Deg), wrap(roll * kRad2Deg)};
}

float Angle(const Quat& a, const Quat& b) {
    // The dot product is the cosine of half the angle. q and -q are the same rotation, so the
    // absolute value picks the shorter way round.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // Rounding may lift d above 1, which acos cannot take.
    return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

Mat4 Mat4::TRS(Vec3 t, const Quat& q, Vec3 s) {
    Mat4 r;
    // The columns are the scaled axes after rotation, so a point is scaled, then rotated, then
    // moved by t.
    Vec3 cx = q * Vec3{s.x, 0, 0};
    Vec3 cy = q * Vec3{0, s.y, 0};
    Vec3 cz = q * Vec3{0, 0, s.z};
    r.m[0] = cx.x; r.m[1] = cx.y; r.m[2] = cx.z; r.m[3] = 0;
    r.m[4] = cy.x; r.m[5] = cy.y; r.m[6] = cy.z; r.m[7] = 0;
    r.m[8] = cz.x; r.m[9] = cz.y; r.m[10] = cz.z; r.m[11] = 0;
    r.m[12] = t.x; r.m[13] = t.y; r.m[14] = t.z; r.m[15] = 1;
    return r;
}

Mat4 Mat4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    Mat4 r;
    float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    // A new Mat4 is the identity; the 1 left at (3, 3) would otherwise be added to w.
    for (float& v : r.m) v = 0;
    r.At(0, 0) = f / aspect;
    r.At(1, 1) = f;
    // Depth runs from -1 at zNear to 1 at zFar, looking along -z. With planes 1 and 3 the two
    // terms are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    r.At(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.At(2, 3) = 2 * zFar * zNear / (zNear - zFar);
    r.At(3, 2) = -1;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // In the product, o acts on a point first and this matrix second.
            for (int k = 0; k < 4; ++k) s += At(row, k) * o.At(k, c);
            r.At(row, c) = s;
        }
    return r;
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    float x = At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3);
    float y = At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3);
    float z = At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3);
    float w = At(3, 0) * p.x + At(3, 1) * p.y + At(3, 2) * p.z + At(3, 3);
    // A w of 0 has no finite point to divide out to, so the coordinates come back undivided.
    if (w != 0 && w != 1) return {x / w, y / w, z / w};
    return {x, y, z};
}

Vec3 Mat4::MultiplyVector(Vec3 v) const {
    // The fourth column is left out: directions turn and scale but do not move.
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

Mat4 Mat4::Inverse() const {
    // Cofactor expansion (the classic MESA gluInvertMatrix layout).
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first row of inv times the first column of the matrix, which gives the determinant from
    // cofactors already computed.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A singular matrix, such as a TRS with a zero scale, yields the identity, which a caller
    // cannot tell from a real inverse.
    if (det == 0) return r;
    float id = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * id;
    return r;
}

}  // namespace platform
