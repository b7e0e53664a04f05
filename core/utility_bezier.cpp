/*
 * Evaluates the curves as weighted sums of their control points and samples them into point lists.
 * The three list functions share one template that checks the count, allocates, samples and
 * optionally logs; they differ only in the point function their lambda calls and in the log flag.
 * No state is kept between calls.
 */
#include "core/utility_bezier.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"

namespace {

// Runs before the list is allocated, so a negative count never reaches the cast to size_t, where
// -1 would turn into a huge size. `op` names the public function in the message.
void CheckSegmentNum(int segmentNum, const char* op) {
    if (segmentNum < 0 || segmentNum > UtilityBezier::kMaxSegmentNum)
        throw std::invalid_argument(std::string("UtilityBezier.") + op + ": segmentNum " +
                                    std::to_string(segmentNum) + " is outside 0.." +
                                    std::to_string(UtilityBezier::kMaxSegmentNum));
}

void LogPoint(eng::Vector3 p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    eng::Debug::Log(buf);
}

// Calls `curve` once for each point, in order of rising t. With `segmentNum` 4 the samples lie at
// t = 0.25, 0.5, 0.75 and 1; with 0 the loop body, and so the division, never runs.
template <class Curve>
std::vector<eng::Vector3> Polyline(int segmentNum, bool log, const char* op, Curve curve) {
    CheckSegmentNum(segmentNum, op);
    std::vector<eng::Vector3> points(static_cast<size_t>(segmentNum));
    for (int i = 1; i <= segmentNum; ++i) {
        // Both operands are converted first: an integer division would give 0 for every point but
        // the last. At i = segmentNum the quotient is exactly 1.
        const float t = static_cast<float>(i) / static_cast<float>(segmentNum);
        points[static_cast<size_t>(i - 1)] = curve(t);
        if (log) LogPoint(points[static_cast<size_t>(i - 1)]);
    }
    return points;
}

}  // namespace

eng::Vector3 UtilityBezier::CalculateLineBezierPoint(float t, eng::Vector3 p0, eng::Vector3 p1) {
    return p0 * (1 - t) + p1 * t;
}

eng::Vector3 UtilityBezier::CalculateCubicBezierPoint(float t, eng::Vector3 p0, eng::Vector3 p1,
                                                      eng::Vector3 p2) {
    // The weights sum to 1: t = 0.25 gives 0.5625, 0.375 and 0.0625.
    const float u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

eng::Vector3 UtilityBezier::CalculateThreePowerBezierPoint(float t, eng::Vector3 p0,
                                                           eng::Vector3 p1, eng::Vector3 p2,
                                                           eng::Vector3 p3) {
    // At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125, so the two inner points pull
    // hardest mid-curve.
    const float u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * t * u * u) + p2 * (3 * t * t * u) + p3 * (t * t * t);
}

std::vector<eng::Vector3> UtilityBezier::GetLineBeizerList(eng::Vector3 startPoint,
                                                           eng::Vector3 endPoint, int segmentNum) {
    return Polyline(segmentNum, true, "GetLineBeizerList",
                    [&](float t) { return CalculateLineBezierPoint(t, startPoint, endPoint); });
}

std::vector<eng::Vector3> UtilityBezier::GetCubicBeizerList(eng::Vector3 startPoint,
                                                            eng::Vector3 controlPoint,
                                                            eng::Vector3 endPoint, int segmentNum) {
    return Polyline(segmentNum, true, "GetCubicBeizerList", [&](float t) {
        return CalculateCubicBezierPoint(t, startPoint, controlPoint, endPoint);
    });
}

std::vector<eng::Vector3> UtilityBezier::GetThreePowerBeizerList(eng::Vector3 startPoint,
                                                                 eng::Vector3 controlPoint1,
                                                                 eng::Vector3 controlPoint2,
                                                                 eng::Vector3 endPoint,
                                                                 int segmentNum) {
    return Polyline(segmentNum, false, "GetThreePowerBeizerList", [&](float t) {
        return CalculateThreePowerBezierPoint(t, startPoint, controlPoint1, controlPoint2,
                                              endPoint);
    });
}
