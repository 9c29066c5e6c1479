// The physics room's cache of one scene, the broad phase of the controllers' moves: the
// ground grid and the controllers' kept bodies. The scene holds it as its transform tracker,
// so that a tracked transform's move reaches the grid at once; nothing outside physics and the
// searches over the grid needs to see it, and a change here rebuilds only them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/physics_grid.h"
#include "platform/scene/scene.h"

namespace platform {

class Collider;

// The bodies of a scene's active controllers for their moves (physics.cpp), by their place in
// the scene's ActiveControllers: grid number, centre offset, world height and radius, with the largest
// radius and centre offset on the ground among them, and their world centres side by side.
// Found again when the list changed, a tracked object was scaled, re-parented or let go,
// or (looked at once a frame) a controller's own centre, radius or height changed; the
// centres follow the ground grid's log of moves. Usable when every active controller is a
// root that the ground grid tracks for it, so that the grid's positions are theirs.
struct ControllerReach {
    struct Shape {
        Vec3 center;
        float radius, height;
    };
    float radius = 0, offset = 0;
    long frame = -1;
    uint64_t builds = 0, scaleChanges = 0, untracks = 0, moves = 0;
    bool found = false, usable = false;
    std::vector<Collider*> controllers;      // the list they were found for
    std::vector<int> tracks, activeOfTrack;  // and each grid number's place in the list
    std::vector<Shape> shapes;               // the settings the bodies were found from
    std::vector<Vec3> offsets;
    std::vector<float> heights, radii;
    std::vector<float> centerX, centerY, centerZ;  // heights, radii and these padded to a multiple of four
    int lost = 0;           // bodies whose centre is NaN along x or z
    std::vector<int> candidates;      // scratch of a move
    // For moves in large armies: each body's neighbours, those whose centres stood within
    // the lists' reach of its own along x and z when they were listed, by their places in
    // ascending order (room for kNeighbours; a count of -1 when there were more), and the
    // centres then. They hold while no centre strays further than the lists' slack from
    // where it was listed.
    static constexpr int kNeighbours = 48;
    std::vector<int> neighbours, neighbourCount;
    std::vector<float> listedX, listedZ;
    bool listed = false;
    // Every body's place, in order along the axis the last listing swept (x, or z when
    // `sweptZ`): mostly still in order at the next.
    std::vector<int> swept;
    bool sweptZ = false;
};

class BroadPhase final : public TransformTracker {
public:
    GroundGrid grid;
    ControllerReach reach;

    void Moved(int track) override { grid.Moved(track); }
    void Scaled(int track) override {
        grid.NoteScaled();
        grid.Moved(track);
    }
};

// The scene's broad phase, made at its first use.
BroadPhase& BroadPhaseOf(Scene& scene);

}  // namespace platform
