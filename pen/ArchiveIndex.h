#pragma once

// The local archive's codes and when each was last downloaded, for the list's
// "zuletzt gelesen". Derived data only: the month files stay the truth. Held
// in memory, built from the files on first use and then read on from where
// each file ended, so it follows every append, ours or another program's.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CPVars.h"

// A download's time stamp "YYYY-MM-DD HH:MM:SS" as a number that orders as
// the stamps do; 0 for a text that is no such time (or outside 2000-2130).
std::uint32_t PackStamp(std::string_view stamp);
// A packed stamp as the list shows it: "TT.MM.JJJJ HH:MM"; empty for 0.
std::string ShownTime(std::uint32_t packed);

class ArchiveIndex {
  public:
    explicit ArchiveIndex(std::string folder) : folder_(std::move(folder)) {}

    const std::string& Folder() const { return folder_; }
    // Reads what the month files gained since the last call. A file that
    // shrank or went makes the index start over from the files. Returns the
    // files that could not be read (what they held before stays known).
    std::vector<std::string> Refresh();
    // When the code (same symbology and bytes) was last downloaded, leaving
    // out the download stamped `except` (packed); 0 when never.
    std::uint32_t LastRead(const TCodes& code, std::uint32_t except = 0) const;

    std::size_t Size() const { return entries_.size(); }
    std::size_t MemoryBytes() const { return entries_.capacity() * sizeof(Entry); }

  private:
    // A code by its 64-bit hash, with its two latest distinct download
    // stamps: the latest may be the download that has just archived it.
    struct Entry {
        std::uint64_t key;
        std::uint32_t latest;
        std::uint32_t before;
    };
    void ReadFile(const std::string& path, std::uint64_t& offset, std::vector<Entry>& fresh,
                  std::vector<std::string>& failed);
    void Merge(std::vector<Entry>& fresh);

    std::string folder_;
    std::vector<Entry> entries_;                   // sorted by key, one a key
    std::map<std::string, std::uint64_t> offset_;  // month file: bytes read from it
};
