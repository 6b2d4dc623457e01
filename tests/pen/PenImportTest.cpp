// Reading code files back: the file's own layout, quoted codes, UTF-8 files
// with a byte order mark, and the reading in pieces.

#include "PenImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PenExport.h"
#include "Utf.h"

namespace {

using Strings = std::vector<std::string>;

Strings CodesOf(const CodeFileContent& file) {
    Strings codes;
    for (const TCodes& code : file.codes) codes.push_back(code.Code);
    return codes;
}

std::vector<int> SymbologiesOf(const CodeFileContent& file) {
    std::vector<int> symbologies;
    for (const TCodes& code : file.codes) symbologies.push_back(code.Symbology);
    return symbologies;
}

TEST(CodeFile, LinesThatFitAndLinesThatDoNot) {
    struct Case {
        std::string content;
        std::uint8_t format;
        Strings codes;  // when all fit
        int badLine = 0;
    } cases[] = {
        {"", 0, {}},
        {"\xEF\xBB\xBF"
         "65;1\n66;x;y",
         0,
         {"1", "x;y"}},  // a mark, LF, no last line end
        {"1;65;1\r\n", 1, {"1"}},
        // Codes only: an empty line is an empty code, also at the end.
        {"1\r\n\r\n3\r\n\r\n", 2, {"1", "", "3", ""}},
        {"1;1\r\n\r\n\r\n", 3, {"1"}},
        {"-1;65;1\r\n", 1, {"-1;65;1"}},  // no number: the line is the code
        {"1;1000;1\r\n", 1, {"1000;1"}},  // no such symbology: number and code
        {"1;1000;1\r\n", 3, {"1000;1"}},
        // A line longer than any code, in any layout.
        {"65;1\r\n" + std::string(300, 'x') + "\r\n", 0, {}, 2},
        // An archive, known by its first time stamp, has its own layout only.
        {"2026-01-02 03:04:05;;0;65;1\r\n2026-01-02 03:04:05;P;65536;65;2\r\n", 0, {}, 2},
        {"2026-01-02 03:04:05;P;1;65\r\n", 0, {}, 1},
        {"2026-01-02 03:04:05;P;1;65;1\r\n1;65;2\r\n", 1, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const CodeFileContent file = ParseCodeFile(c.content, c.format);
        EXPECT_EQ(file.badLine, c.badLine);
        if (c.badLine) continue;
        EXPECT_EQ(CodesOf(file), c.codes);
    }
}

// A file that fits a layout with the boxes given, and the codes it gives.
struct LayoutCase {
    std::string content;
    std::uint8_t box;
    std::uint8_t layout;
    Strings codes;
    std::vector<int> symbologies;
};

void ExpectLayout(const LayoutCase& c, const CodeFileContent& file) {
    ASSERT_EQ(file.badLine, 0);
    EXPECT_EQ(file.layout, c.layout);
    EXPECT_EQ(CodesOf(file), c.codes);
    EXPECT_EQ(SymbologiesOf(file), c.symbologies);
}

// A file written with other boxes is read in its own layout: a first field
// counting 1, 2, 3 is a running number, a letter's code or 0 before the code
// a symbology, and the most specific layout every line fits wins.
TEST(CodeFile, LayoutIsTheFilesOwn) {
    const LayoutCase cases[] = {
        // Written with "laufende Nummer", loaded without it, and the reverse.
        {"1;65;4006381333931\r\n2;69;96385074\r\n", 0, 1, {"4006381333931", "96385074"}, {65, 69}},
        {"65;123\r\n66;ABC\r\n", 1, 0, {"123", "ABC"}, {65, 66}},
        {"65;123\r\n66;ABC\r\n", 3, 0, {"123", "ABC"}, {65, 66}},
        {"123\r\nABC\r\n", 1, 2, {"123", "ABC"}, {0, 0}},
        {"1;123\r\n2;ABC\r\n", 0, 3, {"123", "ABC"}, {0, 0}},
        {"1;123\r\n2;ABC\r\n", 1, 3, {"123", "ABC"}, {0, 0}},
        {"1;123\r\n2;ABC\r\n", 3, 3, {"123", "ABC"}, {0, 0}},
        // Numbers that do not count are no running number, nor 1 or 3 a
        // symbology.
        {"1;123\r\n3;ABC\r\n", 3, 2, {"1;123", "3;ABC"}, {0, 0}},
        {"1;65;1\r\n3;65;2\r\n", 1, 2, {"1;65;1", "3;65;2"}, {0, 0}},
        // 256 is no symbology; a field of four digits neither.
        {"256;x\r\n", 0, 2, {"256;x"}, {0}},
        {"1;0065;x\r\n", 1, 3, {"0065;x"}, {0}},
        // An empty line between codes fits only the codes-only layout.
        {"65;1\r\n\r\n66;2\r\n", 0, 2, {"65;1", "", "66;2"}, {0, 0, 0}},
        {"65;1\r\n66;2\r\n\r\n\r\n", 0, 0, {"1", "2"}, {65, 66}},
        // Only empty lines: empty codes when the boxes say codes only.
        {"\r\n\r\n", 2, 2, {"", ""}, {0, 0}},
        {"\r\n\r\n", 3, 3, {}, {}},
        {"\r\n\r\n", 0, 0, {}, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.content + " box " + std::to_string(c.box));
        const CodeFileContent file = ParseCodeFile(c.content, c.box);
        ExpectLayout(c, file);
        EXPECT_FALSE(file.archive);
        EXPECT_EQ(file.typed, !(c.layout & 2));
    }
}

// A symbology is a value the pen sends: a letter's code, or 0 for a code
// loaded without one. Where a file fits more than one layout, the one the
// boxes write wins, so that what they wrote reads back as it was.
TEST(CodeFile, SymbologiesAndTheBoxes) {
    const LayoutCase cases[] = {
        // Written codes only, and with running numbers. 100 is a letter's
        // code ("d"), 12 none.
        {"100;A\r\n", 2, 2, {"100;A"}, {0}},
        {"100;A\r\n", 0, 0, {"A"}, {100}},
        {"1;12;X\r\n", 3, 3, {"12;X"}, {0}},
        {"1;12;X\r\n", 1, 3, {"12;X"}, {0}},
        // A codes-only file that every layout with a running number fits.
        {"1;65;Z\r\n", 2, 2, {"1;65;Z"}, {0}},
        {"1;65;Z\r\n", 3, 3, {"65;Z"}, {0}},
        {"1;65;Z\r\n", 1, 1, {"Z"}, {65}},
        {"1;65;Z\r\n", 0, 1, {"Z"}, {65}},
        {"1;65;4006381333931\r\n2;69;96385074\r\n",
         2,
         2,
         {"1;65;4006381333931", "2;69;96385074"},
         {0, 0}},
        {"1;123\r\n2;ABC\r\n", 2, 2, {"1;123", "2;ABC"}, {0, 0}},
        // The letters' edges, and 0 as a file loaded from codes only writes it.
        {"65;a\r\n90;b\r\n97;c\r\n122;d\r\n0;e\r\n",
         1,
         0,
         {"a", "b", "c", "d", "e"},
         {65, 90, 97, 122, 0}},
        {"1;0;x\r\n2;0;y\r\n", 0, 1, {"x", "y"}, {0, 0}},
        {"65;a\r\n64;b\r\n", 0, 2, {"65;a", "64;b"}, {0, 0}},
        {"65;a\r\n91;b\r\n", 0, 2, {"65;a", "91;b"}, {0, 0}},
        {"65;a\r\n96;b\r\n", 0, 2, {"65;a", "96;b"}, {0, 0}},
        {"65;a\r\n123;b\r\n", 0, 2, {"65;a", "123;b"}, {0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.content + " box " + std::to_string(c.box));
        ExpectLayout(c, ParseCodeFile(c.content, c.box));
    }
    // An archive keeps whatever byte the pen sent.
    const CodeFileContent archive = ParseCodeFile("2026-12-10 19:20:31;PEN;7;48;1\r\n", 0);
    EXPECT_TRUE(archive.archive);
    EXPECT_EQ(SymbologiesOf(archive), std::vector<int>{48});
}

// "Speichern", "Laden" with the same boxes, "Speichern" gives the same bytes,
// also for codes that look like the fields of another layout.
TEST(CodeFile, SavedLoadedSavedGivesTheSameBytes) {
    const std::vector<std::vector<TCodes>> lists = {
        // In every layout but its own, this list reads as running numbers
        // and symbologies.
        {{0x41, "1;65;Z"}, {0x42, "2;66;"}, {0x61, "3;97;x;y"}},
        {{0x41, "1;12;X"}, {0x42, "2;0;"}},
        {{0x41, "100;A"},
         {0x5A, "65;"},
         {0, "0;0"},
         {0x7A, "x;y"},
         {0x41, "A\"B"},
         {0x41, "\"old"},
         {0x41, "\"ab\""},
         {0x41, "X\r\n66;Y"},
         {0x41, "\r"},
         {0x41, "\n"},
         {0x41, "\r\n\r\n"},
         {0x41, std::string("\0\x1B\x7F\xE4\xFF", 5)},
         {0x41, "\xEF\xBB\xBF"},
         {0x41, "2026-12-10 19:20:31;PEN;7;65;1"},
         {0x41, std::string(254, 'x')},
         {0x41, std::string(254, '"')},
         {0x41, ""}},
    };
    for (const auto& list : lists) {
        for (std::uint8_t format = 0; format < 4; ++format) {
            SCOPED_TRACE(list.front().Code + " format " + std::to_string(format));
            Codes.Clear();
            CodeCount = 0;
            for (const TCodes& code : list) Codes[++CodeCount] = code;
            const std::string saved = ExportText(format);
            const CodeFileContent file = ParseCodeFile(saved, format);
            ASSERT_EQ(file.badLine, 0);
            EXPECT_EQ(file.layout, format);
            Codes.Clear();
            CodeCount = 0;
            for (const TCodes& code : file.codes) Codes[++CodeCount] = code;
            EXPECT_EQ(ExportText(format), saved);
        }
    }
    Codes.Clear();
    CodeCount = 0;
}

// A code with CR, LF or a quote stands in quotes, each quote doubled, and
// may span lines; an older file's code that only starts with a quote is read
// as it stands.
TEST(CodeFile, QuotedCodes) {
    struct Case {
        std::string content;
        std::uint8_t box;
        Strings codes;
    } cases[] = {
        {"65;\"A\"\"B\"\r\n", 0, {"A\"B"}},
        {"65;\"X\r\nY\"\r\n66;Z\r\n", 0, {"X\r\nY", "Z"}},
        {"65;\"X\nY\"\n66;\"\r\"\r\n", 0, {"X\nY", "\r"}},
        {"65;\"A\rB\"\r\n65;\"\"\"\"\r\n", 0, {"A\rB", "\""}},
        {"65;\"\r\n\r\n\"\r\n", 0, {"\r\n\r\n"}},
        // The running number counts codes, not lines.
        {"1;65;\"A\r\nB\"\r\n2;66;\"C\"\"\"\r\n", 0, {"A\r\nB", "C\""}},
        {"\"a;\"\"b\"\r\n\"\r\n\"\r\n", 2, {"a;\"b", "\r\n"}},
        {"2026-12-10 19:20:31;PEN;7;65;\"A\r\nB\"\r\n", 0, {"A\r\nB"}},
        // Older files: no quoted field the writer would write.
        {"65;\"ab\"\r\n", 0, {"\"ab\""}},
        {"65;\"a\"b\r\n66;c\r\n", 0, {"\"a\"b", "c"}},
        {"65;\"\r\n66;x\r\n", 0, {"\"", "x"}},
        {"65;\"a\r\n66;\"b\r\n67;c", 0, {"\"a", "\"b", "c"}},
        {"\"\r\n", 2, {"\""}},
        // Longer than a code: read as it stands, line by line.
        {"65;\"" + std::string(200, 'a') + "\r\n66;" + std::string(100, 'b') + "\"\r\n",
         0,
         {"\"" + std::string(200, 'a'), std::string(100, 'b') + "\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const CodeFileContent file = ParseCodeFile(c.content, c.box);
        ASSERT_EQ(file.badLine, 0);
        EXPECT_EQ(CodesOf(file), c.codes);
    }
    EXPECT_EQ(ParseCodeFile("1;65;\"A\r\nB\"\r\n2;66;C\r\n", 0).layout, 1);
}

// A file with a byte order mark (Notepad saves one) is UTF-8; its codes are
// the code page's bytes, the control pictures the bytes they show.
TEST(CodeFile, ByteOrderMarkMeansUtf8) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string content;
        Strings codes;
        int badLine = 0;
        std::string badText{};
    } cases[] = {
        {mark + "65;Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\r\n", {"Gr\xFC\xDF \x80"}},
        {mark + "65;A\xE2\x90\x80"
                "B\xE2\x90\x9B\xE2\x90\xA1\r\n",
         {std::string("A\0B\x1B\x7F", 5)}},
        {mark + "65;\"\xC3\xA4\r\n\xC3\xB6\"\r\n", {"\xE4\r\n\xF6"}},
        // Without the mark the bytes are the codes.
        {"65;Gr\xC3\xBC\r\n", {"Gr\xC3\xBC"}},
        // A character the code page lacks, and bytes that are no UTF-8.
        {mark + "65;a\r\n65;\xC4\x9B"
                "b\r\n",
         {},
         2,
         "65;?b"},
        {mark + "65;\xFC\r\n", {}, 1, "65;?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const CodeFileContent file = ParseCodeFile(c.content, 0);
        EXPECT_EQ(file.badLine, c.badLine);
        EXPECT_EQ(file.badText, c.badText);
        if (!c.badLine) {
            EXPECT_EQ(CodesOf(file), c.codes);
        }
    }
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        EXPECT_EQ(Utf8ToAnsi(platform::AnsiToUtf8(byte)), byte) << b;
    }
}

// However the file arrives in pieces, the same codes come out, and a line
// far longer than any is named, not kept.
TEST(CodeFile, ReadInPiecesOfAnySize) {
    std::string content = "\xEF\xBB\xBF";
    for (int i = 1; i <= 230; ++i)
        content += std::to_string(i) + ";65;\"C\xC3\xA4" + std::to_string(i) + "\r\n\"\"x\"\r\n";
    const CodeFileContent whole = ParseCodeFile(content, 0);
    ASSERT_EQ(whole.badLine, 0);
    EXPECT_EQ(whole.layout, 1);
    EXPECT_EQ(whole.codes.size(), 200u);
    EXPECT_EQ(whole.leftOut, 30);
    EXPECT_EQ(whole.codes[199].Code,
              "C\xE4"
              "200\r\n\"x");
    for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
        CodeFileReader reader(0);
        for (std::size_t at = 0; at < content.size(); at += piece)
            reader.Feed(std::string_view(content).substr(at, piece));
        EXPECT_EQ(CodesOf(reader.Finish()), CodesOf(whole)) << piece;
    }

    const std::string longLine = "65;1\r\n" + std::string(100000, 'x') + "\r\n66;2\r\n";
    CodeFileReader reader(0);
    for (std::size_t at = 0; at < longLine.size(); at += 1000)
        reader.Feed(std::string_view(longLine).substr(at, 1000));
    const CodeFileContent file = reader.Finish();
    EXPECT_EQ(file.badLine, 2);
    EXPECT_EQ(file.badText, std::string(256, 'x'));
}

// An archive's newest codes, in their order; an export file's first.
TEST(CodeFile, KeepsWhatTheListHolds) {
    std::string archive;
    for (int i = 1; i <= 650; ++i)
        archive += "2026-12-10 19:20:31;PEN;7;65;" + std::to_string(i) + "\r\n";
    const CodeFileContent file = ParseCodeFile(archive, 2);
    ASSERT_TRUE(file.archive);
    EXPECT_TRUE(file.typed);
    EXPECT_EQ(file.leftOut, 450);
    ASSERT_EQ(file.codes.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(file.codes[std::size_t(i)].Code, std::to_string(451 + i));
}

}  // namespace
