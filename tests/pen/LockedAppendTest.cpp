// The append's rules on a file that fails on demand: what a cut-off last
// line gets, and what a failure leaves behind.

#include "LockedAppend.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct FakeFile : AppendTarget {
    std::string content;
    bool sizeFails = false, readFails = false, flushFails = false;
    std::optional<std::size_t> appendFailsAfter;  // bytes that get out before the failure
    std::string failed;

    bool Fail(const char* what) {
        failed = what;
        return false;
    }
    bool Size(std::uint64_t& size) override {
        if (sizeFails) return Fail("size");
        size = content.size();
        return true;
    }
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
        if (readFails || offset + size > content.size()) return Fail("read");
        content.copy(data, size, std::size_t(offset));
        return true;
    }
    bool Append(const std::string& data) override {
        if (appendFailsAfter) {
            content += data.substr(0, *appendFailsAfter);
            return Fail("append");
        }
        content += data;
        return true;
    }
    bool Flush() override { return !flushFails || Fail("flush"); }
    bool Truncate(std::uint64_t size) override {
        content.resize(std::size_t(size));
        return true;
    }
    std::string Error() override { return failed; }
};

TEST(LockedAppend, CutOffLastLineIsEndedFirst) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "n\r\n"},
        {"a\r\n", "a\r\nn\r\n"},
        {"a\r\nb;6", "a\r\nb;6\r\nn\r\n"},    // killed in the middle of a line
        {"a\r\nb;6\r", "a\r\nb;6\r\nn\r\n"},  // only its LF missing
        {"a\nb\n", "a\nb\nn\r\n"},            // LF line ends: ended already
        {"x", "x\r\nn\r\n"},
    };
    for (const auto& [before, after] : cases) {
        FakeFile file;
        file.content = before;
        EXPECT_EQ(AppendWhole(file, "n\r\n"), "");
        EXPECT_EQ(file.content, after) << before;
    }
}

// Whatever fails, the file is as it was before the append, never less.
TEST(LockedAppend, FailureLeavesTheFileAsItWas) {
    const std::string before = "a\r\nb;6";
    struct Case {
        const char* what;
        void (*arrange)(FakeFile&);
    } cases[] = {
        {"size", [](FakeFile& f) { f.sizeFails = true; }},
        {"read", [](FakeFile& f) { f.readFails = true; }},
        {"append", [](FakeFile& f) { f.appendFailsAfter = 4; }},
        {"flush", [](FakeFile& f) { f.flushFails = true; }},
    };
    for (const Case& c : cases) {
        FakeFile file;
        file.content = before;
        c.arrange(file);
        EXPECT_EQ(AppendWhole(file, "n1\r\nn2\r\n"), c.what);
        EXPECT_EQ(file.content, before) << c.what;
    }
}

}  // namespace
