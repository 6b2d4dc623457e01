// The archive's copy in a shared folder: what goes, what the offsets keep,
// and what a folder out of reach, a cut-off file or another program
// forwarding at once leaves behind.

#include "ArchiveForward.h"
#include "ArchiveRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ForwardTestSupport.h"
#include "PenArchive.h"

namespace fs = std::filesystem;
using forwardtest::Slurp;

namespace {

TEST(ForwardOffsets, ParsedAsWrittenAndRefusedWhenBroken) {
    const ForwardOffsets some{{"2026-11.csv", 0}, {"2026-12.csv", 123456789012345}};
    EXPECT_EQ(FormatOffsets(some), "2026-11.csv;0\r\n2026-12.csv;123456789012345\r\n");
    EXPECT_EQ(ParseOffsets(FormatOffsets(some)), some);

    // Whatever does not fit is left out: its month goes again from its start.
    const std::pair<std::string, ForwardOffsets> cases[] = {
        {"", {}},
        {"2026-12.csv;5", {{"2026-12.csv", 5}}},  // last line without its end
        {"2026-12.csv;5\n2027-01.csv;7\n", {{"2026-12.csv", 5}, {"2027-01.csv", 7}}},
        {"2026-12.csv;\r\n", {}},
        {"2026-12.csv;-5\r\n", {}},
        {"2026-12.csv;5x\r\n", {}},
        {"2026-12.csv;1234567890123456\r\n", {}},  // past any disk
        {"2026-1.csv;5\r\n", {}},
        {"../2026-12.csv;5\r\n", {}},
        {"2026-12.txt;5\r\n", {}},
        {"2026-12.csv 5\r\n", {}},
        // Named twice: the smaller, which sends more rather than less.
        {"2026-12.csv;9\r\n2026-12.csv;4\r\n2026-12.csv;6\r\n", {{"2026-12.csv", 4}}},
        {std::string(kMaxOffsetsBytes + 1, '\n'), {}},
    };
    for (const auto& [text, offsets] : cases)
        EXPECT_EQ(ParseOffsets(text), offsets) << text.substr(0, 40);
}

// The second line of a month knows its file again; earlier versions' files,
// with the first line alone, still read. A second line that does not fit its
// month sends that month again from its start.
TEST(ForwardOffsets, MarksParsedAsWrittenAndRefusedWhenBroken) {
    ForwardMark mark(4711);
    mark.known = true;
    mark.bytes = 256;
    mark.head = 0x0123456789abcdef;
    mark.tail = 0xfedcba9876543210;
    const ForwardOffsets some{{"2026-11.csv", 17}, {"2026-12.csv", mark}};
    const std::string text = FormatOffsets(some);
    EXPECT_EQ(text,
              "2026-11.csv;17\r\n2026-12.csv;4711\r\n"
              "2026-12.csv:4711:256:0123456789abcdef:fedcba9876543210\r\n");
    EXPECT_EQ(ParseOffsets(text), some);

    const std::string first = "2026-12.csv;4711\r\n";
    const std::string hashes = ":0123456789abcdef:fedcba9876543210\r\n";
    const std::pair<std::string, ForwardOffsets> cases[] = {
        {first + "2026-12.csv:4711:256" + hashes, {{"2026-12.csv", mark}}},
        {"2026-12.csv:4711:256" + hashes + first, {{"2026-12.csv", mark}}},  // either order
        {first + "2026-12.csv:4711:256" + hashes + "2026-12.csv:4711:256" + hashes,
         {{"2026-12.csv", mark}}},
        {first + "\n\n\n", {{"2026-12.csv", 4711}}},    // an earlier version's, padded
        {"2026-12.csv:4711:256" + hashes, {}},          // no offset beside it
        {first + "2026-12.csv:4712:256" + hashes, {}},  // another offset
        {first + "2026-12.csv:4711:255" + hashes + "2026-12.csv:4711:256" + hashes, {}},
        {first + "2026-12.csv:4711:0" + hashes, {}},
        {first + "2026-12.csv:4711:257" + hashes, {}},       // more than is hashed
        {"2026-12.csv;9\r\n2026-12.csv:9:10" + hashes, {}},  // more than went
        {first + "2026-12.csv:4711:256:0123456789abcdeg:fedcba9876543210\r\n", {}},
        {first + "2026-12.csv:4711:256:0123456789ABCDEF:fedcba9876543210\r\n", {}},
        {first + "2026-12.csv:4711:256:123456789abcdef:fedcba9876543210\r\n", {}},
        {first + "2026-12.csv:4711:256" + ":0123456789abcdef:fedcba9876543210:\r\n", {}},
        {first + "2026-12.csv:4711:256:0123456789abcdef\r\n", {}},
        {first + "2026-12.csv:4711\r\n", {}},
        {first + "2026-12.csv:-4711:256" + hashes, {}},
        // Another month's broken line leaves this one.
        {first + "2026-11.csv:5:x\r\n", {{"2026-12.csv", 4711}}},
    };
    for (const auto& [text, offsets] : cases) EXPECT_EQ(ParseOffsets(text), offsets) << text;
}

// Where a forward may cut an archive: between records only, a quoted code
// with its line breaks being one, read as the import reads it.
TEST(ArchiveRecords, CutBetweenRecordsOnly) {
    const std::string at = "2026-12-10 19:20:31;PEN0042;7;65;";
    const std::string longCode(300, 'x');
    // The records a piece starts with, and what is left after them.
    struct Case {
        std::vector<std::string> records;
        std::string rest;
        bool atEnd;
    };
    const Case cases[] = {
        {{}, "", true},
        {{"a\r\n", "b\r\n"}, "", true},
        {{"a\r\n"}, "b", true},  // a line without its end waits
        {{"a\n", "b\n"}, "", false},
        {{at + "\"ab\r\ncd\"\r\n", at + "e\r\n"}, "", true},
        {{at + "\"a\r\n\r\n\"\"b\"\r\n"}, "", true},  // two breaks, a quote
        {{at + "\"a\nb\"\n"}, "", true},
        {{at + "\"a\"\"b\"\r\n"}, "", true},
        // Cut by the end of the piece: the quoted code waits for its rest.
        {{"a\r\n"}, at + "\"ab\r\ncd", false},
        {{"a\r\n"}, at + "\"ab\r\n", false},
        {{"a\r\n", at + "\"ab\r\ncd\"\r\n"}, "", false},
        // At the file's end an open quote is a code as it stands (an older
        // archive's code starting with a quote): nothing is held back.
        {{at + "\"ab\r\n", at + "c\r\n"}, "", true},
        {{at + "\"ab\r\n"}, "cd", true},
        // Not a quoted field: a quote followed by another byte, a quote
        // that is not at the code's start, a line of another shape.
        {{at + "\"a\"b\r\n", "c\"\r\n"}, "", true},
        {{at + "a\"b\r\n", "c\"\r\n"}, "", true},
        {{"\"ab\r\n", "cd\"\r\n"}, "", true},
        {{"2026-12-10 19:20:31;PEN;x;65;\"ab\r\n", "cd\"\r\n"}, "", true},
        // A quote that never closes holds back no more than a code can be
        // long: past it, each line is a record of its own again.
        {{at + "\"" + longCode + "\r\n", "c\"\r\n"}, "", false},
        {{at + "\"a\r\n", longCode + "\r\n", at + "b\r\n"}, "", false},
    };
    for (const auto& c : cases) {
        std::string whole;
        for (const std::string& record : c.records) whole += record;
        const RecordCut cut = WholeRecords(whole + c.rest, c.atEnd);
        EXPECT_EQ(cut.bytes, whole.size()) << whole + c.rest;
        EXPECT_EQ(cut.records, std::int64_t(c.records.size())) << whole + c.rest;
    }
}

class Forward : public forwardtest::Folders {};

TEST_F(Forward, NewLinesGoOnceInOrderAndTheOffsetKeepsHowFar) {
    Archive("2026-11.csv", "n1\r\nn2\r\n");
    Archive("2026-12.csv", "d1\r\n");
    ForwardState state = ForwardArchive(local.string(), shared.string());
    EXPECT_TRUE(state.Done()) << state.error;
    EXPECT_EQ(state.sent, 3);
    EXPECT_EQ(Slurp(shared / "2026-11.csv"), "n1\r\nn2\r\n");
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d1\r\n");
    // Each month's offset as earlier versions read it, and what knows its file again.
    const std::string kept = Slurp(local / kForwardOffsetsFile);
    EXPECT_NE(kept.find("2026-11.csv;8\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("2026-12.csv;4\r\n"), std::string::npos) << kept;
    const ForwardOffsets offsets = ParseOffsets(kept);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(offsets.at("2026-11.csv").offset, 8u);
    EXPECT_EQ(offsets.at("2026-12.csv").offset, 4u);
    EXPECT_TRUE(offsets.at("2026-11.csv").known && offsets.at("2026-12.csv").known);

    // Nothing new: nothing sent. New lines: only they.
    state = ForwardArchive(local.string(), shared.string());
    EXPECT_TRUE(state.Done());
    EXPECT_EQ(state.sent, 0);
    Archive("2026-12.csv", "d2\r\nd3\r\n");
    state = ForwardArchive(local.string(), shared.string());
    EXPECT_EQ(state.sent, 2);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d1\r\nd2\r\nd3\r\n");
    EXPECT_EQ(Slurp(shared / "2026-11.csv"), "n1\r\nn2\r\n");

    // Other files in the archive's folder are not months: they stay.
    std::ofstream(local / "notes.csv") << "x\r\n";
    EXPECT_TRUE(ForwardArchive(local.string(), shared.string()).Done());
    EXPECT_FALSE(fs::exists(shared / "notes.csv"));

    // No folder set: nothing goes, nothing is said.
    state = ForwardArchive(local.string(), "");
    EXPECT_TRUE(state.off);
    EXPECT_FALSE(state.Done());
    EXPECT_TRUE(state.error.empty());
}

// Out of reach: the lines wait, counted, in their order; the folder is not
// made on the local disk in place of the one that is gone; a month that does
// not go holds back the months after it. Back again: all of it goes.
TEST_F(Forward, FolderGoneAndBack) {
    Archive("2026-11.csv", "n1\r\nn2\r\n");
    Archive("2026-12.csv", "d1\r\n");
    fs::remove_all(shared);
    ForwardState state = ForwardArchive(local.string(), shared.string());
    EXPECT_FALSE(state.error.empty());
    EXPECT_EQ(state.waiting, 3);
    EXPECT_EQ(state.sent, 0);
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_FALSE(fs::exists(local / kForwardOffsetsFile));

    // One month's file cannot be written: the next month waits behind it.
    fs::create_directories(shared / "2026-11.csv");
    state = ForwardArchive(local.string(), shared.string());
    EXPECT_FALSE(state.error.empty());
    EXPECT_EQ(state.waiting, 3);
    EXPECT_FALSE(fs::exists(shared / "2026-12.csv"));

    fs::remove_all(shared / "2026-11.csv");
    Archive("2026-12.csv", "d2\r\n");
    state = ForwardArchive(local.string(), shared.string());
    EXPECT_TRUE(state.Done()) << state.error;
    EXPECT_EQ(state.sent, 4);
    EXPECT_EQ(Slurp(shared / "2026-11.csv"), "n1\r\nn2\r\n");
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d1\r\nd2\r\n");
}

// A shared file whose last line was cut off (a station lost its power in the
// middle of an append) gets its line ended before this station's lines; a
// local line still without its end waits until it has one.
TEST_F(Forward, CutOffLinesNeverJoinOthers) {
    fs::create_directories(shared);
    std::ofstream(shared / "2026-12.csv", std::ios::binary) << "other\r\nhal";
    Archive("2026-12.csv", "d1\r\nd2\r\nd3;40063");
    ForwardState state = ForwardArchive(local.string(), shared.string());
    EXPECT_TRUE(state.Done()) << state.error;
    EXPECT_EQ(state.sent, 2);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "other\r\nhal\r\nd1\r\nd2\r\n");

    // The next local append ends the cut line; it goes as it stands then.
    ASSERT_EQ(AppendDurably((local / "2026-12.csv").string(), "d4\r\n"), "");
    state = ForwardArchive(local.string(), shared.string());
    EXPECT_EQ(state.sent, 2);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "other\r\nhal\r\nd1\r\nd2\r\nd3;40063\r\nd4\r\n");
}

// What the offsets cannot vouch for goes again: a broken offsets file, or a
// month's file shorter than its offset (not the file that went).
TEST_F(Forward, DoubtfulOffsetsSendAgainNeverLess) {
    Archive("2026-12.csv", "d1\r\nd2\r\n");
    ASSERT_TRUE(ForwardArchive(local.string(), shared.string()).Done());
    std::ofstream(local / kForwardOffsetsFile, std::ios::binary) << "2026-12.csv;x\r\n";
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 2);

