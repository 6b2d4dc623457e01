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

// How far each month's file went: "2026-12.csv" to the byte after its last
// forwarded line.
using ForwardOffsets = std::map<std::string, std::uint64_t>;

// One line a month, "2026-12.csv;4711" and CR LF, in the months' order.
std::string FormatOffsets(const ForwardOffsets& offsets);
// Reads what FormatOffsets wrote. Bounded and checked: a line that is not a
// month's file name and a number is left out, so that its month goes again
// from its start, twice rather than never.
ForwardOffsets ParseOffsets(const std::string& text);

// Whether a name is a month's archive file: "YYYY-MM.csv".
bool IsMonthFile(const std::string& name);

struct ForwardState {
    bool off = true;           // no shared folder set: nothing forwarded
    std::int64_t waiting = 0;  // archived codes not yet in the shared folder
    std::int64_t sent = 0;     // codes this forward appended to the shared folder
    std::string error;         // why the folder took no more, with the system's text
    bool Done() const { return !off && waiting == 0 && error.empty(); }
};

// Forwards the archive folder's months, oldest first, to the shared folder:
// whole lines only (a line still being cut off waits for its end), each
// month's new lines in one locked, flushed append, then its offset written
// and read back. The first failure stops the forward, so that no month and
// no line overtakes another; what is left counts as waiting. An empty shared
// folder forwards nothing. Never throws.
ForwardState ForwardArchive(const std::string& archiveFolder, const std::string& sharedFolder);
