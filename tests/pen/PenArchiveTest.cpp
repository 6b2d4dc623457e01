// The download archive's lines and its appends.

#include "PenArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Pen.h"
#include "PenTestSupport.h"

namespace fs = std::filesystem;

namespace {

const ArchiveTime kRead{2026, 3, 5, 7, 8, 9};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ArchiveLine, FieldsAsTheExportWritesTheCode) {
    struct Case {
        std::string id;
        std::uint16_t uploads;
        TCodes code;
        std::string line;
    } cases[] = {
        {"PEN0042", 7, {0x41, "4006381333931"}, "2026-03-05 07:08:09;PEN0042;7;65;4006381333931"},
        // The code is the last field: its ";" and bytes stay as they came.
        {"PEN0042", 65535, {0x42, "x;\xE4"}, "2026-03-05 07:08:09;PEN0042;65535;66;x;\xE4"},
        {"", 0, {0x00, ""}, "2026-03-05 07:08:09;;0;0;"},
        // The device ID cannot break the fields apart or the line in two.
        {"A;B\r\nC", 1, {0x41, "1"}, "2026-03-05 07:08:09;A_B__C;1;65;1"},
        // A code with a line break stays one line's last field, quoted.
        {"P", 2, {0x41, "a\r\n\"b"}, "2026-03-05 07:08:09;P;2;65;\"a\r\n\"\"b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(ArchiveLine(kRead, c.id, c.uploads, c.code), c.line);
    EXPECT_EQ(ArchiveFileName(kRead), "2026-03.csv");
}

class Archive : public ::testing::Test {
  protected:
    Archive() { fs::remove_all(dir); }
    ~Archive() override { fs::remove_all(dir); }
    fs::path dir = fs::temp_directory_path() /
                   (std::string("pen-archive-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(Archive, AppendsToWhatIsThereAndMakesItsFolders) {
    const fs::path file = dir / "a" / "b" / "2026-03.csv";
    EXPECT_EQ(AppendDurably(file.string(), "one\r\n"), "");
    EXPECT_EQ(AppendDurably(file.string(), "two\r\n"), "");
    EXPECT_EQ(Slurp(file), "one\r\ntwo\r\n");
}

// A program killed in the middle of an append left half a line: the next
// download starts on a line of its own.
TEST_F(Archive, NextAppendStartsAfterACutOffLine) {
    const fs::path file = dir / "2026-03.csv";
    fs::create_directories(dir);
    std::ofstream(file, std::ios::binary)
        << "2026-03-05 07:08:09;P;1;65;1\r\n2026-03-05 07:08:09;P;1;6";
    EXPECT_EQ(AppendDurably(file.string(), "two\r\n"), "");
    EXPECT_EQ(Slurp(file), "2026-03-05 07:08:09;P;1;65;1\r\n2026-03-05 07:08:09;P;1;6\r\ntwo\r\n");
}

TEST_F(Archive, FailureIsReportedAndWritesNothing) {
    fs::create_directories(dir);
    std::ofstream(dir / "a") << "a file where a folder should be";
    EXPECT_NE(AppendDurably((dir / "a" / "2026-03.csv").string(), "one\r\n"), "");
    EXPECT_FALSE(fs::exists(dir / "a" / "2026-03.csv"));
}

// Two programs appending at once (a console run while the window reads):
// every download's lines stay together.
TEST_F(Archive, ConcurrentAppendsNeverInterleave) {
    const fs::path file = dir / "2026-03.csv";
    constexpr int kBlocks = 100, kLines = 40;
    auto writer = [&](char who) {
        for (int b = 0; b < kBlocks; ++b) {
            std::string block;
            for (int l = 0; l < kLines; ++l)
                block += std::string(1, who) + std::to_string(b) + "\r\n";
            EXPECT_EQ(AppendDurably(file.string(), block), "");
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::istringstream in(Slurp(file));
    std::string line, previous;
    int run = 0, runs = 0;
    while (std::getline(in, line)) {
        run = line == previous ? run + 1 : 1;
        if (run == 1) {
            EXPECT_TRUE(previous.empty() || runs % kLines == 0) << "cut after " << previous;
        }
        ++runs;
        previous = line;
    }
    EXPECT_EQ(runs, 2 * kBlocks * kLines);
}

// Every code of a complete reply goes to the archive, in the pen's order,
// those past the list's 200 too, and the pen may then be cleared. With the
// archive off only the list keeps codes: the ones past it count as left.
TEST_F(Archive, EveryCodeOfTheReplyIsArchived) {
    TDMPen pen(std::make_unique<platform::MemoryStore>());
    pen.SetArchiveFolder(dir.string());
    pen.ArchiveClock = [] { return kRead; };
    pentest::Bytes blocks;
    for (int i = 1; i <= 230; ++i)
        blocks = pentest::Cat({blocks, pentest::CodeBlock('A', std::to_string(i))});
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "archive on" : "archive off");
        fs::remove_all(dir);
        Einstell.Archiv = on;
        pentest::Receive(pentest::CodesReply("PEN00001", 4, blocks));
        ASSERT_TRUE(TDMPen::ExtractCodes());
        const PenClearCheck check = pen.SecureCodes(true);
        EXPECT_EQ(check.Safe(), on);
        EXPECT_EQ(check.reason, on ? PenClearCheck::kAllRead : PenClearCheck::kCodesLeft);
        EXPECT_EQ(check.read, on ? 230 : 200);
        EXPECT_EQ(check.listed, 200);
        EXPECT_EQ(check.held, 230);
        EXPECT_EQ(check.archived, on);
        EXPECT_EQ(CodeCount, 200);
        if (!on) {
            EXPECT_FALSE(fs::exists(dir));
            continue;
        }
        std::istringstream lines(Slurp(dir / "2026-03.csv"));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line, "2026-03-05 07:08:09;PEN00001;4;65;" + std::to_string(++n) + "\r");
        EXPECT_EQ(n, 230);
    }
    ResetCPVars();
}

}  // namespace
