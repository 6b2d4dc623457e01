#pragma once

// The rules of an append to a file that is only ever appended to (the
// download archive, and any copy of it elsewhere), written once for every
// platform. The platform opens and locks the file; this decides what is
// written and what is taken back.

#include <cstdint>
#include <string>

// The open, locked file as the append sees it. Each call returns false on
// failure; Error() then names that failure.
class AppendTarget {
  public:
    virtual ~AppendTarget() = default;
    virtual bool Size(std::uint64_t& size) = 0;
    virtual bool ReadAt(std::uint64_t offset, char* data, std::size_t size) = 0;
    // All of data at the file's end, or false.
    virtual bool Append(const std::string& data) = 0;
    virtual bool Flush() = 0;
    virtual bool Truncate(std::uint64_t size) = 0;
    virtual std::string Error() = 0;
};

// Appends content and flushes it. A last line left without its line end (the
// power lost or a program killed in the middle of an append) is ended first,
// so that the new lines never join it. A write or flush that fails is taken
// back to the file's end as it was read; when that end cannot be read,
// nothing is written. Returns an empty text on success, else what failed.
std::string AppendWhole(AppendTarget& file, const std::string& content);
