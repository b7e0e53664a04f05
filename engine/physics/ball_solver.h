// The swept-circle solver of the 2D physics world (engine-internal).
//
// It moves the bodies that can only ever meet static shapes and triggers: a dynamic
// Rigidbody2D with frozen rotation whose one collider is a solid, frictionless CircleCollider2D
// without offset on the body's own object, on a layer that ignores itself, with no collider of
// a Box2D body on a layer it collides with (`physics2d.cpp` decides, from the layer matrix and
// the body). Such a ball never touches another ball, so it is stepped alone against a uniform
// grid of the static shapes (the colliders without a Rigidbody2D: boxes, rotated or not, with
// their edge radius, and circles), which stay in Box2D too for the bodies Box2D moves.
//
// One step of a ball, in this fixed order:
//   v += dt * (gravityScale * gravity + force / mass);  v *= 1 / (1 + dt * linearDrag);
//   the displacement d = dt * v is swept as the ball's centre moving along a segment against
//   every shape grown by the ball's radius (a box grown by radius + edgeRadius has rounded
//   corners); at the first contact the centre stops on the grown shape, v and the rest of d are
//   reflected on the face or corner normal n as x -= (1 + e) (x . n) n with e the larger of the
//   two bounciness values (the way Box2D mixes restitution: e = 1 is the exact mirror image),
//   and the rest is swept again, up to `kMaxHitsPerStep` contacts a step (after that the ball
//   waits for the next step where it is). A shape is met only when the centre moves into it,
//   so a ball never passes through one at any speed, and one that starts touching a shape
//   (within `kSkin`) and moves into it bounces at once, while moving away or along it does not.
// Reports (appended in ball order, and along each ball's path in path order): a collision
// enter when the ball meets a solid shape it was not touching at the end of its last step
// (touching: its surface within `kSkin`), with the contact point on the shape's surface, the
// normal and the ball's velocity just before the bounce, so a resting or sliding ball reports
// a shape once; a trigger enter when its path comes into a trigger it was not in (touching it
// counts; an overlap ends where the path is found farther than `kSkin` outside it, at the end of
// a step or at a contact, so a ball resting on a trigger's edge enters it once). Each ball keeps at
// most `kMaxTouching` touching shapes and `kMaxOverlaps` overlapped triggers; one more is reported
// again at its next meeting. No library transcendental is called (sqrt is exact in IEEE
// arithmetic), and the engine builds with -ffp-contract=off, so the same inputs give the same bits
// in every build. A steady step makes no heap call: buffers keep their capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace eng {

class Collider2D;
class Rigidbody2D;
class Transform;
struct ContactEvent2D;

class BallSolver2D {
  public:
    static constexpr int kMaxHitsPerStep = 16;
    static constexpr int kMaxTouching = 4;
    static constexpr int kMaxOverlaps = 6;
    /// Contact distance: a surface this close counts as touching.
    static constexpr float kSkin = 1.0e-4f;

    enum class Kind : uint8_t { Box, Circle };

    struct ShapeKey {
        int32_t index = -1;
        uint32_t serial = 0;
    };

    struct Shape {
        Collider2D* collider = nullptr;
        Transform* transform = nullptr;
        uint64_t version = 0;  // transform WorldVersion when the pose was read
        uint32_t serial = 0;   // 0: free slot
        int layer = -1;        // -1: out of range, meets every layer
        Kind kind = Kind::Box;
        bool trigger = false;
        bool active = false;  // not on its way out
        float bounciness = 1;
        float localX = 0, localY = 0;  // centre in the collider's transform frame (scaled)
        float hx = 0, hy = 0;          // box half extents
        float radius = 0;              // circle radius, or box edge radius
        float cx = 0, cy = 0;          // world centre
        float ux = 1, uy = 0;          // world x axis of the shape
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
    };

    struct Ball {
        // The fields every step reads come first.
        float px = 0, py = 0, vx = 0, vy = 0;
        float fx = 0, fy = 0;  // force added since the last step
        float radius = 0;      // 0 until its collider joins
        float gravityScale = 1;
        float linearDrag = 0;
        float invMass = 1;
        float bounciness = 1;
        uint32_t mask = 0;  // layers it meets
        bool running = false;
        bool root = true;      // transform without a parent
        bool leaving = false;  // body or object on its way out (read when a request was made)
        uint8_t touchCount = 0;
        uint8_t overlapCount = 0;
        Transform* transform = nullptr;
        uint64_t version = 0;  // transform WorldVersion after the last write or read
        Rigidbody2D* body = nullptr;
        Collider2D* collider = nullptr;  // nullptr until its collider joins
    };
    /// A ball's touching shapes and overlapped triggers (the first touchCount and overlapCount),
    /// kept beside the balls rather than in them: a step reads them only after a contact.
    struct BallSets {
        ShapeKey touching[kMaxTouching];
        ShapeKey overlaps[kMaxOverlaps];
    };

    /// The first solid contact of a swept circle.
    struct SweepHit {
        Collider2D* collider = nullptr;
        float fraction = 0;  // of the translation
        Vector2 normal{};
    };

    BallSolver2D();

