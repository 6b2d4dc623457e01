/*
 * On systems without a log-on start, reading always finds the value missing and removal succeeds,
 * since nothing is there. Every write fails with error 0 and a fixed message.
 */
#include "AutoStart.h"

namespace platform {
namespace {

// No window here to start at log-on.
class NoAutoStart : public AutoStart {
  public:
    RunValue Read() override { return {}; }
    std::optional<RunFailure> Write(const std::string&) override { return Unsupported(); }
    std::optional<RunFailure> Remove() override { return std::nullopt; }

  private:
    static RunFailure Unsupported() { return {0, "Not supported on this system."}; }
};

}  // namespace

std::unique_ptr<AutoStart> OpenAutoStart() {
    return std::make_unique<NoAutoStart>();
}

}  // namespace platform
