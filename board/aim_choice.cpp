/*
 * One pass over the board's children gathers the circles and the lowest row of bricks, then draws
 * from the random stream pick and shift a target, which a separate step turns into a direction.
 */
#include "board/aim_choice.h"

#include <vector>

#include "board/brick_controller.h"
#include "board/brick_manager.h"
#include "board/circle_bonus_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace aim_choice {

eng::Vector3 ChooseTarget(const BrickManager& board, eng::RandomStream& rng) {
    std::vector<eng::Vector3> lowest, circles;
    float lowY = 1e9f;
    if (const eng::Transform* parent = board.brickParent.get()) {
        for (eng::Transform* child : parent->children()) {
            eng::GameObject* go = child->gameObject();
            if (go->IsDestroyRequested()) continue;
            eng::Vector3 p = child->position();
            if (go->GetComponent<CircleBonusController>()) {
                circles.push_back(p);
            } else if (go->GetComponent<BrickController>()) {
                // Only a drop of over 0.01 starts a new row: after bricks at y 3, one at 2 empties
                // the list, then joins it because 2 < 2.01.
                if (p.y < lowY - 0.01f) {
                    lowY = p.y;
                    lowest.clear();
                }
                if (p.y < lowY + 0.01f) lowest.push_back(p);
            }
        }
    }
    eng::Vector3 target(0, 2, 0);
    auto pick = [&rng](const std::vector<eng::Vector3>& from) {
        return from[static_cast<size_t>(rng.Range(0, static_cast<int>(from.size())))];
    };
    // With no circles, no value is drawn here, so the later draws come earlier in the stream.
    if (!circles.empty() && rng.value() < 0.4f) {
        target = pick(circles);
    } else if (!lowest.empty()) {
        target = pick(lowest);
    }
    // Separate statements fix which draw is x; as constructor arguments their order would be
    // unspecified.
    const float dx = rng.Range(-0.3f, 0.3f);
    const float dy = rng.Range(-0.3f, 0.3f);
    return eng::Vector3(target.x + dx, target.y + dy, 0);
}

eng::Vector3 DirectionTowards(eng::Vector3 start, eng::Vector3 point) {
    eng::Vector3 pointer(point.x, point.y, start.z);
    // From (0, 0), a point at (1, -2) gives (-1, 2).
    eng::Vector3 d = pointer.y >= start.y ? pointer - start : start - pointer;
    return d.normalized();
}

}  // namespace aim_choice
