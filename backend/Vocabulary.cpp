/*
 * Finds the first error word inside a text; the returned view points at a string literal, so it
 * stays valid after the argument is gone.
 */
#include "backend/Vocabulary.h"

#include <string>

namespace backend::vocab {

std::optional<std::string_view> ErrorWordIn(std::string_view text) {
    std::string lower(text);
    // Only A to Z are folded, so the bytes of UTF-8 letters pass unchanged.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    static constexpr std::array<std::string_view, 5> kWords = {"failed", "sorry", "invalid", "mismatch",
                                                               "no data"};
    for (const std::string_view word : kWords) {
        if (lower.find(word) != std::string::npos) {
            return word;
        }
    }
    // Unlike the words above, this phrase is matched with its exact case.
    if (text.find("No Promo Message Synced") != std::string_view::npos) {
        return "No Promo Message Synced";
    }
    return std::nullopt;
}

} // namespace backend::vocab
