#pragma once

// The forward tests' folders, and stations feeding one shared folder at once:
// the work of each program and the check of what arrived.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "ArchiveForward.h"
#include "PenArchive.h"

namespace forwardtest {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A local archive and a shared folder of the test's own.
class Folders : public ::testing::Test {
  protected:
    Folders() {
        fs::remove_all(root);
        fs::create_directories(local);
        fs::create_directories(shared);
    }
    ~Folders() override { fs::remove_all(root); }
    // Bytes at the end of a local month's file, as they stand.
    void Archive(const std::string& month, const std::string& text) {
        std::ofstream(local / month, std::ios::binary | std::ios::app) << text;
    }
    const fs::path root = fs::temp_directory_path() /
                          (std::string("stylorix-forward-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const fs::path local = root / "local";
    const fs::path shared = root / "shared";
};

inline constexpr int kPrograms = 6;  // programs 0 and 1 share one archive
inline constexpr int kDownloads = 40;
inline constexpr int kLines = 25;

inline std::string Line(int program, int download, int line) {
    return "2026-12-10 19:20:31;P" + std::to_string(program) + ";" + std::to_string(download) +
           ";65;" + std::to_string(line) + "\r\n";
}

inline fs::path ArchiveOf(const fs::path& root, int program) {
    return root / ("station" + std::to_string(program == 1 ? 0 : program));
}

// One program: downloads archived and forwarded one by one, then forwarded
// until nothing waits. False when its last forward still left some.
inline bool ProgramWork(const fs::path& root, int program) {
    const fs::path archive = ArchiveOf(root, program);
    const std::string shared = (root / "shared").string();
    for (int d = 0; d < kDownloads; ++d) {
        std::string block;
        for (int l = 0; l < kLines; ++l) block += Line(program, d, l);
        if (!AppendDurably((archive / "2026-12.csv").string(), block).empty()) return false;
        ForwardArchive(archive.string(), shared);
    }
    return ForwardArchive(archive.string(), shared).Done();
}

// Runs job(program) for every program at once: as threads or as processes.
using Spawn = std::function<void(const std::function<void(int)>& job, int programs)>;

inline void RunStations(const fs::path& root, const Spawn& spawn) {
    fs::remove_all(root);
    fs::create_directories(root / "shared");
    for (int p = 0; p < kPrograms; ++p) fs::create_directories(ArchiveOf(root, p));
    spawn([&root](int program) { EXPECT_TRUE(ProgramWork(root, program)); }, kPrograms);

    std::istringstream in(Slurp(root / "shared" / "2026-12.csv"));
    std::map<std::string, int> seen;
    std::map<int, int> lastDownload;
    int expectLine = 0, program = -1, download = -1, lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        line += "\n";
        ++seen[line];
        // Each download's lines together and in order, downloads in order.
        if (expectLine == 0) {
            ASSERT_EQ(std::sscanf(line.c_str(), "2026-12-10 19:20:31;P%d;%d;", &program, &download),
                      2)
                << line;
            EXPECT_GT(download, lastDownload.count(program) ? lastDownload[program] : -1);
            lastDownload[program] = download;
        }
        ASSERT_EQ(line, Line(program, download, expectLine)) << "after line " << lines;
        expectLine = (expectLine + 1) % kLines;
    }
    EXPECT_EQ(lines, kPrograms * kDownloads * kLines);
    for (const auto& [line, times] : seen) EXPECT_EQ(times, 1) << line;
    fs::remove_all(root);
}

}  // namespace forwardtest
