// Any Run value against any program path (the two split at the first NUL):
// the comparison never fails, and the value the box writes always names the
// program it was written for, in any letter case.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "AutoStart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string command = input.substr(0, nul);
    const std::string program = nul == std::string::npos ? input : input.substr(nul + 1);
    const bool names = platform::NamesProgram(command, program);
    if (names && command.empty()) std::abort();
    if (!program.empty() && program.find('"') == std::string::npos) {
        if (!platform::NamesProgram(platform::RunCommand(program), program)) std::abort();
        std::string upper = program;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!platform::NamesProgram(platform::RunCommand(upper), program)) std::abort();
    }
    return 0;
}
