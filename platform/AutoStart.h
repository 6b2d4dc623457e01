#pragma once

// The current user's log-on start: one named value under the Run key of the
// user's registry, holding the command Windows starts at each log-on. It is
// the truth about the log-on start; nothing else remembers it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Below HKEY_CURRENT_USER.
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunKeyShown =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "Stylorix Control";
// Longer values are no command Windows would start.
inline constexpr std::size_t kRunValueMaxChars = 32767;

// What a write or a removal gave: nothing on success, else the system's
// error code and its text.
struct RunFailure {
    std::uint32_t Error = 0;
    std::string Reason;
};

struct RunValue {
    enum class State { Missing, Present, Unreadable };
    State state = State::Missing;
    std::string Command;  // Present: the command, environment references expanded
    RunFailure Failure;   // Unreadable: why
};

class AutoStart {
  public:
    virtual ~AutoStart() = default;
    virtual RunValue Read() = 0;
    virtual std::optional<RunFailure> Write(const std::string& command) = 0;
    // A value that is not there counts as removed.
    virtual std::optional<RunFailure> Remove() = 0;
};

// The platform's: the registry on Windows; elsewhere there is no log-on start
// of this kind, so the value is always missing and cannot be written.
std::unique_ptr<AutoStart> OpenAutoStart();

// In memory, for tests: the value, and failures on demand.
class FakeAutoStart : public AutoStart {
  public:
    RunValue Read() override { return value; }
    std::optional<RunFailure> Write(const std::string& command) override;
    std::optional<RunFailure> Remove() override;

    RunValue value;
    std::optional<RunFailure> writeFails, removeFails;
    int writes = 0, removals = 0;
};

// The command that starts the program's window: its full path in double
// quotes, no arguments (an argument would mean the console).
std::string RunCommand(const std::string& programPath);

// True when the command starts exactly this program without arguments: its
// path, quoted or not, compared as Windows compares paths (letter case and
// "/" against "\" make no difference, nor do doubled separators).
bool NamesProgram(const std::string& command, const std::string& programPath);

}  // namespace platform