    fs::remove(local / "2026-12.csv");
    Archive("2026-12.csv", "e1\r\n");
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 1);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d1\r\nd2\r\nd1\r\nd2\r\ne1\r\n");

    // The archive pointed at itself would grow at every forward.
    const ForwardState self = ForwardArchive(local.string(), local.string());
    EXPECT_FALSE(self.error.empty());
    EXPECT_EQ(Slurp(local / "2026-12.csv"), "e1\r\n");
}

// A month's file replaced since it went (deleted, moved away, restored from
// elsewhere) goes again from its start, whatever its size and first line:
// its lines may go twice, none is skipped or torn. Only the file that went
// goes on from its offset.
TEST_F(Forward, ReplacedMonthGoesAgainFromItsStart) {
    // Codes from..to of a pen; the same length for every pen, so that files
    // of equal size can differ. Twenty lines are more than the hashes take.
    const auto codes = [](char pen, int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += "2026-12-10 19:20:31;PEN" + std::string(1, pen) + ";7;65;" +
                    std::to_string(4006381333000 + i) + "\r\n";
        return text;
    };
    const std::string a = codes('A', 0, 20);
    struct Case {
        const char* what;
        std::string went, now, goes;
    };
    const Case cases[] = {
        {"the same file", a, a, ""},
        {"the same file grown", a, a + codes('A', 20, 22), codes('A', 20, 22)},
        {"smaller, the same first line", a, codes('A', 0, 5), codes('A', 0, 5)},
        {"smaller, another first line", a, codes('B', 0, 5), codes('B', 0, 5)},
        {"cut in its last line", a, a.substr(0, a.size() - 9), codes('A', 0, 19)},
        {"equal, the same first line", a, codes('A', 0, 19) + codes('B', 19, 20),
         codes('A', 0, 19) + codes('B', 19, 20)},
        {"equal, another first line", a, codes('B', 0, 1) + codes('A', 1, 20),
         codes('B', 0, 1) + codes('A', 1, 20)},
        {"larger, another first line", codes('A', 0, 1), codes('B', 0, 3), codes('B', 0, 3)},
        {"larger, the same first line", codes('A', 0, 2), codes('A', 0, 1) + codes('B', 1, 4),
         codes('A', 0, 1) + codes('B', 1, 4)},
        {"larger, the same first lines", a, codes('A', 0, 15) + codes('B', 15, 25),
         codes('A', 0, 15) + codes('B', 15, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(local);
        fs::remove_all(shared);
        fs::create_directories(local);
        fs::create_directories(shared);
        Archive("2026-12.csv", c.went);
        ASSERT_TRUE(ForwardArchive(local.string(), shared.string()).Done());
        fs::remove(local / "2026-12.csv");
        Archive("2026-12.csv", c.now);
        const ForwardState state = ForwardArchive(local.string(), shared.string());
        EXPECT_TRUE(state.Done()) << state.error;
        EXPECT_EQ(state.sent, std::count(c.goes.begin(), c.goes.end(), '\n'));
        EXPECT_EQ(Slurp(shared / "2026-12.csv"), c.went + c.goes);
    }
}

// An offsets file an earlier version wrote (the offsets alone) is taken as it
// stands; its months' files are known again from their next forward on.
TEST_F(Forward, EarlierVersionsOffsetsTakenAsTheyStand) {
    Archive("2026-12.csv", "d1\r\nd2\r\n");
    std::ofstream(local / kForwardOffsetsFile, std::ios::binary) << "2026-12.csv;4\r\n";
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 1);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d2\r\n");
    EXPECT_TRUE(ParseOffsets(Slurp(local / kForwardOffsetsFile)).at("2026-12.csv").known);

    fs::remove(local / "2026-12.csv");
    Archive("2026-12.csv", "e1\r\ne2\r\ne3\r\n");
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 3);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d2\r\ne1\r\ne2\r\ne3\r\n");
}

