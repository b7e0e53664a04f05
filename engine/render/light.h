// Lights: a colour and an intensity that shading reads.
//
// A light is data that renderers with lighting read; this 2D engine's sprite drawer does not
// light its shapes, so a light changes nothing on screen by itself and is read by code and
// tests. `intensity` is a plain multiplier (0 = off); negative values are kept as set.
//
// Data name "Light" with fields "lightType" ("Directional", "Point", "Spot"; "type" names the
// component in data), "color", "intensity",
// "range".
#pragma once

#include <utility>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

template <>
struct EnumNames<LightType> {
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> n = {
            {"Spot", 0}, {"Directional", 1}, {"Point", 2}};
        return n;
    }
};

class Light : public Behaviour {
  public:
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1.0f;
    /// Reach of a point or spot light in world units.
    float range = 10.0f;
};

}  // namespace eng
