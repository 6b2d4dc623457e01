// Finding codes in the archive: what matches, in which order, what is kept
// and counted, and what damaged lines and unreadable files leave behind.

#include "ArchiveSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder under the temp directory, named after the test and emptied before
// and after, so files left by another test or an earlier run never show up in its results.
class Search : public ::testing::Test {
  protected:
    Search() {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Search() override { fs::remove_all(root); }
    void Write(const std::string& name, const std::string& text) {
        // Binary so that "\r\n" and lone "\n" reach the file exactly as the cases write them; the
        // default open mode replaces any earlier file of that name.
        std::ofstream(root / name, std::ios::binary) << text;
    }
    // The hits as archive lines, in the order handed over.
    ArchiveSearchResult Run(const ArchiveQuery& query, std::vector<std::string>& lines,
                            std::vector<std::string>* unreadable = nullptr) {
        // Hits may arrive in several batches; they are appended in arrival order, so `lines` shows
        // the order the search handed them over. Unreadable files are kept by file name only, so
        // expectations need not know the temp path, and each must come with a non-empty reason.
        ArchiveSearchSink sink;
        sink.hits = [&](std::vector<ArchiveHit> hits) {
            for (const ArchiveHit& h : hits) lines.push_back(HitLine(h));
        };
        sink.unreadable = [&](const std::string& path, const std::string& error) {
            EXPECT_FALSE(error.empty());
            if (unreadable) unreadable->push_back(fs::path(path).filename().string());
        };
        return SearchArchive(query, sink);
    }
    const fs::path root = fs::temp_directory_path() /
                          (std::string("stylorix-search-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// One archive line without its line end: stamp, pen, a number, symbology and code, separated by
// semicolons.
std::string L(const std::string& stamp, const std::string& code, int symbology = 65) {
    return stamp + ";P1;7;" + std::to_string(symbology) + ";" + code;
}

// Each month's lines sit on the edge of their month, one second apart across a month's turn, so a
// range that ends at a month's last day shows whether the neighbouring month leaks in.
const std::string kNov = L("2026-11-30 23:59:59", "ABC-nov") + "\r\n";
const std::string kDec =
    L("2026-12-01 00:00:00", "abc-first") + "\r\n" + L("2026-12-10 08:00:00", "Z99") + "\r\n" +
    L("2026-12-10 09:00:00", "xAbCx") + "\r\n" + L("2026-12-31 23:59:59", "abc-last") + "\r\n";
const std::string kJan = L("2027-01-01 00:00:00", "abc-jan") + "\r\n";

// A case's files are written into a freshly emptied folder; `lines` is what the search hands over,
// newest first, and `skipped` counts damaged lines.
struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string part;
    ArchiveDay from, to;
    std::vector<std::string> lines;  // newest first
    std::int64_t skipped = 0;
};

TEST_F(Search, FindsPartsOfCodesInTheRangeNewestFirst) {
    const Case cases[] = {
        {"a part, any case, over the months",
         {{"2026-11.csv", kNov}, {"2026-12.csv", kDec}, {"2027-01.csv", kJan}},
         "aBc",
         {2026, 11, 1},
         {2027, 1, 31},
         {L("2027-01-01 00:00:00", "abc-jan"), L("2026-12-31 23:59:59", "abc-last"),
          L("2026-12-10 09:00:00", "xAbCx"), L("2026-12-01 00:00:00", "abc-first"),
          L("2026-11-30 23:59:59", "ABC-nov")}},
        {"the range's first and last day whole, nothing beside them",
         {{"2026-11.csv", kNov}, {"2026-12.csv", kDec}, {"2027-01.csv", kJan}},
         "abc",
         {2026, 12, 1},
         {2026, 12, 31},
         {L("2026-12-31 23:59:59", "abc-last"), L("2026-12-10 09:00:00", "xAbCx"),
          L("2026-12-01 00:00:00", "abc-first")}},
        {"one day; an empty part is every code",
         {{"2026-12.csv", kDec}},
         "",
         {2026, 12, 10},
         {2026, 12, 10},
         {L("2026-12-10 09:00:00", "xAbCx"), L("2026-12-10 08:00:00", "Z99")}},
        {"Western letters in any case",
         {{"2026-12.csv", L("2026-12-02 10:00:00", "M\xC4RZ") + "\r\n"}},
         "m\xE4r",
         {2026, 12, 1},
         {2026, 12, 31},
         {L("2026-12-02 10:00:00", "M\xC4RZ")}},
        {"quoted codes with line breaks and quotes; one that only looks quoted",
         {{"2026-12.csv", L("2026-12-02 10:00:00", "\"A\r\nB\"") + "\r\n" +
                              L("2026-12-02 10:00:01", "\"x\"\"y\"") + "\r\n" +
                              L("2026-12-02 10:00:02", "\"open") + "\r\n" +
                              L("2026-12-02 10:00:03", "Ab2") + "\n"}},
         "",
         {2026, 12, 1},
         {2026, 12, 31},
         {L("2026-12-02 10:00:03", "Ab2"), L("2026-12-02 10:00:02", "\"\"\"open\""),
          L("2026-12-02 10:00:01", "\"x\"\"y\""), L("2026-12-02 10:00:00", "\"A\r\nB\"")}},
        {"damaged lines skipped and counted, the others found",
         {{"2026-12.csv",
           "garbage\r\n" + L("2026-12-02 10:00:00", "A1") + "\r\n\r\n" +
               "2026-12-02 10:00:00;P1;x;65;A2\r\n" + "2026-12-02 10:00:00;P1;7;256;A3\r\n" +
               L("2026-12-02 10:00:00", std::string(300, 'A')) + "\r\n" + std::string(5000, 'A') +
               "\r\n" + L("2026-12-02 11:00:00", "A4") + "\r\n" + L("2026-12-02 12:00:00", "A5")}},
         "a",
         {2026, 12, 1},
         {2026, 12, 31},
         {L("2026-12-02 12:00:00", "A5"), L("2026-12-02 11:00:00", "A4"),
          L("2026-12-02 10:00:00", "A1")},
         6},
        {"files that are no month's file are not read",
         {{"2026-12.csv", kDec}, {"2026-12.txt", kDec}, {"Weitergabe.txt", "2026-12.csv;5\r\n"}},
         "z99",
         {2026, 1, 1},
         {2026, 12, 31},
         {L("2026-12-10 08:00:00", "Z99")}},
        {"a range backwards finds nothing",
         {{"2026-12.csv", kDec}},
         "",
         {2026, 12, 31},
         {2026, 12, 1},
         {}},
    };
    // The expected lines are fewer than the row limit, so matches, kept and handed-over lines are
    // all the same count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(root);
        // In the damaged case the six skipped lines are "garbage", the empty line, "x" as the
        // number, 256 as the symbology, the 300-byte code and the 5000-byte line; A5, lacking its
        // line end at the file's end, is still found.
        for (const auto& [name, text] : c.files) Write(name, text);
        std::vector<std::string> lines;
        const ArchiveSearchResult r = Run({root.string(), c.part, c.from, c.to}, lines);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(r.matches, std::int64_t(c.lines.size()));
        EXPECT_EQ(r.kept, std::int64_t(c.lines.size()));
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.unreadable, 0);
        EXPECT_FALSE(r.stopped);
    }
}

// A month that cannot be read is named, and the others are searched all the
// same.
TEST_F(Search, UnreadableFileNamedAndPassed) {
    Write("2026-12.csv", kDec);
    Write("2027-01.csv", kJan);
    // A folder with a month file's name cannot be read as a file; November's "ABC-nov" is missing
    // from the hits, while "xAbCx" is missing because it lacks the hyphen.
    fs::create_directories(root / "2026-11.csv");  // no file to read
    std::vector<std::string> lines, unreadable;
    const ArchiveSearchResult r =
        Run({root.string(), "abc-", {2026, 11, 1}, {2027, 1, 31}}, lines, &unreadable);
    EXPECT_EQ(unreadable, std::vector<std::string>{"2026-11.csv"});
    EXPECT_EQ(r.unreadable, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{L("2027-01-01 00:00:00", "abc-jan"),
                                               L("2026-12-31 23:59:59", "abc-last"),
                                               L("2026-12-01 00:00:00", "abc-first")}));