// An offsets file that is there but cannot be read sends nothing (what went
// is not known), and says which file and why; a missing one sends everything.
TEST_F(Forward, UnreadableOffsetsSendNothing) {
    Archive("2026-12.csv", "d1\r\n");
    ASSERT_TRUE(ForwardArchive(local.string(), shared.string()).Done());
    Archive("2026-12.csv", "d2\r\n");
    const fs::path offsets = local / kForwardOffsetsFile;
    const std::string kept = Slurp(offsets);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a folder in its place",
         [&] {
             fs::remove(offsets);
             fs::create_directories(offsets / "x");
         }},
        {"longer than any offsets file",
         [&] {
             std::ofstream(offsets, std::ios::binary)
                 << kept << std::string(kMaxOffsetsBytes, '\n');
         }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        spoil();
        for (int run = 0; run < 2; ++run) {
            const ForwardState state = ForwardArchive(local.string(), shared.string());
            EXPECT_FALSE(state.Done());
            EXPECT_EQ(state.sent, 0);
            EXPECT_NE(state.error.find(offsets.string() + ": "), std::string::npos) << state.error;
            EXPECT_GT(state.error.size(), offsets.string().size() + 2);
        }
        EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d1\r\n");
        fs::remove_all(offsets);
        std::ofstream(offsets, std::ios::binary) << kept;
    }
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 1);
    fs::remove(offsets);
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 2);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), "d1\r\nd2\r\nd1\r\nd2\r\n");
}

