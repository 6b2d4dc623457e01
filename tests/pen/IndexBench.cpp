// Prints how long "zuletzt gelesen" takes for 200 codes against an archive of
// 1,000,000 lines over twelve month files: the cold build of the index, the
// look-up once it is built, and the index's memory, its resident peak above
// idle included (not a test; the peak is read from /proc, Linux only).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ArchiveIndex.h"
#include "PenArchive.h"

namespace {

constexpr long kLines = 1000000;
constexpr int kMonths = 12;
constexpr int kCodes = 200;

long StatusKiB(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size() + 1));
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// Every line a code of its own but for one in ten, which comes back: a
// nearly all-distinct archive is the index's largest.
TCodes Code(long n) {
    const long id = n % 10 == 0 ? n / 100 : n;
    return {std::uint8_t('A' + id % 5), "40" + std::to_string(10000000000L + id)};
}

void WriteArchive(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const long perMonth = kLines / kMonths + 1;
    long n = 0;
    for (int month = 1; month <= kMonths && n < kLines; ++month) {
        std::ofstream out(folder / ArchiveFileName({2026, month, 1}), std::ios::binary);
        std::string block;
        for (long i = 0; i < perMonth && n < kLines; ++i, ++n) {
            const ArchiveTime at{2026,        month,       1 + int(i * 28 / perMonth),
                                 int(n % 24), int(n % 60), int(n / 60 % 60)};
            block += ArchiveLine(at, "PEN0042", std::uint16_t(n / 200), Code(n)) + "\r\n";
            if (block.size() > (1u << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "stylorix-index-bench";
    std::filesystem::remove_all(folder);
    WriteArchive(folder);
    std::uintmax_t bytes = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) bytes += file.file_size();

    const bool reset = ResetPeak();
    const long idle = StatusKiB("VmRSS:");
    auto start = std::chrono::steady_clock::now();
    ArchiveIndex index(folder.string());
    const auto failed = index.Refresh();
    const double build = Seconds(start);
    const long peak = StatusKiB("VmHWM:");
    const long resident = StatusKiB("VmRSS:");

    // 200 codes of a download: half read before, half new. Each look-up
    // reads on the files first, as the window does after a download.
    start = std::chrono::steady_clock::now();
    index.Refresh();
    int found = 0;
    for (int i = 0; i < kCodes; ++i) {
        const TCodes code = i % 2 ? Code(long(i) * 4999) : TCodes{'A', "new" + std::to_string(i)};
        if (index.LastRead(code) != 0) ++found;
    }
    const double lookUp = Seconds(start);
    std::filesystem::remove_all(folder);

    if (!failed.empty()) {
        std::printf("archive not read: %s\n", failed.front().c_str());
        return 1;
    }
    std::printf("archive: %ld lines, %.1f MiB in %d month files\n", kLines,
                double(bytes) / (1 << 20), kMonths);
    std::printf("cold build: %.3f s, %zu distinct codes\n", build, index.Size());
    std::printf("look-up of %d codes (%d read before): %.4f s\n", kCodes, found, lookUp);
    std::printf("index: %.1f MiB; resident above idle %.1f MiB, peak above idle %.1f MiB%s\n",
                double(index.MemoryBytes()) / (1 << 20), double(resident - idle) / 1024,
                double(peak - idle) / 1024, reset ? "" : " (peak not reset: since start)");
    return 0;
}
