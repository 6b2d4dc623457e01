#pragma once

// The archive's copy in a shared folder, which many stations feed: the local
// archive stays the truth and is the outbox. Its new lines are appended to the
// shared folder's file of the same month, in order, and an offset per month
// beside the local archive says how far each file went. The offset is written
// only after the shared file was flushed: a program ended in between sends
// those lines again, it never drops them.

#include <cstdint>
#include <map>
#include <string>

// The file beside the local archive that holds the offsets, and the lock that
// lets one program at a time forward one archive.
inline constexpr const char* kForwardOffsetsFile = "Weitergabe.txt";
inline constexpr const char* kForwardLockFile = "Weitergabe.lock";
// The most the offsets file may hold: a line a month for centuries.
inline constexpr std::size_t kMaxOffsetsBytes = 256 * 1024;

// How far a month's file went, and what lets the forwarder know the file
// again: a file deleted, moved away or restored since must not go on at an
// offset taken from another.
struct ForwardMark {
    std::uint64_t offset = 0;  // the byte after the last record forwarded
    // The hashes of the file's first and of its last `bytes` bytes before the
    // offset. Not known for an offset that an earlier version wrote.
    bool known = false;
    std::uint32_t bytes = 0;
    std::uint64_t head = 0, tail = 0;

    ForwardMark() = default;
    ForwardMark(std::uint64_t at) : offset(at) {}  // an offset alone, as earlier versions kept it
    bool operator==(const ForwardMark&) const = default;
};

// How much of the file's start and of the bytes before the offset the hashes
// take.
inline constexpr std::uint32_t kMarkBytes = 256;

// "2026-12.csv" to how far that month's file went.
using ForwardOffsets = std::map<std::string, ForwardMark>;

// A line a month, "2026-12.csv;4711" and CR LF, in the months' order; after
// it, when known, "2026-12.csv:4711:256:<head>:<tail>" with the hashes in
// hexadecimal. Earlier versions pass over the second kind of line (it holds
// no ";") and keep forwarding from the offset.
std::string FormatOffsets(const ForwardOffsets& offsets);
// Reads what FormatOffsets wrote. Bounded and checked: a line that is not a
// month's file name and a number is left out, so that its month goes again
// from its start, twice rather than never; so is a month whose second line
// does not fit its first. A month without a second line keeps its offset as
// it stands.
ForwardOffsets ParseOffsets(const std::string& text);

// Whether a name is a month's archive file: "YYYY-MM.csv".
bool IsMonthFile(const std::string& name);

struct ForwardState {
    bool off = true;           // no shared folder set: nothing forwarded
    std::int64_t waiting = 0;  // archived codes not yet in the shared folder; -1: not known
    std::int64_t sent = 0;     // codes this forward appended to the shared folder
    std::string error;         // why the folder took no more, with the system's text
    // The offsets file cannot be read or written: forwarding stands still
    // until it can, however well the folder answers.
    bool held = false;
    bool Done() const { return !off && waiting == 0 && error.empty(); }
};

// Forwards the archive folder's months, oldest first, to the shared folder:
// whole records only (a line still being cut off waits for its end, a quoted
// code is never cut), each month's new records in one locked, flushed append,
// then its offset written and read back. A month's file that is not the one
// its offset was taken from goes again from its start. The offsets file is
// written before every append too, so that one that cannot be written sends
// nothing rather than the same lines at every forward; one that exists but
// cannot be read sends nothing either (waiting then is -1: not known). The
// first failure stops the forward, so that no month and no record overtakes
// another; what is left counts as waiting. An empty shared folder forwards
// nothing. Never throws.
ForwardState ForwardArchive(const std::string& archiveFolder, const std::string& sharedFolder);
