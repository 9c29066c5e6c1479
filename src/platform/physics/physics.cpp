// Colliders, character controller movement and ray casts.
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/scene/engine.h"
#include "platform/core/lanes.h"
#include "platform/physics/broad_phase.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"

namespace platform {

namespace {

std::optional<float> RaySphere(const Ray& ray, Vec3 c, float r) {
    Vec3 oc = ray.origin - c;
    float b = Dot(oc, ray.direction);
    float cc = Dot(oc, oc) - r * r;
    float disc = b * b - cc;
    if (disc < 0) return std::nullopt;
    float s = std::sqrt(disc);
    float t = -b - s;
    if (t < 0) t = -b + s;
    if (t < 0) return std::nullopt;
    return t;
}

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// The same bits: values made from the same inputs the same way are equal this way.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The moves' pre-test on the ground plane for four bodies at once (centres x and z, radii),
// from a centre at (px, pz) with room `out`: all ones in a lane that is apart.
inline Ints4 Apart4(Floats4 px, Floats4 pz, Floats4 out, Floats4 x, Floats4 z, Floats4 radius) {
    const Floats4 dx = px - x, dz = pz - z, t = out + radius;
    return dx * dx + dz * dz > t * t * (Floats4{} + 1.002f);
}

// Whether all four lanes are apart (mostly they are).
inline bool AllApart(Ints4 lanes) {
    uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t{0};
}

// From this many active controllers on, a move asks the ground grid who is near; how far a
// move may be pushed before it is worked out again over all of them.
constexpr size_t kGridFrom = 48;
constexpr float kGridMargin = 0.5f;
// The pre-test of those who may touch (over every one with fewer, over those the grid gives
// with more): how far a move may be pushed before it is worked out again over all, and the
// largest coordinate and centre offset it is used for (beyond, the grid alone is asked).
constexpr float kNearMargin = 0.25f;
constexpr float kNearBound = 1024.0f;
// The neighbour lists of large armies: how far a centre may stray from where it stood when
// they were made, and the largest step along x or z a move may take to use them (a soldier
// walks 1.5 m a second: down to 15 frames a second).
constexpr float kListSlack = 0.375f;
constexpr float kListStep = 0.1f;

}  // namespace

template void Scene::FindActive(Scene::Kept<Collider>&);

void Collider::OnAttach() {
    scene().colliders().push_back(this);
    if (kind == Kind::Controller) {
        scene().AddController(this);
        // The grid follows one controller per object: a second one on the same object is not
        // tracked (and its moves take the full walk).
        if (transform().trackId() < 0) scene().groundGrid().Track(transform(), this);
    }
    if (kind == Kind::Box) scene().AddBox(this);
}
void Collider::OnDetach() {
    scene().Unlist(scene().colliders(), static_cast<Collider*>(this));
    if (kind == Kind::Controller) {
        scene().RemoveController(this);
        GroundGrid& grid = scene().groundGrid();
        if (transform().trackId() >= 0 && grid.Owner(transform().trackId()) == this) grid.Untrack(transform());
    }
    if (kind == Kind::Box) scene().RemoveBox(this);
}

// ---- Box ---------------------------------------------------------------------------------

std::optional<float> BoxCollider::Raycast(const Ray& ray, float maxDistance) const {
    Mat4 inv = transform().localToWorldMatrix().Inverse();
    Vec3 o = inv.MultiplyPoint(ray.origin);
    Vec3 d = inv.MultiplyVector(ray.direction);
    Vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
    float tmin = 0, tmax = maxDistance;
    const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
    const float la[3] = {lo.x, lo.y, lo.z}, ha[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(da[i]) < 1e-12f) {
            if (oa[i] < la[i] || oa[i] > ha[i]) return std::nullopt;
            continue;
        }
        float t1 = (la[i] - oa[i]) / da[i], t2 = (ha[i] - oa[i]) / da[i];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return std::nullopt;
    }
    return tmin;
}

