// No window system to type into: there is never a target.

#include "Keyboard.h"

namespace platform {

namespace {

class NoKeyboard final : public Keyboard {
  public:
    WindowRef ForeignForeground() override { return 0; }
    WindowRef LastForeign() override { return 0; }
    bool Activate(WindowRef, const std::function<void(std::int32_t)>&) override { return false; }
    Typed Type(WindowRef, std::span<const TypeStep>, const TypeOptions&,
               const std::function<void(std::int32_t)>&) override {
        return {};
    }
    bool ModifierHeld() override { return false; }
    bool Elevated(WindowRef) override { return false; }
};

}  // namespace

std::unique_ptr<Keyboard> SystemKeyboard() {
    return std::make_unique<NoKeyboard>();
}

}  // namespace platform
