/*
 * Counts a plan's strokes: one for each Tab or Enter step, and one for each UTF-16 unit of text
 * that is not a low surrogate.
 */
#include "Keyboard.h"

namespace platform {

std::size_t StrokeCount(std::span<const TypeStep> steps) {
    std::size_t count = 0;
    for (const TypeStep& step : steps) {
        if (step.kind != TypeStep::Text) {
            ++count;
            continue;
        }
        // For example, "a" followed by one surrogate pair holds three units but counts as two
        // strokes.
        for (const char16_t unit : step.text)
            if (unit < 0xDC00 || unit > 0xDFFF) ++count;  // a low surrogate ends its pair
    }
    return count;
}

}  // namespace platform
