/*
 * Turns typing steps into strokes, each a list of key events. A Tab or Enter step becomes one
 * press and release of its key. Each UTF-16 unit of a text step becomes either its key on the
 * given layout, with its modifiers held around it, or a pair of Unicode events. A low surrogate
 * joins the stroke before it, so a pair is sent as one stroke. With no layout, every text unit
 * goes as Unicode.
 */
#include "KeyStrokes.h"

namespace platform {

namespace {

void Press(std::vector<KeyEvent>& out, std::uint16_t vk, std::uint16_t scan, bool extended) {
    out.push_back({vk, scan, false, extended, false});
}
void Release(std::vector<KeyEvent>& out, std::uint16_t vk, std::uint16_t scan, bool extended) {
    out.push_back({vk, scan, true, extended, false});
}

// A Unicode event has no virtual key; the unit itself goes in the scan field, pressed and then
// released.
void Unicode(std::vector<KeyEvent>& out, char16_t unit) {
    out.push_back({0, unit, false, false, true});
    out.push_back({0, unit, true, false, true});
}

bool ControlPicture(char16_t c) {
    return c >= 0x2400 && c <= 0x2421;
}

bool Surrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The character as its key with its modifiers down around it.
std::vector<KeyEvent> LayoutEvents(const LayoutKey& key, const KeyLayout& layout) {
    struct Modifier {
        std::uint16_t vk;
        bool extended;
    };
    std::vector<Modifier> mods;
    if (key.shift) mods.push_back({kVkShift, false});
    // Ctrl and Alt together are sent as the right Alt key alone, marked extended.
    if (key.ctrl && key.alt) {
        mods.push_back({kVkRightMenu, true});
    } else {
        if (key.ctrl) mods.push_back({kVkControl, false});
        if (key.alt) mods.push_back({kVkMenu, false});
    }
    std::vector<KeyEvent> out;
    for (const Modifier& m : mods) Press(out, m.vk, layout.ScanCode(m.vk), m.extended);
    const std::uint16_t scan = layout.ScanCode(key.vk);
    Press(out, key.vk, scan, false);
    Release(out, key.vk, scan, false);
    // Modifiers are released in the reverse order of pressing, so Shift, pressed first, goes up
    // last.
    for (auto m = mods.rbegin(); m != mods.rend(); ++m)
        Release(out, m->vk, layout.ScanCode(m->vk), m->extended);
    return out;
}

}  // namespace

std::vector<Stroke> PlanStrokes(std::span<const TypeStep> steps, const KeyLayout* layout) {
    std::vector<Stroke> strokes;
    for (const TypeStep& step : steps) {
        if (step.kind != TypeStep::Text) {
            const std::uint16_t vk = step.kind == TypeStep::Tab ? kVkTab : kVkReturn;
            const std::uint16_t scan = layout ? layout->ScanCode(vk) : 0;
            Stroke stroke;
            Press(stroke.events, vk, scan, false);
            Release(stroke.events, vk, scan, false);
            strokes.push_back(std::move(stroke));
            continue;
        }
        for (const char16_t unit : step.text) {
            // A low surrogate belongs to the pair its high one began.
            if (unit >= 0xDC00 && unit <= 0xDFFF && !strokes.empty()) {
                Unicode(strokes.back().events, unit);
                continue;
            }
            Stroke stroke;
            // Control pictures and surrogates are never looked up on the layout. They always go as
            // Unicode, as does a character whose key is dead.
            const std::optional<LayoutKey> key = layout && !ControlPicture(unit) && !Surrogate(unit)
                                                     ? layout->KeyFor(unit)
                                                     : std::nullopt;
            if (key && !key->dead) {
                stroke.events = LayoutEvents(*key, *layout);
            } else {
                Unicode(stroke.events, unit);
                // Set only for a character that a present layout could not type; it stays false
                // when there is no layout and for a control picture.
                stroke.unicodeFallback = layout && !ControlPicture(unit);
            }
            strokes.push_back(std::move(stroke));
        }
    }
    return strokes;
}

}  // namespace platform
