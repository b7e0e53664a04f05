/*
 * Registers the light component with four data fields and requires intensity and range in data to
 * be non-negative.
 */
#include "engine/render/light.h"

namespace eng {

BB_REGISTER_TYPES(RegisterLight) {
    Registry::Component<Light>("Light")
        .Field("lightType", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity, NonNegative())
        .Field("range", &Light::range, NonNegative());
}

}  // namespace eng
