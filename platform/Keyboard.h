#pragma once

// Typing into another program's window as a keyboard would: Unicode text,
// never key codes of the current layout, and only two real keys. Win32 sends
// it as input to the window in the foreground; other systems have no such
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
    // Types the steps into the window while it stays in the foreground, with
    // `pauseMs` between two characters spent in `wait` (which keeps this
    // program's window answering). Returns how many characters and keys went
    // out; fewer than the steps hold when the foreground changed.
    virtual std::size_t Type(WindowRef window, std::span<const TypeStep> steps,
                             std::int32_t pauseMs,
                             const std::function<void(std::int32_t)>& wait) = 0;
};

// Characters and keys in a plan: a surrogate pair counts once.
std::size_t StrokeCount(std::span<const TypeStep> steps);

// The system's keyboard.
std::unique_ptr<Keyboard> SystemKeyboard();

}  // namespace platform