void BoxCollider::FindExtent(Extent& e) const {
    Mat4 m = transform().localToWorldMatrix();
    Vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX, top = -minX;
    for (int i = 0; i < 8; ++i) {
        Vec3 p = m.MultiplyPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
        top = std::max(top, p.y);
    }
    e.minX = minX;
    e.maxX = maxX;
    e.minZ = minZ;
    e.maxZ = maxZ;
    e.top = top;
}

std::optional<float> BoxCollider::TopAt(float x, float z) const {
    Extent fresh;
    const Extent* e = &fresh;
    const Transform& t = transform();
    if (t.parent()) {
        FindExtent(fresh);
    } else {
        // The same inputs give the same extent, bit for bit: compare them as stored.
        const Vec3 p = t.localPosition(), sc = t.localScale();
        const Quat q = t.localRotation();
        if (!extent_ || !SameBits(extent_->position, p) || !SameBits(extent_->scale, sc) ||
            !SameBits(extent_->rotation, q) || !SameBits(extent_->center, center) || !SameBits(extent_->size, size)) {
            extent_.emplace();
            extent_->position = p;
            extent_->scale = sc;
            extent_->rotation = q;
            extent_->center = center;
            extent_->size = size;
            FindExtent(*extent_);
        }
        e = &*extent_;
    }
    if (x < e->minX || x > e->maxX || z < e->minZ || z > e->maxZ) return std::nullopt;
    return e->top;
}

// ---- Sphere ------------------------------------------------------------------------------

std::optional<float> SphereCollider::Raycast(const Ray& ray, float maxDistance) const {
    Vec3 s = transform().lossyScale();
    float r = radius * std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
    auto t = RaySphere(ray, transform().TransformPoint(center), r);
    if (t && *t <= maxDistance) return t;
    return std::nullopt;
}

// ---- Character controller ----------------------------------------------------------------

float CharacterController::WorldRadius() const { return RadiusFor(transform().lossyScale()); }

float CharacterController::WorldHeight() const { return HeightFor(transform().lossyScale()); }

Vec3 CharacterController::WorldCenter() const {
    return transform().position() + Scale(center, transform().lossyScale());
}

std::optional<float> CharacterController::Raycast(const Ray& ray, float maxDistance) const {
    Vec3 c = WorldCenter();
    float r = WorldRadius();
    float half = WorldHeight() * 0.5f - r;
    float yA = c.y - half, yB = c.y + half;
    std::optional<float> best;
    auto take = [&](std::optional<float> t) {
        if (t && *t <= maxDistance && (!best || *t < *best)) best = t;
    };
    // The cylinder between the two end spheres.
    float dx = ray.direction.x, dz = ray.direction.z;
    float ox = ray.origin.x - c.x, oz = ray.origin.z - c.z;
    float a = dx * dx + dz * dz;
    if (a > 1e-12f) {
        float b = ox * dx + oz * dz;
        float cc = ox * ox + oz * oz - r * r;
        float disc = b * b - a * cc;
        if (disc >= 0) {
            float s = std::sqrt(disc);
            for (float t : {(-b - s) / a, (-b + s) / a}) {
                float y = ray.origin.y + t * ray.direction.y;
                if (t >= 0 && y >= yA && y <= yB) {
                    take(t);
                    break;
                }
            }
        }
    }
    take(RaySphere(ray, {c.x, yA, c.z}, r));
    take(RaySphere(ray, {c.x, yB, c.z}, r));
    return best;
}

namespace {

// The controllers a move walks, by their place in the active list, in a buffer with room for
// all of them.
struct Listed {
    int* at;
    size_t n = 0;
    size_t size() const { return n; }
    int operator[](size_t k) const { return at[k]; }
    void Add(int i) { at[n++] = i; }
    // Into ascending order (the grid gives them in none): mostly one or two are listed.
    void Insert(int i) {
        size_t k = n++;
        for (; k > 0 && at[k - 1] > i; --k) at[k] = at[k - 1];
        at[k] = i;
    }
};

}  // namespace