    // A folder not made yet holds nothing, and is no error; a file where the
    // folder should be cannot be read.
    lines.clear();
    unreadable.clear();
    // The `unreadable` list was cleared, so afterwards it holds only the entry from the second
    // run: the path given as the folder, which is a file.
    EXPECT_EQ(Run({(root / "new").string(), "", {2026, 1, 1}, {2027, 12, 31}}, lines, &unreadable)
                  .unreadable,
              0);
    EXPECT_EQ(
        Run({(root / "2026-12.csv").string(), "", {2026, 1, 1}, {2027, 12, 31}}, lines, &unreadable)
            .unreadable,
        1);
    EXPECT_EQ(unreadable, std::vector<std::string>{"2026-12.csv"});
    EXPECT_TRUE(lines.empty());
}

// Only the newest are kept, all are counted; lines alike in time keep the
// file's order, the later newer. A stop ends the search at once.
TEST_F(Search, KeepsTheNewestAndCountsAll) {
    std::string nov, dec;
    // 6000 lines per month plus "late" make 12001 matches. Given the checks below, the kept rows
    // are indexes 0 to 6000 for December and n5999 down to n2001 (3999 lines) for November, so
    // 10000 in all.
    for (int i = 0; i < 6000; ++i) {
        nov += L("2026-11-05 10:00:00", "n" + std::to_string(i)) + "\r\n";
        dec += L("2026-12-05 10:00:00", "d" + std::to_string(i)) + "\r\n";
    }
    // The shared folder's file is in the order lines arrived, not their time.
    dec = L("2026-12-31 10:00:00", "late") + "\r\n" + dec;
    Write("2026-11.csv", nov);
    Write("2026-12.csv", dec);
    std::vector<std::string> lines;
    const ArchiveSearchResult r = Run({root.string(), "", {2026, 1, 1}, {2026, 12, 31}}, lines);
    EXPECT_EQ(r.matches, 12001);
    EXPECT_EQ(r.kept, std::int64_t(kMaxHistoryRows));
    ASSERT_EQ(lines.size(), kMaxHistoryRows);
    EXPECT_EQ(lines[0], L("2026-12-31 10:00:00", "late"));
    EXPECT_EQ(lines[1], L("2026-12-05 10:00:00", "d5999"));
    EXPECT_EQ(lines[6000], L("2026-12-05 10:00:00", "d0"));
    EXPECT_EQ(lines[6001], L("2026-11-05 10:00:00", "n5999"));
    EXPECT_EQ(lines.back(), L("2026-11-05 10:00:00", "n2001"));

    ArchiveSearchSink sink;
    int asked = 0;
    // The first ask lets the search go on and the second ends it, so a stop that comes after the
    // search has begun is tested, not only one before it.
    sink.stop = [&] { return ++asked > 1; };
    sink.hits = [&](std::vector<ArchiveHit>) { ADD_FAILURE() << "a stopped search hands nothing"; };
    const ArchiveSearchResult stopped =
        SearchArchive({root.string(), "", {2026, 1, 1}, {2026, 12, 31}}, sink);
    EXPECT_TRUE(stopped.stopped);
}

