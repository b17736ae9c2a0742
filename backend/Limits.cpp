/*
 * Checks a number against its range and, on refusal, builds a message from the range's own texts.
 */
#include "backend/Limits.h"

#include <cmath>
#include <sstream>

namespace backend::limits {

std::optional<std::string> CheckNumber(const NumberRange& range, double value) {
    // Both bounds are accepted; NaN and infinities are refused.
    if (std::isfinite(value) && value >= range.lowest && value <= range.highest) {
        return std::nullopt;
    }
    std::ostringstream message;
    message << range.option << " (" << range.member << ") must be a finite number from " << range.lowest
            << " to " << range.highest << ", not " << value;
    return message.str();
}

} // namespace backend::limits
