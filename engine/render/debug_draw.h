// Debug lines: world-space line segments that development views draw over the scene.
//
// `Debug::DrawLine` queues a line for the renderer; the renderer reads the queue with
// `Debug::DebugLines()` during its render step and draws each line once per frame it is shown.
// A line is shown in the frame it was queued in and, for a positive duration, in every later
// frame until `duration` seconds of game time have passed (so lines stand still while the time
// scale is 0, like everything else on game time). Lines are collected only in development
// builds (`Application::isEditor()`); elsewhere `DrawLine` does nothing and costs nothing.
//
// The queue is process-wide and main-thread only. Expired lines are dropped once per frame, on
// the first call of the frame; the queue keeps its capacity, so a steady frame allocates nothing.
// A clock reset (a new Engine) drops lines queued under the old clock.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng::Debug {

struct DebugLine {
    Vector3 start;
    Vector3 end;
    Color color;
    /// Game time at which the line was queued, and how long it stays (0: this frame only).
    double drawnAt = 0;
    float duration = 0;
    int frame = 0;
};

/// Queues a line from `start` to `end` in world units. A negative or non-finite duration
/// counts as 0 (this frame only). No effect outside development builds.
void DrawLine(Vector3 start, Vector3 end, Color color = Color::white(), float duration = 0.0f);

/// The lines to show in the current frame, in the order they were queued. The reference is
/// valid until the next `DrawLine` or `ClearDebugLines`.
const std::vector<DebugLine>& DebugLines();

/// Forgets every queued line.
void ClearDebugLines();

}  // namespace eng::Debug
