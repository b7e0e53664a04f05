#include "engine/render/debug_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/time.h"

namespace eng::Debug {
namespace {

struct Queue {
    std::vector<DebugLine> lines;
    int prunedFrame = -1;
    double prunedTime = 0;
};

Queue& Q() {
    static Queue q;
    return q;
}

// Drops the lines that are no longer shown, once per frame (or at once after a clock reset).
void Prune() {
    Queue& q = Q();
    const int frame = Time::frameCount();
    const double now = Time::timeAsDouble();
    if (frame == q.prunedFrame && now >= q.prunedTime) return;
    q.prunedFrame = frame;
    q.prunedTime = now;
    std::erase_if(q.lines, [&](const DebugLine& l) {
        if (l.frame > frame || l.drawnAt > now) return true;  // queued under an older clock
        if (l.frame == frame) return false;
        return now >= l.drawnAt + static_cast<double>(l.duration);
    });
}

}  // namespace

void DrawLine(Vector3 start, Vector3 end, Color color, float duration) {
    if (!Application::isEditor()) return;
    Prune();
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    Q().lines.push_back({start, end, color, Time::timeAsDouble(), duration, Time::frameCount()});
}

const std::vector<DebugLine>& DebugLines() {
    Prune();
    return Q().lines;
}

void ClearDebugLines() {
    Q().lines.clear();
}

}  // namespace eng::Debug
