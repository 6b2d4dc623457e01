// Any bytes as a typing template and a code (split at the first NUL), the
// code also as the count: the template is either refused or planned, no plan
// ever holds a control character as text, nor a key the template did not
// name, and each of its strokes goes out as one.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KeyStrokes.h"
#include "TypePlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(input.find('\0'), input.size());
    const std::string vorlage = input.substr(0, cut);
    const std::string code = cut < input.size() ? input.substr(cut + 1) : std::string();
    const bool valid = ui::TemplateError(vorlage).empty();
    const auto steps = ui::TypingPlan(vorlage, code, code);
    if (!valid && !steps.empty()) std::abort();
    std::size_t keys = 0;
    for (const platform::TypeStep& s : steps) {
        if (s.kind != platform::TypeStep::Text) {
            ++keys;
            continue;
        }
        for (const char16_t c : s.text)
            if (c < 0x20 || c == 0x7F) std::abort();
    }
    // Each key takes at least "{TAB}" of the template.
    if (keys * 5 > vorlage.size()) std::abort();
    if (platform::PlanStrokes(steps, nullptr).size() != platform::StrokeCount(steps)) std::abort();
    return 0;
}
