#pragma once

// Typing into another program's window as a keyboard would: Unicode text, or
// the keys of the target's keyboard layout for receivers that drop Unicode
// input (remote sessions), and only two keys of the template. Win32 sends it
// as input to the window in the foreground; other systems have no such
// window; tests use a fake that records.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace platform {

// A run of text, or one of the two keys a template may press.
struct TypeStep {
    enum Kind : std::uint8_t { Text, Tab, Enter };
    Kind kind = Text;
    std::u16string text;  // Text only: UTF-16, surrogate pairs kept together
    bool operator==(const TypeStep&) const = default;
};

// How a plan goes out.
struct TypeOptions {
    std::int32_t pauseMs = 0;  // between two strokes
    bool layoutKeys = false;   // each character as the key of the target's layout
};

// What went out of a plan.
struct Typed {
    std::size_t strokes = 0;  // characters and keys
    std::size_t unicode = 0;  // characters sent as Unicode although layout keys were asked for
};

// A top-level window of another program; 0 for none.
using WindowRef = std::uintptr_t;

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // The window in the foreground when it belongs to another program and is
    // neither the desktop nor the task bar; else 0.
    virtual WindowRef ForeignForeground() = 0;
    // The other program's window that was active last before this program's.
    virtual WindowRef LastForeign() = 0;
    // Brings the window to the foreground, waiting in `wait` for the system
    // to switch; false when it did not get there.
    virtual bool Activate(WindowRef window, const std::function<void(std::int32_t)>& wait) = 0;
    // Types the steps into the window while it stays in the foreground and
    // no modifier key is held, with the pause between two strokes spent in
    // `wait` (which keeps this program's window answering). Fewer strokes
    // than the steps hold went out when the foreground changed or a key was
    // pressed.
    virtual Typed Type(WindowRef window, std::span<const TypeStep> steps,
                       const TypeOptions& options,
                       const std::function<void(std::int32_t)>& wait) = 0;
    // Whether Shift, Ctrl, Alt or a Windows key, left or right, is down on
    // the physical keyboard: a typed key would combine with it.
    virtual bool ModifierHeld() = 0;
    // Whether the window's program runs at a higher integrity level than this
    // one: the system drops input to it without a word.
    virtual bool Elevated(WindowRef window) = 0;
};

// Characters and keys in a plan: a surrogate pair counts once.
std::size_t StrokeCount(std::span<const TypeStep> steps);

// The system's keyboard.
std::unique_ptr<Keyboard> SystemKeyboard();

}  // namespace platform
