// Prints how long "Verlauf" takes to search an archive of 1,000,000 lines
// (about 60 MB in twelve month files), and the private memory it takes above
// what the process held before (not a test): for a rare part of a code and
// for every code, which keeps the newest 10,000.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ArchiveSearch.h"
#include "CpuTime.h"

namespace {

constexpr long kLines = 1000000;

// A year of archive: the lines spread over twelve months, in time order.
std::uintmax_t WriteArchive(const std::filesystem::path& folder) {
    std::uintmax_t bytes = 0;
    const long perMonth = kLines / 12 + 1;
    for (long n = 0; n < kLines;) {
        const int month = int(n / perMonth) + 1;
        char name[32];
        std::snprintf(name, sizeof name, "2026-%02d.csv", month);
        std::ofstream out(folder / name, std::ios::binary);
        std::string block;
        for (long i = 0; i < perMonth && n < kLines; ++i, ++n) {
            char line[96];
            const long second = i * 2;
            std::snprintf(
                line, sizeof line,
                "2026-%02d-%02ld %02ld:%02ld:%02ld;STATION-PEN-0042;%03ld;65;40063813%05ld\r\n",
                month, 1 + second / 86400 % 28, second / 3600 % 24, second / 60 % 60, second % 60,
                n / 200 % 1000, 10000 + n % 90000);
            block += line;
        }
        bytes += block.size();
        out << block;
    }
    return bytes;
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "stylorix-history-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::uintmax_t bytes = WriteArchive(folder);
    std::printf("archive: %ld lines, %.1f MB in 12 month files\n", kLines, double(bytes) / 1e6);
    std::printf("%-28s %8s %10s %8s %22s\n", "search", "seconds", "matches", "kept",
                "private memory above idle");
    const std::pair<const char*, const char*> searches[] = {{"a rare part (\"12345\")", "12345"},
                                                            {"every code", ""}};
    for (const auto& [name, part] : searches) {
        const long idle = ProcessPrivateKb();
        long peak = idle;
        ArchiveSearchSink sink;
        sink.progress = [&](std::uint64_t, std::uint64_t) {
            peak = std::max(peak, ProcessPrivateKb());
        };
        std::size_t handed = 0;
        sink.hits = [&](std::vector<ArchiveHit> hits) {
            handed += hits.size();
            peak = std::max(peak, ProcessPrivateKb());
        };
        const auto start = std::chrono::steady_clock::now();
        const ArchiveSearchResult r =
            SearchArchive({folder.string(), part, {2026, 1, 1}, {2026, 12, 31}}, sink);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%-28s %8.3f %10lld %8zu %18.1f MiB\n", name, took.count(),
                    static_cast<long long>(r.matches), handed, double(peak - idle) / 1024);
        if (r.unreadable || r.skipped) {
            std::printf("unexpected: %lld unreadable, %lld skipped\n",
                        static_cast<long long>(r.unreadable), static_cast<long long>(r.skipped));
            return 1;
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
