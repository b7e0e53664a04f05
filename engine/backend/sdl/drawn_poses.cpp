/*
 * Smooths drawn motion by placing a renderer between the last two recorded positions of its body.
 * Drawing a renderer links it to a track for its body; each fixed step then advances the step
 * count and stamps the new position into the tracks. Links are found by object slot and checked by
 * instance id, and a track is used only if its stamps are the latest two steps.
 */
#include "engine/backend/sdl/drawn_poses.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/physics2d.h"
#include "engine/render/render.h"

namespace eng::sdl {

DrawnPoses* DrawnPoses::GetOrCreate() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (auto* p = e->GetModule<DrawnPoses>()) return p;
    return e->CreateModule<DrawnPoses>();
}

// The reference lasts only until the same vector grows again.
DrawnPoses::Link& DrawnPoses::At(std::vector<Link>& v, uint32_t slot) {
    if (slot >= v.size()) v.resize(static_cast<size_t>(slot) + 1);  // growth only
    return v[slot];
}

int32_t DrawnPoses::TrackOf(Rigidbody2D* body) {
    const uint64_t id = body->GetInstanceID();
    Link& link = At(bodies_, body->slot());
    // The track may have been freed and given to another body since, so its own id is checked too.
    if (link.id == id && link.track >= 0 && tracks_[static_cast<size_t>(link.track)].used &&
        tracks_[static_cast<size_t>(link.track)].bodyId == id)
        return link.track;
    int32_t k;
    if (!free_.empty()) {
        k = free_.back();
        free_.pop_back();
    } else {
        k = static_cast<int32_t>(tracks_.size());
        tracks_.emplace_back();
    }
    Track& t = tracks_[static_cast<size_t>(k)];
    // Clears the step stamps, so a reused track never blends with its former body's positions.
    t = Track{};
    t.body = body;
    t.transform = body->transform();
    t.bodyId = id;
    t.used = true;
    link.id = id;
    link.track = k;
    link.bodyId = id;
    return k;
}

Vector3 DrawnPoses::DrawnPosition(Renderer* r, Vector3 position) {
    const uint64_t id = r->GetInstanceID();
    Link& link = At(renderers_, r->slot());
    if (link.id != id) {
        // First drawn: the body it moves with, on its object or the nearest ancestor.
        link = Link{};
        link.id = id;
        for (Transform* t = r->transform(); t; t = t->parent())
            if (auto* body = t->gameObject()->GetComponent<Rigidbody2D>()) {
                // This may grow `bodies_` but not `renderers_`, so `link` stays valid.
                link.track = TrackOf(body);
                link.bodyId = body->GetInstanceID();
                break;
            }
    }
    if (link.track < 0) return position;
    const Track& t = tracks_[static_cast<size_t>(link.track)];
    // Both of the last two steps recorded, for this very body.
    if (!t.used || t.bodyId != link.bodyId || t.curStep != step_ || t.prevStep + 1 != step_)
        return position;
    Rigidbody2D* body = t.body.get();
    if (!body) return position;
    // Nothing moved the body since the last step.
    const Vector3 now = t.transform->position();
    if (now.x != t.cur.x || now.y != t.cur.y) return position;
    // A step moves a body at most its speed times the step (a bounce only shortens the way).
    const Vector2 moved = t.cur - t.prev;
    // At speed 10 and a 0.02 s step the limit is 0.3001 units.
    const float reach = body->velocity().magnitude() * Time::kFixedDeltaTime * 1.5f + 1e-4f;
    if (moved.sqrMagnitude() > reach * reach) return position;
    // With a fraction of 0.25 and a step from x 1.0 to 1.2, the renderer is moved back by 0.15.
    // Subtracting from its own position keeps its offset from the body.
    const float back = 1.0f - Time::fixedStepFraction();
    return Vector3(position.x - moved.x * back, position.y - moved.y * back, position.z);
}

// Must run before `AfterFixedStep`, which stamps with this count. The first stamp is 2, so an
// unrecorded 0 never passes for the step before.
void DrawnPoses::FixedStep(float /*dt*/) {
    ++step_;
}

void DrawnPoses::AfterFixedStep() {
    for (size_t k = 0; k < tracks_.size(); ++k) {
        Track& t = tracks_[k];
        if (!t.used) continue;
        Rigidbody2D* body = t.body.get();
        if (!body) {
            t.used = false;
            free_.push_back(static_cast<int32_t>(k));  // growth only
            continue;
        }
        if (!body->isActiveAndEnabled() || !body->isSimulated() ||
            body->bodyType != RigidbodyType2D::Dynamic) {
            // A body that becomes dynamic or active again needs two fresh steps before it is
            // smoothed.
            t.curStep = t.prevStep = 0;
            continue;
        }
        const Vector3 p = t.transform->position();
        t.prev = t.cur;
        t.prevStep = t.curStep;
        t.cur = Vector2(p.x, p.y);
        t.curStep = step_;
    }
}

}  // namespace eng::sdl