template <class Order, class Bodies>
bool CharacterController::StepOut(Vec3& pos, unsigned& flags, Vec3 displacement, Vec3 offset, float r, float h,
                                  const Order& order, float margin, const Bodies* bodies) {
    const std::vector<Collider*>& active = scene().ActiveControllers();
    const Vec3 from = pos;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = static_cast<size_t>(order[k]);
        Collider* col = active[i];
        auto* other = static_cast<CharacterController*>(col);
        Vec3 oc;
        float oh;
        if (bodies) {
            // Who is skipped is asked below, of those near enough only: the same walk.
            oc = {bodies->centerX[i], bodies->centerY[i], bodies->centerZ[i]};
            oh = bodies->heights[i];
        } else {
            if (col == this || !col->enabled) continue;
            const Transform& ot = other->transform();
            const Vec3 os = ot.lossyScale();
            oc = ot.position() + Scale(other->center, os);
            oh = other->HeightFor(os);
        }
        float myC = pos.y + offset.y;
        if (std::fabs(myC - oc.y) >= (h + oh) * 0.5f) continue;
        float ddx = pos.x + offset.x - oc.x, ddz = pos.z + offset.z - oc.z;
        float d = std::sqrt(ddx * ddx + ddz * ddz);
        float minD = r + (bodies ? bodies->radii[i] : other->RadiusFor(other->transform().lossyScale()));
        if (d >= minD) continue;
        if (bodies && (col == this || !col->enabled)) continue;
        float nx, nz;
        if (d > 1e-6f) {
            nx = ddx / d;
            nz = ddz / d;
        } else {
            // Exactly on top of each other: back out the way we came, or along +x.
            Vec3 back{-displacement.x, 0, -displacement.z};
            float bl = back.Length();
            nx = bl > 1e-6f ? back.x / bl : 1;
            nz = bl > 1e-6f ? back.z / bl : 0;
        }
        pos.x += nx * (minD - d);
        pos.z += nz * (minD - d);
        flags |= kCollidedSides;
        if (margin > 0 && !(std::fabs(pos.x - from.x) <= margin && std::fabs(pos.z - from.z) <= margin)) return false;
    }
    return true;
}

