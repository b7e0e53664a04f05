// A short-lived line through given points, its width animated along a designer curve.
//
// A draw call (`InitLineRenderer`, `DrawLine`) sets the points of the line renderer on the
// component's object and starts an animation that, every frame from the call on, sets the
// line's start and end width to `animCurve`(timer / `duration`) and advances the timer by the
// frame's game-time step; on the first frame whose timer is strictly past `duration` it drops
// every point (the line is erased) and ends. The first step runs inside the draw call.
//
// A draw call does not stop an animation already running: overlapping draws animate side by
// side, and the earlier one erases the line when it ends, cutting the later line short. The
// animation stops with the component (disabled or destroyed) and when the line renderer is
// destroyed. An object without a line renderer logs an error on a draw call and draws nothing.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/render.h"

class LineRendererController : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    /// Line width over the animation's normalised time (a constant 0.1 on a fresh component).
    eng::AnimationCurve animCurve = eng::AnimationCurve::Constant(0, 1, 0.1f);
    /// Seconds of game time.
    float duration = 2.0f;

    /// The line being drawn, taken from the object on each draw call.
    eng::Ref<eng::LineRenderer> lineRender;

    /// Sets the line's points to `positionList`, in order, and starts the animation.
    void InitLineRenderer(const std::vector<eng::Vector3>& positionList);
    /// The same with exactly two points, start then end.
    void DrawLine(eng::Vector3 startPoint, eng::Vector3 endPoint);
    eng::Coroutine CoLineRenderAnim(float duration);
};
