#include "AutoStart.h"

#include "Utf.h"

namespace platform {
namespace {

// Windows keeps one upper-case table for names; these are its simple
// mappings for the scripts a path on a European machine is written in.
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 0x20);  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: pairs
        const bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddLower) return (c % 2 == 0) ? char16_t(c - 1) : c;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 0x20);  // Greek
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
    return c;
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The path as Windows sees it for comparing: upper case, one kind of
// separator, runs of separators as one (but a network path's leading pair).
std::u16string Folded(const std::string& path) {
    std::u16string out;
    for (char16_t c : Utf8ToUtf16(path)) {
        if (c == u'/') c = u'\\';
        if (c == u'\\' && out.size() >= 2 && out.back() == u'\\') continue;
        out.push_back(Upper(c));
    }
    return out;
}

}  // namespace

std::optional<RunFailure> FakeAutoStart::Write(const std::string& command) {
    ++writes;
    if (writeFails) return writeFails;
    value = {RunValue::State::Present, command, {}};
    return std::nullopt;
}

std::optional<RunFailure> FakeAutoStart::Remove() {
    ++removals;
    if (removeFails) return removeFails;
    value = {};
    return std::nullopt;
}

std::string RunCommand(const std::string& programPath) {
    return "\"" + programPath + "\"";
}

bool NamesProgram(const std::string& command, const std::string& programPath) {
    std::size_t first = 0, last = command.size();
    while (first < last && Blank(command[first])) ++first;
    while (last > first && Blank(command[last - 1])) --last;
    std::string path = command.substr(first, last - first);
    if (!path.empty() && path.front() == '"') {
        // The quoted path, and nothing after it: an argument means the console.
        if (path.size() < 2 || path.back() != '"') return false;
        path = path.substr(1, path.size() - 2);
        if (path.find('"') != std::string::npos) return false;
    } else if (path.find('"') != std::string::npos) {
        return false;
    }
    if (path.empty() || programPath.empty()) return false;
    return Folded(path) == Folded(programPath);
}

}  // namespace platform