void CharacterController::KeepBodies(Scene& sc) {
    ControllerReach& reach = BroadPhaseOf(sc).reach;
    const std::vector<Collider*>& active = sc.ActiveControllers();
    const GroundGrid& grid = sc.groundGrid();
    const long frame = sc.engine().time().frameCount();
    bool kept = reach.found && reach.scaleChanges == grid.ScaleChanges() && reach.untracks == grid.Untracks();
    if (kept && reach.builds != sc.ActiveControllersBuilds()) {
        // The list is found again after every change of the hierarchy, mostly the same.
        kept = active == reach.controllers;
        reach.builds = sc.ActiveControllersBuilds();
    }
    if (kept && reach.frame != frame) {
        // The controllers' own settings are plain fields: they are compared once a frame.
        for (size_t i = 0; i < active.size() && kept; ++i) {
            const auto* c = static_cast<const CharacterController*>(active[i]);
            const ControllerReach::Shape& s = reach.shapes[i];
            kept = SameBits(s.center, c->center) && SameBits(s.radius, c->radius) && SameBits(s.height, c->height);
        }
        reach.frame = frame;
    }
    const Vec3* at = grid.Positions();
    if (!kept) {
        reach.radius = reach.offset = 0;
        reach.usable = true;
        reach.controllers = active;
        reach.tracks.clear();
        reach.shapes.clear();
        reach.offsets.clear();
        reach.heights.clear();
        reach.radii.clear();
        for (Collider* col : active) {
            auto* c = static_cast<CharacterController*>(col);
            const Transform& t = c->transform();
            const int id = t.trackId();
            if (t.parent() || id < 0 || grid.Owner(id) != c || !grid.Binned(id)) reach.usable = false;
            const Vec3 s = t.lossyScale();
            const Vec3 o = Scale(c->center, s);
            reach.tracks.push_back(id);
            reach.shapes.push_back({c->center, c->radius, c->height});
            reach.offsets.push_back(o);
            reach.heights.push_back(c->HeightFor(s));
            reach.radii.push_back(c->RadiusFor(s));
            reach.radius = std::max(reach.radius, c->RadiusFor(s));
            reach.offset = std::max(reach.offset, std::max(std::fabs(o.x), std::fabs(o.z)));
        }
        reach.activeOfTrack.assign(grid.Capacity(), -1);
        for (size_t i = 0; i < reach.tracks.size(); ++i)
            if (reach.tracks[i] >= 0) reach.activeOfTrack[static_cast<size_t>(reach.tracks[i])] = static_cast<int>(i);
        // Side by side and padded to a multiple of four for the pre-test four at a time: a
        // padding body stands infinitely far off along x and z and touches no one.
        const size_t padded = (active.size() + 3) & ~size_t{3};
        constexpr float kFar = std::numeric_limits<float>::infinity();
        reach.centerX.assign(padded, kFar);
        reach.centerY.assign(padded, 0.0f);
        reach.centerZ.assign(padded, kFar);
        reach.heights.resize(padded, 0.0f);
        reach.radii.resize(padded, 0.0f);
        reach.candidates.assign(active.size(), 0);
        reach.neighbours.assign(active.size() * ControllerReach::kNeighbours, 0);
        reach.neighbourCount.assign(active.size(), -1);
        reach.listedX.assign(active.size(), 0.0f);
        reach.listedZ.assign(active.size(), 0.0f);
        reach.listed = false;
        reach.found = true;
        reach.frame = frame;
        reach.builds = sc.ActiveControllersBuilds();
        reach.scaleChanges = grid.ScaleChanges();
        reach.untracks = grid.Untracks();
        reach.moves = grid.Stale();  // every centre is read below
    }
    if (!reach.usable) return;
    auto place = [&](size_t i, int id) {
        const Vec3 c = at[id] + reach.offsets[i];
        const bool was = std::isnan(reach.centerX[i]) || std::isnan(reach.centerZ[i]);
        reach.lost += static_cast<int>(std::isnan(c.x) || std::isnan(c.z)) - static_cast<int>(was);
        reach.centerX[i] = c.x;
        reach.centerY[i] = c.y;
        reach.centerZ[i] = c.z;
        // Strayed from where it was listed (or lost): the lists no longer hold.
        if (!(std::fabs(c.x - reach.listedX[i]) <= kListSlack && std::fabs(c.z - reach.listedZ[i]) <= kListSlack))
            reach.listed = false;
    };
    const uint64_t moves = grid.Moves();
    const std::vector<int>& activeOf = reach.activeOfTrack;
    const bool followed = grid.ForEachMoveSince(reach.moves, [&](int id) {
        const int i = static_cast<size_t>(id) < activeOf.size() ? activeOf[static_cast<size_t>(id)] : -1;
        if (i >= 0) place(static_cast<size_t>(i), id);
    });
    if (!followed) {
        reach.lost = 0;
        std::fill_n(reach.centerX.begin(), reach.tracks.size(), 0.0f);
        std::fill_n(reach.centerZ.begin(), reach.tracks.size(), 0.0f);
        for (size_t i = 0; i < reach.tracks.size(); ++i) place(i, reach.tracks[i]);
    }
    reach.moves = moves;
}

