// No window system to type into: there is never a target.

#include "Keyboard.h"

namespace platform {

namespace {

class NoKeyboard final : public Keyboard {
  public:
    WindowRef ForeignForeground() override { return 0; }
    WindowRef LastForeign() override { return 0; }
    bool Activate(WindowRef, const std::function<void(std::int32_t)>&) override { return false; }
    std::size_t Type(WindowRef, std::span<const TypeStep>, std::int32_t,
                     const std::function<void(std::int32_t)>&) override {
        return 0;
    }
};

}  // namespace

std::unique_ptr<Keyboard> SystemKeyboard() {
    return std::make_unique<NoKeyboard>();
}

}  // namespace platform
