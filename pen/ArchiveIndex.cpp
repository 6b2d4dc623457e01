/*
 * Keeps a sorted in-memory index from each archived code, hashed with its symbology, to the two
 * latest distinct times it was read, built from an archive folder's month files. Refresh reads
 * each month file only past the offset it reached last time, and rebuilds everything when a file
 * has vanished or shrunk. ReadFile cuts whole records piece by piece and collects packed stamps in
 * batches, which Merge folds into the key-sorted entries. LastRead then finds a code by binary
 * search.
 */
#include "ArchiveIndex.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ArchiveRecord.h"
#include "PenArchive.h"
#include "PenExport.h"
#include "Utf.h"

namespace {

// Pieces a file is read in, and how many new codes wait before they are
// merged: both bound the memory a cold build takes beside the index.
constexpr std::size_t kPiece = 4u << 20;
// Once 262144 new entries wait, they are merged in the middle of a file, so a cold build never
// holds more than that beside the index.
constexpr std::size_t kMergeEvery = 1u << 18;

// Only the symbology's low two bytes enter the hash. Codes whose keys collide share one entry.
std::uint64_t Key(std::uint32_t symbology, std::string_view field) {
    // FNV-1a over the symbology and the code as the archive writes it.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    mix(static_cast<unsigned char>(symbology & 0xFF));
    mix(static_cast<unsigned char>(symbology >> 8));
    for (char c : field) mix(static_cast<unsigned char>(c));
    return h;
}

// Returns -1 at the first non-digit. The caller must make sure that `at + digits` lies inside the
// text.
int Number(std::string_view text, std::size_t at, std::size_t digits) {
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// A month file's name: "YYYY-MM.csv".
bool MonthFile(const std::string& name) {
    // The year may be any four digits, but the month must be 01 to 12.
    return name.size() == 11 && Number(name, 0, 4) >= 0 && name[4] == '-' &&
           Number(name, 5, 2) >= 1 && Number(name, 5, 2) <= 12 && name.substr(7) == ".csv";
}

}  // namespace

std::uint32_t PackStamp(std::string_view s) {
    // Expects "YYYY-MM-DD HH:MM:SS" at the start, and anything after the 19th character is
    // ignored. A return of 0 means no usable stamp.
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return 0;
    const int y = Number(s, 0, 4), mo = Number(s, 5, 2), d = Number(s, 8, 2);
    const int h = Number(s, 11, 2), mi = Number(s, 14, 2), se = Number(s, 17, 2);
    // 131 years of such seconds fill 32 bits.
    if (y < 2000 || y > 2130 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || se < 0 || se > 59)
        return 0;
    // Mixed radix with 31 days to every month, so the order stays chronological even for a day
    // that does not exist. For example, "2000-01-01 00:01:05" gives (1*60+5)+1 = 66. The largest
    // value, about 4.21e9, still fits 32 bits, and the +1 keeps 0 free.
    const std::uint64_t packed =
        ((((std::uint64_t(y - 2000) * 12 + std::uint64_t(mo - 1)) * 31 + std::uint64_t(d - 1)) *
              24 +
          std::uint64_t(h)) *
             60 +
         std::uint64_t(mi)) *
            60 +
        std::uint64_t(se) + 1;
    return std::uint32_t(packed);
}

std::string ShownTime(std::uint32_t packed) {
    if (packed == 0) return {};
    // Removes PackStamp's +1. Traced: 66 gives 65/60 = 1 minute and shows "01.01.2000 00:01".
    std::uint32_t v = (packed - 1) / 60;  // the seconds are not shown
    const unsigned mi = v % 60;
    v /= 60;
    const unsigned h = v % 24;
    v /= 24;
    const unsigned d = v % 31 + 1;
    v /= 31;
    const unsigned mo = v % 12 + 1;
    const unsigned y = v / 12 + 2000;
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u", d, mo, y, h, mi);
    return text;
}

std::vector<std::string> ArchiveIndex::Refresh() {
    std::vector<std::string> failed;
    std::map<std::string, std::uint64_t> sizes;
    std::error_code ec;
    const std::filesystem::path folder = platform::Utf8Path(folder_);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = platform::PathUtf8(it->path().filename());
        if (!MonthFile(name)) continue;
        std::error_code sizeError;
        const std::uintmax_t size = it->file_size(sizeError);
        // A size that cannot be read counts as 0. The file is then skipped, or, if it was read
        // before, the whole index is rebuilt.
        sizes[name] = sizeError ? 0 : size;
    }
    // A file that went or shrank was replaced: what was read from it may be
    // gone, so everything is read anew.
    for (const auto& [name, offset] : offset_) {
        const auto it = sizes.find(name);
        if (it == sizes.end() || it->second < offset) {
            entries_ = {};
            offset_.clear();
            break;
        }
    }
    std::vector<Entry> fresh;
    for (const auto& [name, size] : sizes) {
        // A month seen for the first time starts at offset 0. ReadFile advances the offset through
        // this reference.
        std::uint64_t& offset = offset_[name];
        if (size > offset) ReadFile(platform::PathUtf8(folder / name), offset, fresh, failed);
    }
    Merge(fresh);
    return failed;
}