void CharacterController::ListNeighbours(Scene& sc) {
    ControllerReach& reach = BroadPhaseOf(sc).reach;
    constexpr int kRoom = ControllerReach::kNeighbours;
    // A move that may use the lists touches, within its margin, only bodies whose centres are
    // within 2 * radius + margin of its own (along x and along z) at the time. The mover's new
    // centre is within the slack and a step of where it was listed, the others' within the
    // slack. The rest covers the rounding, which is far smaller within kNearBound.
    const float within = (2 * reach.radius + kNearMargin + 2 * kListSlack + kListStep) * 1.001f + 0.02f;
    const size_t n = reach.tracks.size();
    const float* cx = reach.centerX.data();
    const float* cz = reach.centerZ.data();
    int* counts = reach.neighbourCount.data();
    std::fill_n(counts, n, 0);
    auto add = [&](size_t to, int who) {
        int& count = counts[to];
        if (count < 0) return;
        if (count == kRoom) {
            count = -1;  // too many: this body's moves ask the grid
            return;
        }
        reach.neighbours[to * kRoom + static_cast<size_t>(count++)] = who;
    };
    // A body's neighbours are all others whose centres are within reach of its own along both
    // axes, whoever finds them. They are found by a sweep along the axis the bodies are more
    // spread out on: in that order, each body looks at those after it until one is further
    // along than the reach (the order's differences only grow), and each pair found is told to
    // both. A body off the numbers along either axis (NaN or infinite) is within no one's
    // reach, and is put last.
    float lowX = std::numeric_limits<float>::infinity(), highX = -lowX, lowZ = lowX, highZ = -lowX;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(cx[i]) || !std::isfinite(cz[i])) continue;
        lowX = std::min(lowX, cx[i]);
        highX = std::max(highX, cx[i]);
        lowZ = std::min(lowZ, cz[i]);
        highZ = std::max(highZ, cz[i]);
    }
    const bool alongZ = highZ - lowZ > highX - lowX;
    const float* along = alongZ ? cz : cx;
    const float* across = alongZ ? cx : cz;
    auto key = [&](int i) {
        const size_t k = static_cast<size_t>(i);
        return std::isfinite(cx[k]) && std::isfinite(cz[k]) ? along[k] : std::numeric_limits<float>::infinity();
    };
    auto before = [&](int a, int b) { return key(a) < key(b); };
    std::vector<int>& order = reach.swept;
    if (order.size() != n || reach.sweptZ != alongZ) {
        order.resize(n);
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), before);
    } else {
        // Put in order again from the last: the bodies have moved little since.
        size_t shifts = 0;
        for (size_t k = 1; k < n && shifts <= 8 * n; ++k) {
            const int i = order[k];
            const float v = key(i);
            size_t m = k;
            for (; m > 0 && key(order[m - 1]) > v; --m, ++shifts) order[m] = order[m - 1];
            order[m] = i;
        }
        if (shifts > 8 * n) std::sort(order.begin(), order.end(), before);
    }
    reach.sweptZ = alongZ;
    for (size_t k = 0; k < n; ++k) {
        if (!(key(order[k]) < std::numeric_limits<float>::infinity())) break;  // the rest are off the numbers
        const size_t i = static_cast<size_t>(order[k]);
        const float a = along[i], c = across[i];
        for (size_t m = k + 1; m < n; ++m) {
            const size_t j = static_cast<size_t>(order[m]);
            if (!(along[j] - a <= within)) break;
            if (!(std::fabs(across[j] - c) <= within)) continue;
            add(i, static_cast<int>(j));
            add(j, static_cast<int>(i));
        }
    }
    // Each list in ascending order of places, as the moves walk them.
    for (size_t i = 0; i < n; ++i) {
        if (counts[i] > 1) std::sort(reach.neighbours.begin() + static_cast<long>(i * kRoom),
                                     reach.neighbours.begin() + static_cast<long>(i * kRoom) + counts[i]);
        reach.listedX[i] = cx[i];
        reach.listedZ[i] = cz[i];
    }
    reach.listed = true;
}

