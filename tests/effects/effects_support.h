// Helpers of the effect component tests: objects whose designer fields are set before their
// creation callbacks run, and approximate comparisons of vectors, colours and rotations.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace effects_test {

/// Creates an inactive object, lets `setUp` add components and set their fields, then activates
/// it, so Awake and OnEnable see the designer values, as when a scene is loaded.
inline eng::GameObject* Build(eng::Scene& scene, const std::string& name,
                              const std::function<void(eng::GameObject*)>& setUp,
                              eng::Transform* parent = nullptr) {
    eng::GameObject* go = scene.CreateGameObject(name, parent);
    go->SetActive(false);
    setUp(go);
    go->SetActive(true);
    return go;
}

inline void ExpectNear(eng::Vector3 a, eng::Vector3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

inline void ExpectNear(eng::Color a, eng::Color b, float tol = 1e-5f) {
    EXPECT_NEAR(a.r, b.r, tol);
    EXPECT_NEAR(a.g, b.g, tol);
    EXPECT_NEAR(a.b, b.b, tol);
    EXPECT_NEAR(a.a, b.a, tol);
}

/// Angle in degrees between two rotations (0 when they are the same rotation).
inline float AngleBetween(eng::Quaternion a, eng::Quaternion b) {
    return eng::Quaternion::Angle(a.normalized(), b.normalized());
}

/// Signed angle folded into (-180, 180].
inline float Signed(float degrees) {
    while (degrees > 180.0f) degrees -= 360.0f;
    while (degrees <= -180.0f) degrees += 360.0f;
    return degrees;
}

}  // namespace effects_test
