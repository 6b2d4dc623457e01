#pragma once

// The key events that type a plan: each character as Unicode input, or as
// the key of a keyboard layout with the modifiers it needs. Kept apart from
// the system so that the mapping can be checked on made-up layouts.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Keyboard.h"

namespace platform {

// Virtual-key codes as the system numbers them.
inline constexpr std::uint16_t kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
                               kVkMenu = 0x12, kVkRightMenu = 0xA5;

// The key that types a character in a layout.
struct LayoutKey {
    std::uint16_t vk = 0;
    bool shift = false, ctrl = false, alt = false;  // Ctrl and Alt together: AltGr
    bool dead = false;                              // it only prepares an accent for the next key
};

// A keyboard layout as far as typing needs it.
class KeyLayout {
  public:
    virtual ~KeyLayout() = default;
    // The key for the character; none when the layout lacks it.
    virtual std::optional<LayoutKey> KeyFor(char16_t c) const = 0;
    virtual std::uint16_t ScanCode(std::uint16_t vk) const = 0;
};

// One input event: a key going down or up, or a UTF-16 unit as Unicode input.
struct KeyEvent {
    std::uint16_t vk = 0;    // 0 for Unicode input
    std::uint16_t scan = 0;  // the scan code, or the UTF-16 unit
    bool up = false;
    bool extended = false;
    bool unicode = false;
    bool operator==(const KeyEvent&) const = default;
};

// One character or key: its events go out together, modifiers included, so
// that nothing can come between them and leave a modifier down.
struct Stroke {
    std::vector<KeyEvent> events;
    bool unicodeFallback = false;  // layout keys were asked for, the layout has none
};

// The plan's strokes. Without a layout every character goes as Unicode
// input. With one, as its key, Shift, Ctrl and Alt as the layout needs and
// AltGr as the right Alt key (layouts with AltGr read it as Ctrl+Alt, while a
// plain Ctrl+Alt is a shortcut in some programs); as Unicode when the layout
// lacks it or has it only as a dead key. Control pictures are always Unicode.
std::vector<Stroke> PlanStrokes(std::span<const TypeStep> steps, const KeyLayout* layout);

}  // namespace platform
