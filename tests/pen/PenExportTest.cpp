/*
 * These tests cover how codes are written out. ExportLine turns one code into a line in one of
 * layouts 0 to 3. SaveCodes writes the global code list in the layout set by Einstell.ExpFormat,
 * and WriteExportFile writes it in a layout the caller gives. Each test gets its own empty
 * temporary directory, and the fixture fills the global Codes and CodeCount. The destructor gives
 * the owner back all rights to the directory before it deletes it, then resets the shared settings
 * so the next test starts fresh.
 */
#include "PenExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "Errors.h"
#include "Pen.h"
#include "TypedStore.h"
#include "Utf.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    // It reads in binary mode, so CR LF line ends are compared byte for byte and not translated.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Export : public ::testing::Test {
  protected:
    Export() {
        // The random seed and the test's name make the directory unique, and remove_all clears
        // whatever an earlier run left under that name.
        dir = fs::temp_directory_path() /
              ("pen-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Export() override {
        std::error_code ec;
        // The owner's rights come back first because one test takes away write access, and a
        // directory without it could not be emptied; the error_code overloads keep the destructor
        // from throwing.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
        ResetCPVars();
    }
    void SetCodes(std::initializer_list<TCodes> codes) {
        CodeCount = 0;
        // Codes are numbered from 1, so three codes fill Codes[1] to Codes[3] and leave CodeCount
        // at 3.
        for (const auto& c : codes) Codes[++CodeCount] = c;
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

TEST_F(Export, LineFormats) {
    // Codes[3] is symbology 0x41, which is 65, with code 1234. Layout 0 gives "65;1234", layout 1
    // puts the running number 3 in front, layout 2 gives the code alone, and layout 3 gives the
    // number and the code.
    SetCodes({{0x41, "x"}, {0x41, "y"}, {0x41, "1234"}});
    struct Case {
        std::uint8_t format;
        const char* line;
    } cases[] = {{0, "65;1234"}, {1, "3;65;1234"}, {2, "1234"}, {3, "3;1234"}};
    for (const auto& c : cases) EXPECT_EQ(ExportLine(3, Codes[3], c.format), c.line);
}

// A code that could break its line is one quoted field, as spreadsheet
// programs read it; every other code stays byte for byte.
TEST_F(Export, LineBreakOrQuoteInACodeIsQuoted) {
    struct Case {
        std::string code;
        std::string field;
    } cases[] = {
        {"A\r\nB", "\"A\r\nB\""},
        {"\n", "\"\n\""},
        {"1234\r", "\"1234\r\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a;b\t\x01", "a;b\t\x01"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // For example, say "hi" becomes "say ""hi""": the field is wrapped in quotes and each
        // quote inside is doubled.
        EXPECT_EQ(ExportLine(2, {0x41, c.code}, 0), "65;" + c.field);
        EXPECT_EQ(ExportLine(2, {0x41, c.code}, 3), "2;" + c.field);
    }
    // The file: one line a code, also in the codes-only layout.
    SetCodes({{0x41, "1"}, {0x42, "x\r\ny"}, {0x41, "2"}});
    Einstell.ExpFormat = 2;
    ASSERT_TRUE(TDMPen::SaveCodes((dir / "out.csv").string()));
    // The code's own CR LF stays inside its quotes, and each line still ends in CR LF.
    EXPECT_EQ(Slurp(dir / "out.csv"), "1\r\n\"x\r\ny\"\r\n2\r\n");
    // The file holds exactly the text ExportText gives for the same layout.
    EXPECT_EQ(ExportText(2), Slurp(dir / "out.csv"));
}

TEST_F(Export, FileHoldsOneLineACodeByteForByte) {
    SetCodes({{0x42, "a;b"}, {0x41, ""}, {0x41, "\xE4\xF6"}});
    Einstell.ExpFormat = 0;
    ASSERT_TRUE(TDMPen::SaveCodes((dir / "out.csv").string()));
    EXPECT_EQ(Slurp(dir / "out.csv"), "66;a;b\r\n65;\r\n65;\xE4\xF6\r\n");
    Einstell.ExpFormat = 2;
    ASSERT_TRUE(
        TDMPen::SaveCodes((dir / "out.csv").string() + " "));  // a blank from the option line
    EXPECT_EQ(Slurp(dir / "out.csv"), "a;b\r\n\r\n\xE4\xF6\r\n");
    // Only out.csv is there, so the trailing blank in the name created no second file and no
    // temporary file was left behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.csv"});
}

TEST_F(Export, NoCodesNoFile) {
    CodeCount = 0;
    EXPECT_FALSE(TDMPen::SaveCodes((dir / "out.csv").string()));
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
    // SaveCodes writes nothing when CodeCount is 0, while WriteExportFile still creates an empty
    // file.
    WriteExportFile((dir / "empty.csv").string(), 0);  // the console's /E: writes it empty
    EXPECT_EQ(Slurp(dir / "empty.csv"), "");
}

// A target that cannot be replaced leaves what was there, and no leftovers.
TEST_F(Export, FailureKeepsWhatWasThere) {
    SetCodes({{0x41, "1"}});
    fs::create_directories(dir / "target.csv" / "inside");
    std::ofstream(dir / "file") << "x";
    // Three targets that cannot be written: a directory that holds something, a name under a
    // regular file, and an empty path. Each one throws InOutError.
    for (const fs::path& target : {dir / "target.csv", dir / "file" / "out.csv", fs::path()}) {
        EXPECT_THROW(TDMPen::SaveCodes(target.string()), platform::InOutError) << target;
    }
    EXPECT_TRUE(fs::is_directory(dir / "target.csv" / "inside"));
    EXPECT_EQ(Slurp(dir / "file"), "x");
    // Only the two entries made above remain.
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(Export, ReadOnlyDirectoryKeepsTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "directory permission bits do not stop writes on Windows";
#else
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop writes";
    SetCodes({{0x41, "1"}});
    std::ofstream(dir / "out.csv") << "old";
    // With read and search rights but no write right, nothing in the directory can be created or
    // replaced; the destructor gives the rights back.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(TDMPen::SaveCodes((dir / "out.csv").string()), platform::InOutError);
    EXPECT_EQ(Slurp(dir / "out.csv"), "old");
#endif
}

// Names are UTF-8 inside the program; the file gets the name the user typed.
TEST_F(Export, FileNameWithUmlauts) {
    SetCodes({{0x41, "1"}});
    // PathUtf8 gives the directory as UTF-8 text, and Utf8Path turns the name back into a path so
    // the file can be read.
    WriteExportFile(platform::PathUtf8(dir) + "/B\u00fccher \u00df.csv", 0);
    EXPECT_EQ(Slurp(dir / platform::Utf8Path("B\u00fccher \u00df.csv")), "65;1\r\n");
}

}  // namespace