// Codes are counted and cut as records: a quoted code with line breaks is one
// code waiting, and goes whole, also where a forward takes more than one read.
TEST_F(Forward, QuotedCodesCountAndGoWhole) {
    const std::string at = "2026-12-10 19:20:31;PEN0042;7;65;";
    const std::string quoted = at + "\"a\r\nb\r\nc\"\r\n", plain = at + "4006381333931\r\n";
    fs::remove_all(shared);
    Archive("2026-12.csv", quoted + plain);
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).waiting, 2);

    // Past one read's 4 MiB, a quoted code wherever the read ends.
    fs::create_directories(shared);
    std::string month;
    std::int64_t records = 2;
    while (month.size() < 4 * 1024 * 1024 + 4096) {
        month += plain + quoted;
        records += 2;
    }
    Archive("2026-12.csv", month);
    const ForwardState state = ForwardArchive(local.string(), shared.string());
    EXPECT_TRUE(state.Done()) << state.error;
    EXPECT_EQ(state.sent, records);
    EXPECT_EQ(Slurp(shared / "2026-12.csv"), Slurp(local / "2026-12.csv"));
}

// Stations forwarding into one folder at once, two programs of them sharing
// one archive (the window and a console run): every line arrives exactly
// once, each download's lines together and in order. Threads here, each with
// its own handles; processes where the platform forks (the Posix test).
TEST_F(Forward, ProgramsAtOnceSendEveryLineOnceUnmixed) {
    forwardtest::RunStations(root, [](const std::function<void(int)>& job, int n) {
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) threads.emplace_back(job, i);
        for (auto& t : threads) t.join();
    });
}

}  // namespace
