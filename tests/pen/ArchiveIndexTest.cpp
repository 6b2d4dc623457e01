// The archive's index: the month files as the truth, followed as they grow,
// read anew when one is replaced.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ArchiveIndex.h"
#include "PenArchive.h"

namespace {

class Index : public ::testing::Test {
  protected:
    Index() { std::filesystem::remove_all(folder); }
    ~Index() override { std::filesystem::remove_all(folder); }
    void Write(const std::string& name, const std::string& text, bool append = true) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary | (append ? std::ios::app : std::ios::trunc))
            << text;
    }
    std::string Last(const TCodes& code, const char* except = "") {
        return ShownTime(index.LastRead(code, PackStamp(except)));
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string("stylorix-index-") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ArchiveIndex index{folder.string()};
};

TEST(IndexStamp, PackedStampsOrderAndShowAsTheListDoes) {
    EXPECT_EQ(ShownTime(PackStamp("2026-12-10 19:20:31")), "10.12.2026 19:20");
    EXPECT_EQ(ShownTime(PackStamp("2000-01-01 00:00:00")), "01.01.2000 00:00");
    EXPECT_EQ(ShownTime(PackStamp("2130-12-31 23:59:59")), "31.12.2130 23:59");
    EXPECT_LT(PackStamp("2026-11-30 23:59:59"), PackStamp("2026-12-01 00:00:00"));
    for (const char* no : {"", "1999-12-31 23:59:59", "2131-01-01 00:00:00", "2026-13-01 00:00:00",
                           "2026-12-10T19:20:31", "2026-12-10 24:00:00", "2026-12-1x 19:20:31"})
        EXPECT_EQ(PackStamp(no), 0u) << no;
    EXPECT_EQ(ShownTime(0), "");
}

// Codes quoted over lines, lines of other shapes and a line still being
// written; a file that shrank makes the index forget what it no longer holds.
TEST_F(Index, FollowsTheMonthFiles) {
    const TCodes quoted{'B', "a\r\n\"b\""};
    Write("2026-11.csv",
          "2026-11-02 10:00:00;P;1;66;\"a\r\n\"\"b\"\"\"\r\n"
          "garbage;;\r\n"
          "2026-11-02 10:00:00;P;1;65;7\r\n");
    Write("notes.csv", "2026-11-30 10:00:00;P;1;65;7\r\n");  // no month file
    EXPECT_TRUE(index.Refresh().empty());
    EXPECT_EQ(Last(quoted), "02.11.2026 10:00");
    EXPECT_EQ(Last({'B', "a"}), "");
    EXPECT_EQ(Last({'A', "7"}), "02.11.2026 10:00");
    EXPECT_EQ(Last({'B', "7"}), "");

    // Half a line waits for its end; the download stamped `except` is left out.
    Write("2026-12.csv", "2026-12-10 19:20:31;P;2;65;7\r\n2026-12-10 19:20:31;P;2;65;8");
    index.Refresh();
    EXPECT_EQ(Last({'A', "7"}), "10.12.2026 19:20");
    EXPECT_EQ(Last({'A', "7"}, "2026-12-10 19:20:31"), "02.11.2026 10:00");
    EXPECT_EQ(Last({'A', "8"}), "");
    Write("2026-12.csv", "\r\n");
    index.Refresh();
    EXPECT_EQ(Last({'A', "8"}), "10.12.2026 19:20");

    // Replaced by a shorter file, or gone: read anew.
    Write("2026-12.csv", "2026-12-11 08:00:00;P;2;65;9\r\n", false);
    index.Refresh();
    EXPECT_EQ(Last({'A', "8"}), "");
    EXPECT_EQ(Last({'A', "9"}), "11.12.2026 08:00");
    std::filesystem::remove(folder / "2026-11.csv");
    index.Refresh();
    EXPECT_EQ(Last(quoted), "");
    EXPECT_EQ(Last({'A', "9"}), "11.12.2026 08:00");
}

}  // namespace