    // Static shapes. The pose follows the transform; sizes are fixed when added.
    int AddShape(Collider2D* c, Kind kind, float hx, float hy, float radius);
    void RemoveShape(int index);
    void SetShapeTrigger(int index, bool trigger);
    /// Reads moved transforms, shapes on their way out and changed layers; rebuilds the grid
    /// when anything changed. Called before each step and each query.
    void RefreshShapes(bool layersChanged);
    int ShapeCount() const { return liveShapes_; }

    // Balls. Indices change when a ball is removed (the last one takes its place); the body's
    // impl keeps its own index current.
    int AddBall(Rigidbody2D* rb, Transform* t);
    void RemoveBall(int index);
    Ball& ball(int index) { return balls_[static_cast<size_t>(index)]; }
    const std::vector<Ball>& balls() const { return balls_; }
    /// Carries a transform moved by code to its ball now.
    void ReadTransform(Ball& b);

    /// Moves every running ball by one step and appends its reports to `out`.
    void Step(float dt, Vector2 gravity, std::vector<ContactEvent2D>& out);

    /// The first solid shape on `mask` that a circle of `radius` swept from `origin` by
    /// `translation` meets, by the balls' own rule (the grid must be current).
    bool Sweep(Vector2 origin, float radius, Vector2 translation, uint32_t mask, SweepHit& hit);

    /// The first running ball with a collider on `mask` (by its layer) that a circle of `radius`
    /// (0: a ray) swept from `origin` by `translation` meets, moving into it; `skipInside`
    /// passes over a ball whose circle holds the origin (a ray's rule).
    bool SweepBalls(Vector2 origin, float radius, Vector2 translation, uint32_t mask,
                    bool skipInside, SweepHit& hit) const;

    /// The balls' layer masks from the collision matrix (bit L of collide[a]: a meets L).
    void RefreshMasks(const uint32_t* collide);

  private:
    /// What a query reads of a shape, packed apart from the rest so the grid walk stays in a
    /// few cache lines: its bounds (the shape's minX .. maxY), the query stamp, its layer and
    /// whether it is a trigger. Kept in step with `shapes_` wherever those change.
    struct Cull {
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        uint32_t stamp = 0;
        int16_t layer = -1;
        bool trigger = false;
    };
    void SyncCull(size_t i);
    void RebuildGrid();
    void RebuildClearance();
    /// Whether no shape's bounds come within `reach` of the point (x, y) on either axis, by the
    /// clearance grid: then a query of the square of half side `reach` round it finds nothing.
    bool Clear(float x, float y, float reach) const;
    /// Cells [a, b] of one axis that the interval [lo, hi] meets, clamped to the grid.
    void CellRange(float lo, float hi, float origin, int n, int& a, int& b) const;
    void ReadPose(Shape& s);
    /// Indices of live, active shapes whose box meets the given box, in a fixed order (cells
    /// row by row, each cell's shapes in ascending order, each shape where it is first met),
    /// split into the solid shapes and the triggers on the layers of `mask` (a shape without a
    /// layer meets every mask), each list in that order.
    void Query(float minX, float minY, float maxX, float maxY, uint32_t mask);
    void MoveBall(Ball& b, float dt, Vector2 gravity, std::vector<ContactEvent2D>& out);
    void EndOfStepSets(Ball& b);
    /// Forgets the triggers the ball's centre has left (at each contact on its path), so a path
    /// that comes back into one within the same step enters it again.
    void DropLeftTriggers(Ball& b);
    bool Meets(const Ball& b, const Shape& s) const {
        return s.layer < 0 || ((b.mask >> s.layer) & 1u);
    }

    std::vector<Shape> shapes_;
    std::vector<int32_t> freeShapes_;
    int liveShapes_ = 0;
    uint32_t nextSerial_ = 1;
    uint32_t queryStamp_ = 0;
    bool gridDirty_ = true;

    // Uniform grid (cells in rows, each listing shape indices in ascending order).
    float gridX_ = 0, gridY_ = 0, cell_ = 1, invCell_ = 1;
    int cols_ = 0, rows_ = 0;
    std::vector<uint32_t> cellStart_;
    std::vector<int32_t> cellItems_;
    std::vector<uint32_t> cellCursor_;
    // The clearance grid: kClearanceSplit cells a side in each grid cell, each holding how many
    // of its cells away (along both axes at once, capped at 255) the nearest one is that a
    // shape's bounds, widened by one of its cells, touch (0: touched).
    static constexpr int kClearanceSplit = 8;
    float clearInv_ = 0, clearCell_ = 0;
    int clearCols_ = 0, clearRows_ = 0;
    std::vector<uint8_t> clearance_;
    std::vector<int32_t> solids_;    // the last query's solid shapes: the first solidCount_
    std::vector<int32_t> triggers_;  // and its triggers: the first triggerCount_
    size_t solidCount_ = 0, triggerCount_ = 0;
    std::vector<Cull> cull_;
    uint64_t destroyEpoch_ = 0;  // Object::DestroyEpoch() when the balls' `leaving` was read

    BallSets& SetsOf(const Ball& b) { return sets_[static_cast<size_t>(&b - balls_.data())]; }

    std::vector<Ball> balls_;
    std::vector<BallSets> sets_;  // beside balls_, index for index
};

}  // namespace eng
