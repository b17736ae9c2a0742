#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/data/ComponentRegistry.h"

namespace engine {

namespace {
float Clamp01(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}
} // namespace

float Image::fillAmount() const {
    // Scene files write the field directly, so the clamp is applied on the way out as well.
    return Clamp01(fill);
}

void Image::SetFillAmount(float amount) {
    fill = Clamp01(amount);
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Image, "Image")