// The reader reads the same whatever the pieces it is given.
TEST(ArchiveLines, SameInAnyPieces) {
    // A quoted code with a line break, a junk line, a code that only opens a quote, a doubled
    // quote and a last line with no line end.
    const std::string text = L("2026-12-02 10:00:00", "\"A\r\nB\"") + "\r\n" + "junk\n" +
                             L("2026-12-02 10:00:02", "\"open") + "\r\n" +
                             L("2026-12-02 10:00:03", "\"x\"\"y\"") + "\r\n" +
                             L("2026-12-02 10:00:04", "last");
    const auto read = [&](std::size_t piece) {
        std::vector<std::string> codes;
        ArchiveLineReader reader([&](const ArchiveEntry& e) { codes.emplace_back(e.code); });
        for (std::size_t at = 0; at < text.size(); at += piece)
            reader.Feed(std::string_view(text).substr(at, piece));
        reader.Finish();
        // The skip count is appended as a string so that one comparison checks both the codes and
        // the count.
        codes.push_back(std::to_string(reader.Skipped()));
        return codes;
    };
    const std::vector<std::string> whole = read(text.size());
    EXPECT_EQ(whole, (std::vector<std::string>{"A\r\nB", "\"open", "x\"y", "last", "1"}));
    // Pieces of 1, 2, 3 and 7 bytes split "\r\n" pairs, quotes and doubled quotes in different
    // places; each must read exactly as the whole text does.
    for (std::size_t piece : {1, 2, 3, 7}) EXPECT_EQ(read(piece), whole) << piece;
}

}  // namespace
