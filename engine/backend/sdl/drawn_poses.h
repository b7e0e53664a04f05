// Where a frame draws what the fixed physics steps move: between the last two steps.
//
// Physics steps every 0.02 s of game time and the display shows a frame every 1/60 s, so a body
// drawn at its pose of the last step moves by a step in five frames of six and stands still in
// the sixth. `DrawnPoses` records, after every fixed step, the position of each simulated
// dynamic body whose renderers the drawer has drawn, and the drawer places such a renderer
// where its body was `Time::fixedStepFraction()` of the way from its pose of the step before
// the last one to that of the last one. The drawn time then runs one fixed step behind game
// time, evenly from frame to frame.
//
// Only what is drawn moves: transforms, bodies and everything game code reads keep the step's
// poses. A renderer is drawn where its transform is when its body is absent, not simulated or
// not dynamic, when the last two steps were not both recorded for it, when anything moved the
// body's transform since the last step (a teleport, code in an update), or when the last step
// moved it farther than its speed could have (a teleport by the physics itself); a straight
// line between the two poses cuts the corner of a bounce within the step. Positions only:
// rotations are drawn as they are. The window's drawer uses it; off-screen pictures leave it
// off unless asked (`OffscreenRenderer::SetInterpolation`), so tests and pictures stay exact.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Renderer;
class Rigidbody2D;
class Transform;
}  // namespace eng

namespace eng::sdl {

class DrawnPoses final : public EngineModule {
  public:
    /// The current engine's, made on first use; nullptr without an engine.
    static DrawnPoses* GetOrCreate();

    /// Where `r`, whose transform is at `position`, is drawn this frame (see the header
    /// comment). The first call for a renderer finds the body it moves with (on its object or
    /// the nearest ancestor) and starts recording that body from the next step.
    Vector3 DrawnPosition(Renderer* r, Vector3 position);

    void FixedStep(float dt) override;
    void AfterFixedStep() override;

  private:
    struct Track {
        Ref<Rigidbody2D> body;
        Transform* transform = nullptr;  // the body's, while the body lives
        uint64_t bodyId = 0;
        Vector2 prev{}, cur{};
        uint64_t prevStep = 0, curStep = 0;  // 0: not recorded
        bool used = false;
    };
    // A renderer's (or a body's) entry, indexed by its object slot; `id` tells a stale one.
    struct Link {
        uint64_t id = ~uint64_t{0};  // the object's instance id (no object has this one)
        int32_t track = -1;          // -1: no body
        uint64_t bodyId = 0;
    };
    int32_t TrackOf(Rigidbody2D* body);
    static Link& At(std::vector<Link>& v, uint32_t slot);

    std::vector<Track> tracks_;
    std::vector<int32_t> free_;
    std::vector<Link> renderers_;  // by renderer slot
    std::vector<Link> bodies_;     // by body slot
    uint64_t step_ = 1;            // steps so far, plus one (0 means "never")
};

}  // namespace eng::sdl
