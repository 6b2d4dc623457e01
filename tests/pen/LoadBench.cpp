// Prints the time and the peak memory of loading a code file of the largest
// size "Laden" accepts, 64 MiB, in each layout and as an archive (not a
// test). The peak is the process's resident high-water mark above what it
// held before the load; Linux only (/proc).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "PenImport.h"

namespace {

constexpr std::uintmax_t kFileSize = 64u << 20;

// A line of /proc/self/status in KiB ("VmHWM:   1234 kB").
long StatusKiB(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size() + 1));
    return -1;
}

// Sets the high-water mark back to what is resident now.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

std::string Line(int layout, long n) {
    const std::string code = "40063813" + std::to_string(10000 + n % 90000);
    switch (layout) {
        case 0:
            return "65;" + code;
        case 1:
            return std::to_string(n) + ";65;" + code;
        case 2:
            return code;
        case 3:
            return std::to_string(n) + ";" + code;
        case 5:
            return {};  // the most lines a file can have: empty codes
        case 6:
            return "\"" + code + "\r\n\"\"\"";  // quoted, over two lines
        default:
            return "2026-12-10 19:20:31;PEN0042;7;65;" + code;
    }
}

// Lines up to just under the size the window accepts.
void WriteFile(const std::filesystem::path& path, int layout) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    std::uintmax_t size = 0;
    for (long n = 1;; ++n) {
        const std::string line = Line(layout, n) + "\r\n";
        if (size + line.size() > kFileSize) break;
        size += line.size();
        block += line;
        if (block.size() > (1u << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "stylorix-load-bench";
    std::filesystem::create_directories(folder);
    const char* names[] = {"symbology;code", "number;symbology;code", "code",        "number;code",
                           "archive",        "empty codes",           "quoted codes"};
    std::printf("%-22s %9s %8s %14s %8s %10s\n", "layout", "MiB", "seconds", "peak above idle",
                "codes", "left out");
    for (int layout = 0; layout < 7; ++layout) {
        const auto path = folder / ("load-" + std::to_string(layout) + ".csv");
        WriteFile(path, layout);
        const double mib = double(std::filesystem::file_size(path)) / (1 << 20);
        const bool reset = ResetPeak();
        const long idle = StatusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const auto file = ReadCodeFile(path.string(), layout == 5 ? 2 : 0, kFileSize);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const long peak = StatusKiB("VmHWM:");
        std::filesystem::remove(path);
        if (!file || file->badLine) {
            std::printf("%-22s not loaded\n", names[layout]);
            return 1;
        }
        std::printf("%-22s %9.1f %8.3f %11.1f MiB %8zu %10d%s\n", names[layout], mib, took.count(),
                    double(peak - idle) / 1024, file->codes.size(), file->leftOut,
                    reset ? "" : " (peak not reset: since start)");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
