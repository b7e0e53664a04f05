// Points on line, second-degree and third-degree Bézier curves, singly or as polylines.
//
// Stateless static helpers on 3D points; t normally runs from 0 to 1 but is not clamped.
// The polylines hold `segmentNum` points at t = i / segmentNum for i = 1 .. segmentNum: the
// start point (t = 0) is left out and the last point is the end point.
#pragma once

#include <vector>

#include "engine/core/math.h"

class UtilityBezier {
  public:
    /// Largest `segmentNum` the polylines accept; a larger one is rejected like a negative one
    /// rather than attempting a huge allocation.
    static constexpr int kMaxSegmentNum = 1 << 20;

    /// (1 - t) p0 + t p1.
    static eng::Vector3 CalculateLineBezierPoint(float t, eng::Vector3 p0, eng::Vector3 p1);
    /// (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2: the curve with one control point.
    static eng::Vector3 CalculateCubicBezierPoint(float t, eng::Vector3 p0, eng::Vector3 p1,
                                                  eng::Vector3 p2);
    /// (1 - t)^3 p0 + 3 t (1 - t)^2 p1 + 3 t^2 (1 - t) p2 + t^3 p3.
    static eng::Vector3 CalculateThreePowerBezierPoint(float t, eng::Vector3 p0, eng::Vector3 p1,
                                                       eng::Vector3 p2, eng::Vector3 p3);

    // Polylines. A `segmentNum` below 0 or above kMaxSegmentNum throws std::invalid_argument;
    // 0 gives an empty list. The line and second-degree lists also write each point to the
    // engine log at information level, as "(x.xx, y.yy, z.zz)"; the third-degree list logs
    // nothing.
    static std::vector<eng::Vector3> GetLineBeizerList(eng::Vector3 startPoint,
                                                       eng::Vector3 endPoint, int segmentNum);
    static std::vector<eng::Vector3> GetCubicBeizerList(eng::Vector3 startPoint,
                                                        eng::Vector3 controlPoint,
                                                        eng::Vector3 endPoint, int segmentNum);
    static std::vector<eng::Vector3> GetThreePowerBeizerList(eng::Vector3 startPoint,
                                                             eng::Vector3 controlPoint1,
                                                             eng::Vector3 controlPoint2,
                                                             eng::Vector3 endPoint, int segmentNum);
};
