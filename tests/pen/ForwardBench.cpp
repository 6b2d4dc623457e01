// Prints how long a month of 10,000 archived codes takes to reach the shared
// folder once it is back: the month's file known again by its mark, read from
// the local archive and cut into records, the offsets file proven writable,
// appended in one locked write and flushed, the offset written and read back.
// No pass or fail.
//   forward_bench [FOLDER] [CODES]   (default: the system's temp folder, 10000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveForward.h"
#include "PenArchive.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path root =
        (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "stylorix-forward-bench";
    const int codes = argc > 2 ? std::atoi(argv[2]) : 10000;
    const fs::path local = root / "local", shared = root / "shared";

    constexpr int kRounds = 10;
    std::vector<double> ms;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(root);
        // One download went before: the forward timed knows the file again
        // by its mark before it goes on.
        const int perDownload = std::max(1, codes / 50);
        const auto download = [&](int first, int count) {
            std::string block;
            for (int i = first; i < first + count; ++i)
                block += "2026-12-10 19:20:31;PEN0042;7;65;4006" + std::to_string(381333000 + i) +
                         "\r\n";
            return AppendDurably((local / "2026-12.csv").string(), block).empty();
        };
        fs::create_directories(shared);
        if (!download(-perDownload, perDownload) ||
            !ForwardArchive(local.string(), shared.string()).Done())
            return 1;
        fs::remove_all(shared);
        // The month as 50 downloads of the codes, as the pen link appends them.
        for (int done = 0; done < codes; done += perDownload)
            if (!download(done, std::min(perDownload, codes - done))) return 1;
        // The folder is gone: everything waits.
        const ForwardState waiting = ForwardArchive(local.string(), shared.string());
        if (waiting.waiting != codes) {
            std::fprintf(stderr, "expected %d waiting, got %lld\n", codes,
                         static_cast<long long>(waiting.waiting));
            return 1;
        }
        fs::create_directories(shared);
        const auto t0 = std::chrono::steady_clock::now();
        const ForwardState state = ForwardArchive(local.string(), shared.string());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        if (!state.Done() || state.sent != codes) {
            std::fprintf(stderr, "not forwarded: %s\n", state.error.c_str());
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "%d archived codes to the shared folder once it is back (%s): min %.1f ms, "
        "median %.1f ms, max %.1f ms over %d rounds\n",
        codes, shared.string().c_str(), ms.front(), ms[ms.size() / 2], ms.back(), kRounds);
    fs::remove_all(root);
}