unsigned CharacterController::Move(Vec3 displacement) {
    if (!Usable()) {
        Log::Warning("CharacterController.Move called on inactive controller");
        return kCollidedNone;
    }
    unsigned flags = kCollidedNone;
    const Transform& own = transform();
    const Vec3 start = own.position();
    Vec3 pos = start + displacement;
    const Vec3 scale = own.lossyScale();
    const Vec3 offset = Scale(center, scale);
    const float r = RadiusFor(scale);
    const float h = HeightFor(scale);

    // Step out of other controllers sideways; they do not move. Only the controllers of active
    // objects are walked, in the order they joined the scene. A shortcut first finds those that
    // may be near enough to touch, and the walk over those (in the same order) is the full
    // walk's as long as the steps keep within the margin the shortcut was found with; straying
    // further, the move is worked out again over all of them. With many controllers the lists
    // of neighbours (for a short step) or the ground grid give them; with few, a pre-test over
    // every kept body, which lets through all that may touch anywhere within the margin, with
    // room to spare for rounding.
    Scene& sc = scene();
    const std::vector<Collider*>& active = sc.ActiveControllers();
    ControllerReach* bodies = nullptr;
    bool done = false;
    if (sc.HasEngine() && sc.useMoveShortcuts) {
        KeepBodies(sc);
        ControllerReach& reach = BroadPhaseOf(sc).reach;
        if (reach.usable) bodies = &reach;
        const GroundGrid& grid = sc.groundGrid();
        const float px = pos.x + offset.x, pz = pos.z + offset.z;
        // Room for every controller, so that listing one is a store.
        if (reach.candidates.size() < active.size()) reach.candidates.resize(active.size());
        Listed order{reach.candidates.data()};
        const bool shortcut = bodies && std::isfinite(pos.x) && std::isfinite(pos.z);
        const bool bounded = shortcut && std::fabs(pos.x) <= kNearBound && std::fabs(pos.z) <= kNearBound &&
                             std::fabs(offset.x) <= kNearBound && std::fabs(offset.z) <= kNearBound &&
                             reach.offset <= kNearBound;
        // A body at NaN touches everyone, but the grid bins it far away: then all are walked.
        const bool asGrid = sc.useGroundGrid && active.size() >= kGridFrom && reach.lost == 0;
        const std::vector<int>& activeOf = reach.activeOfTrack;
        float margin = 0;
        if (bounded) {
            // The pre-test: within the margin (a square of half side m) the centre comes at
            // most m * sqrt(2) nearer to anyone; the rest of the room covers the rounding of the
            // distances, which is far smaller with coordinates and offsets within kNearBound.
            // Its own body is passed over by the walk.
            margin = kNearMargin;
            const float out = r + kNearMargin * 1.5f + 0.01f;
            const float *cx = reach.centerX.data(), *cz = reach.centerZ.data(), *radii = reach.radii.data();
            const int self = activeOf[static_cast<size_t>(own.trackId())];
            // On the ground plane only: those at another height are let through, and the walk
            // passes them over.
            auto apart = [&](size_t i) {
                const float dx = px - cx[i], dz = pz - cz[i], t = out + radii[i];
                return dx * dx + dz * dz > t * t * 1.002f;
            };
            // A short step in a large army: of its neighbours, listed in order. Those left out
            // cannot be touched within the margin, and those let through that cannot be are
            // passed over by the walk, so the walk ends where it would over all. The lists
            // hold for a body no larger than the kept ones whose new centre is within the
            // slack and a step of where it was listed.
            const size_t me = static_cast<size_t>(self);
            const bool shortStep = asGrid && r <= reach.radius && std::fabs(displacement.x) <= kListStep &&
                                   std::fabs(displacement.z) <= kListStep;
            if (shortStep && !reach.listed) ListNeighbours(sc);
            const float onList = kListSlack + kListStep;
            const bool listedNear = shortStep && std::fabs(px - reach.listedX[me]) <= onList &&
                                    std::fabs(pz - reach.listedZ[me]) <= onList;
            const int listedCount = listedNear ? reach.neighbourCount[me] : -1;
            if (listedCount >= 0) {
                const int* near = reach.neighbours.data() + me * ControllerReach::kNeighbours;
                // Four at a time, the same sums as one at a time.
                const Floats4 vx = Floats4{} + px, vz = Floats4{} + pz, vout = Floats4{} + out;
                int k = 0;
                for (; k + 4 <= listedCount; k += 4) {
                    const size_t a = static_cast<size_t>(near[k]), b = static_cast<size_t>(near[k + 1]),
                                 c = static_cast<size_t>(near[k + 2]), d = static_cast<size_t>(near[k + 3]);
                    const Ints4 lanes = Apart4(vx, vz, vout, Floats4{cx[a], cx[b], cx[c], cx[d]},
                                               Floats4{cz[a], cz[b], cz[c], cz[d]}, Floats4{radii[a], radii[b], radii[c], radii[d]});
                    if (AllApart(lanes)) continue;
                    for (int l = 0; l < 4; ++l)
                        if (!lanes[l]) order.Add(near[k + l]);
                }
                for (; k < listedCount; ++k)
                    if (!apart(static_cast<size_t>(near[k]))) order.Add(near[k]);
            } else if (asGrid) {
                // Of those the grid gives.
                const float extent = (r + reach.radius + reach.offset + margin) * 1.001f + 0.01f;
                grid.ForEachNear(px, pz, extent, [&](int id) {
                    const int i = static_cast<size_t>(id) < activeOf.size() ? activeOf[static_cast<size_t>(id)] : -1;
                    if (i >= 0 && i != self && !apart(static_cast<size_t>(i))) order.Insert(i);
                });
            } else {
                // Of all, four at a time. A padding body is apart.
                const size_t padded = (active.size() + 3) & ~size_t{3};
                const Floats4 vx = Floats4{} + px, vz = Floats4{} + pz, vout = Floats4{} + out;
                for (size_t i = 0; i < padded; i += 4) {
                    const Ints4 lanes = Apart4(vx, vz, vout, Load4(cx + i), Load4(cz + i), Load4(radii + i));
                    if (AllApart(lanes)) continue;
                    for (int k = 0; k < 4; ++k)
                        if (!lanes[k] && static_cast<int>(i) + k != self) order.Add(static_cast<int>(i) + k);
                }
            }
        } else if (shortcut && asGrid) {
            margin = kGridMargin;
            const float extent = (r + reach.radius + reach.offset + margin) * 1.001f + 0.01f;
            grid.ForEachNear(px, pz, extent, [&](int id) {
                const int i = static_cast<size_t>(id) < activeOf.size() ? activeOf[static_cast<size_t>(id)] : -1;
                if (i >= 0) order.Insert(i);
            });
        }
        if (margin > 0) {
            Vec3 tried = pos;
            unsigned triedFlags = flags;
            if (StepOut(tried, triedFlags, displacement, offset, r, h, order, margin, bodies)) {
                pos = tried;
                flags = triedFlags;
                done = true;
            }
        }
    }
    if (!done) {
        struct All {
            size_t n;
            size_t size() const { return n; }
            int operator[](size_t i) const { return static_cast<int>(i); }
        };
        StepOut(pos, flags, displacement, offset, r, h, All{active.size()}, 0, bodies);
    }

    // Stand on the ground, looking for it from the higher of the old and new centre so that a
    // long fall cannot pass through it.
    float feet = pos.y + offset.y - h * 0.5f;
    auto ground = physics::GroundHeight(scene(), pos.x, pos.z, std::max(start.y, pos.y) + offset.y);
    grounded_ = false;
    if (ground && feet <= *ground + skinWidth) {
        if (feet < *ground) pos.y += *ground - feet;
        flags |= kCollidedBelow;
        grounded_ = true;
    }
    transform().SetPosition(pos);
    return flags;
}