void ArchiveIndex::ReadFile(const std::string& path, std::uint64_t& offset,
                            std::vector<Entry>& fresh, std::vector<std::string>& failed) {
    std::string data;
    for (;;) {
        std::uint64_t size = 0;
        const std::string error = ReadArchiveFrom(path, offset, kPiece, data, size);
        // The offset stays after the last whole record, so the next Refresh retries the file from
        // there.
        if (!error.empty()) {
            failed.push_back(path);
            return;
        }
        if (data.empty()) return;
        const bool atEnd = offset + data.size() >= size;
        RecordCut cut = WholeRecords(data, atEnd, [&](const ArchiveRecordView& r) {
            const std::uint32_t stamp = PackStamp(r.stamp);
            // Records whose stamp PackStamp rejects are left out of the index.
            if (stamp != 0) fresh.push_back({Key(r.symbology, r.code), stamp, 0});
        });
        if (fresh.size() >= kMergeEvery) Merge(fresh);
        if (cut.bytes == 0) {
            // A line longer than a piece is none of the archive's: past it.
            if (atEnd) return;
            const std::size_t lf = data.find('\n');
            // Skips to the first line end, or skips the whole piece if it holds no line end.
            cut.bytes = lf == std::string::npos ? data.size() : lf + 1;
        }
        offset += cut.bytes;
        if (atEnd) return;
    }
}

void ArchiveIndex::Merge(std::vector<Entry>& fresh) {
    if (fresh.empty()) return;
    const auto add = [](Entry& into, std::uint32_t stamp) {
        // Ignoring a stamp that is already held keeps latest and before distinct. Example: with
        // latest 50, adding 70 gives 70/50, then 60 gives 70/60, and 40 changes nothing.
        if (stamp == into.latest || stamp == into.before) return;
        if (stamp > into.latest) {
            into.before = into.latest;
            into.latest = stamp;
        } else if (stamp > into.before) {
            into.before = stamp;
        }
    };
    std::sort(fresh.begin(), fresh.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // Equal keys into one entry, in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (kept > 0 && fresh[kept - 1].key == fresh[i].key) {
            // Raw entries carry their one stamp in latest, so only that stamp is added here.
            add(fresh[kept - 1], fresh[i].latest);
        } else {
            fresh[kept++] = fresh[i];
        }
    }
    fresh.resize(kept);
    std::vector<Entry> merged;
    merged.reserve(entries_.size() + fresh.size());
    std::size_t a = 0, b = 0;
    // The two-pointer merge keeps entries_ sorted by key, which lower_bound in LastRead relies on.
    // Where a key already exists, both of the fresh entry's stamps are folded in.
    while (a < entries_.size() || b < fresh.size()) {
        if (b == fresh.size() || (a < entries_.size() && entries_[a].key < fresh[b].key)) {
            merged.push_back(entries_[a++]);
        } else if (a == entries_.size() || fresh[b].key < entries_[a].key) {
            merged.push_back(fresh[b++]);
        } else {
            Entry e = entries_[a++];
            add(e, fresh[b].latest);
            add(e, fresh[b].before);
            ++b;
            merged.push_back(e);
        }
    }
    entries_ = std::move(merged);
    fresh.clear();
}

std::uint32_t ArchiveIndex::LastRead(const TCodes& code, std::uint32_t except) const {
    const std::uint64_t key = Key(code.Symbology, CodeField(code.Code));
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::uint64_t k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) return 0;
    // When the latest time equals except, the earlier one is returned instead. A return of 0 means
    // the code is not known, or has no other time.
    return it->latest != except ? it->latest : it->before;
}
