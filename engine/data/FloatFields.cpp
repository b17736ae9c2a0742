/*
 * Splits and matches property path segments for FloatFieldFinder, which picks a field by the head
 * and a vector component or nested field by the rest.
 */
#include "engine/data/FloatFields.h"

#include <cctype>

namespace engine {

std::pair<std::string_view, std::string_view> SplitPropertyPath(std::string_view path) {
    const auto dot = path.find('.');
    if (dot == std::string_view::npos) {
        return {path, {}};
    }
    // Only the first dot splits: "a.b.c" gives "a" and "b.c", which a nested finder splits again.
    return {path.substr(0, dot), path.substr(dot + 1)};
}

bool PropertyNameMatches(std::string_view segment, std::string_view fieldName) {
    // A bare "m_" is kept whole, so stripping never leaves an empty segment.
    if (segment.size() > 2 && segment.substr(0, 2) == "m_") {
        segment.remove_prefix(2);
    }
    if (segment.size() != fieldName.size() || segment.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // tolower is undefined for negative char values, hence the casts.
        if (std::tolower(static_cast<unsigned char>(segment[i])) !=
            std::tolower(static_cast<unsigned char>(fieldName[i]))) {
            return false;
        }
    }
    return true;
}

int VectorComponentIndex(std::string_view component) {
    if (component.size() != 1) {
        return -1;
    }
    switch (component[0]) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

} // namespace engine