// ---- Rigidbody ---------------------------------------------------------------------------

void Rigidbody::FixedUpdate() {
    float dt = engine().time().fixedDeltaTime();
    if (useGravity) velocity += engine().gravity * dt;
    transform().SetPosition(transform().position() + velocity * dt);
}

// ---- Queries -----------------------------------------------------------------------------

std::optional<RaycastHit> physics::Raycast(Scene& scene, const Ray& ray, float maxDistance, unsigned layerMask) {
    std::optional<RaycastHit> best;
    for (Collider* c : scene.colliders()) {
        if (!c || !c->Usable() || c->isTrigger) continue;
        int layer = c->gameObject()->layer;
        if (layer < 0 || layer > 31 || !(layerMask & (1u << layer))) continue;
        auto t = c->Raycast(ray, maxDistance);
        if (t && (!best || *t < best->distance)) best = RaycastHit{c, c->gameObject(), ray.GetPoint(*t), *t};
    }
    return best;
}

std::optional<float> physics::GroundHeight(Scene& scene, float x, float z, float fromY) {
    std::optional<float> best;
    // Only the boxes of active objects, in the order they joined the scene.
    for (Collider* c : scene.ActiveBoxes()) {
        if (c->isTrigger || !c->enabled) continue;
        auto* box = static_cast<BoxCollider*>(c);
        auto top = box->TopAt(x, z);
        if (top && *top <= fromY && (!best || *top > *best)) best = top;
    }
    return best;
}

}  // namespace platform
