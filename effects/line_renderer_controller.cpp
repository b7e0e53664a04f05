/*
 * Loads points into the object's line renderer and animates the line's width in a coroutine until
 * its time is up, then clears the points. Both draw calls end in InitLineRenderer, which fetches
 * the renderer, fills it and starts the animation.
 */
#include "effects/line_renderer_controller.h"

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

void LineRendererController::InitLineRenderer(const std::vector<eng::Vector3>& positionList) {
    lineRender = GetComponent<eng::LineRenderer>();
    eng::LineRenderer* line = lineRender.get();
    if (!line) {
        eng::Debug::LogError("LineRendererController on \"" + gameObject()->name() +
                             "\" has no LineRenderer on its object; nothing is drawn");
        return;
    }
    // The count is set first so that every index written below exists. An empty list leaves no
    // points, yet the animation still runs.
    line->SetPositionCount(static_cast<int>(positionList.size()));
    for (size_t i = 0; i < positionList.size(); ++i)
        line->SetPosition(static_cast<int>(i), positionList[i]);
    StartCoroutine(CoLineRenderAnim(duration));
}

void LineRendererController::DrawLine(eng::Vector3 startPoint, eng::Vector3 endPoint) {
    InitLineRenderer({startPoint, endPoint});
}

// The parameter hides the field of the same name: changing the field during an animation affects
// only later draws, while `animCurve` is read live every frame.
eng::Coroutine LineRendererController::CoLineRenderAnim(float duration) {
    // Each animation keeps the renderer it was started for.
    eng::Ref<eng::LineRenderer> line = lineRender;
    float timer = 0;
    for (;;) {
        eng::LineRenderer* l = line.get();
        if (!l) co_return;
        // Strictly greater, so a timer equal to the duration still shows the width at the curve's
        // end. A zero duration therefore draws that width once before the line is erased.
        if (timer > duration) {
            l->SetPositionCount(0);
            co_return;
        }
        // A zero duration would divide by zero: treat it as already at the end.
        const float w = animCurve.Evaluate(duration > 0 ? timer / duration : 1.0f);
        l->startWidth = w;
        l->endWidth = w;
        timer += eng::Time::deltaTime();
        co_await eng::WaitForNextFrame{};
    }
}

BB_REGISTER_TYPES(RegisterLineRendererController) {
    eng::Registry::Component<LineRendererController>("LineRendererController")
        .Field("animCurve", &LineRendererController::animCurve)
        .Field("duration", &LineRendererController::duration, eng::NonNegative());
}
