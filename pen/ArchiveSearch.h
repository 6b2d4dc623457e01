#pragma once

// Finding codes in the archive's month files: a part of a code, in a range of
// days, newest first. The files stream past in pieces; only the newest
// matches that can be shown are kept, all of them are counted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CPVars.h"

// The most matches a search keeps: the newest.
inline constexpr std::size_t kMaxHistoryRows = 10000;

// One archive line's fields. The views point into the reader's text and live
// only as long as the call they are handed to.
struct ArchiveEntry {
    std::string_view stamp;     // "2026-12-10 19:20:31"
    std::string_view deviceId;  // as the line has it
    std::uint16_t uploads = 0;
    std::uint8_t symbology = 0;
    std::string_view code;  // unquoted: the code's own bytes
};

// Reads archive lines from pieces of any size, as the import reads an
// archive: a quoted code may span lines; a field that only looks quoted is
// read as it stands. A line of another shape, or one too long for any
// archive line, is skipped and counted.
class ArchiveLineReader {
  public:
    using Take = std::function<void(const ArchiveEntry&)>;
    explicit ArchiveLineReader(Take take);
    ~ArchiveLineReader();
    ArchiveLineReader(const ArchiveLineReader&) = delete;
    ArchiveLineReader& operator=(const ArchiveLineReader&) = delete;

    void Feed(std::string_view bytes);
    // The file's end: a line without its line end, or a quoted code still
    // open, is read as it stands.
    void Finish();
    std::int64_t Skipped() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A calendar day.
struct ArchiveDay {
    int Year = 0, Month = 0, Day = 0;
};

struct ArchiveQuery {
    std::string folder;   // the month files' folder
    std::string part;     // a part of the code, bytes of the code page; empty: every code
    ArchiveDay from, to;  // both days included
};

struct ArchiveHit {
    std::string stamp;
    std::string deviceId;
    std::uint16_t uploads = 0;
    TCodes code;
};

// Tells the searcher what came of a search as it goes. Called on the
// searching thread.
struct ArchiveSearchSink {
    // True: the search ends at once.
    std::function<bool()> stop;
    // Bytes of the month files read so far, of all.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // The next matches, newest first, after those handed before: a month's.
    std::function<void(std::vector<ArchiveHit> hits)> hits;
    // A file that could not be read: its path and the system's text.
    std::function<void(const std::string& path, const std::string& error)> unreadable;
};

struct ArchiveSearchResult {
    std::int64_t matches = 0;  // all, also those past the kept ones
    std::int64_t kept = 0;
    std::int64_t skipped = 0;  // lines that are no archive lines
    std::int64_t unreadable = 0;
    bool stopped = false;
};

// Case-insensitive in the code page (ASCII and the Western letters).
bool CodeHasPart(std::string_view code, std::string_view foldedPart);
std::string FoldCase(std::string_view bytes);

// The month files of the days asked for, newest first, read in pieces under
// the archive's shared lock. Never throws.
ArchiveSearchResult SearchArchive(const ArchiveQuery& query, const ArchiveSearchSink& sink);

// The line that the archive has for a hit, without its line end.
std::string HitLine(const ArchiveHit& hit);
