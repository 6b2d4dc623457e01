#include "ArchiveSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ArchiveForward.h"
#include "ArchiveRecord.h"
#include "PenArchive.h"
#include "PenExport.h"
#include "Utf.h"

namespace {

// The import's bound on a line: no archive line comes near it (the longest
// code quoted, with the longest device ID).
constexpr std::size_t kMaxLine = 4096;
// A month's file is read this much at a time.
constexpr std::size_t kChunk = 1024 * 1024;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number of 1 to `digits` digits and its ";" at `at`; moves past both.
bool Field(std::string_view line, std::size_t& at, std::size_t digits, std::uint32_t& value) {
    std::size_t end = at;
    value = 0;
    while (end < line.size() && Digit(line[end]) && end - at < digits)
        value = value * 10 + std::uint32_t(line[end++] - '0');
    if (end == at || end >= line.size() || line[end] != ';') return false;
    at = end + 1;
    return true;
}

// The fields before the code; `at` moves to the code.
bool Prefix(std::string_view line, ArchiveEntry& entry, std::size_t& at) {
    static constexpr std::string_view kStamp = "0000-00-00 00:00:00;";
    if (line.size() < kStamp.size()) return false;
    for (std::size_t i = 0; i < kStamp.size(); ++i)
        if (kStamp[i] == '0' ? !Digit(line[i]) : line[i] != kStamp[i]) return false;
    const std::size_t idEnd = line.find(';', kStamp.size());
    if (idEnd == std::string_view::npos) return false;
    at = idEnd + 1;
    std::uint32_t uploads = 0, symbology = 0;
    if (!Field(line, at, 5, uploads) || uploads > 0xFFFF) return false;
    if (!Field(line, at, 3, symbology) || symbology > 0xFF) return false;
    entry.stamp = line.substr(0, kStamp.size() - 1);
    entry.deviceId = line.substr(kStamp.size(), idEnd - kStamp.size());
    entry.uploads = std::uint16_t(uploads);
    entry.symbology = std::uint8_t(symbology);
    return true;
}

struct Held {
    std::string text;
    std::string_view end;  // "\r\n", "\n" or ""
    bool tooLong;
};

unsigned char Folded(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    // The Western code page's capitals: À to Þ but ×, and Š, Œ, Ž, Ÿ.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;
    if (c == 0x9F) return 0xFF;
    return c;
}

std::string DayText(const ArchiveDay& day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.Year, day.Month, day.Day);
    return text;
}

// A match kept, with its place in the file: of two alike in time the later
// line is the newer.
struct Kept {
    ArchiveHit hit;
    std::int64_t order;
};

bool Newer(const Kept& a, const Kept& b) {
    if (a.hit.stamp != b.hit.stamp) return a.hit.stamp > b.hit.stamp;
    return a.order > b.order;
}

}  // namespace

struct ArchiveLineReader::Impl {
    explicit Impl(Take t) : take(std::move(t)) {}

    void Feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
            if (!lf) return Carry(bytes);
            const std::size_t at = std::size_t(static_cast<const char*>(lf) - bytes.data());
            const std::string_view piece = bytes.substr(0, at);
            bytes.remove_prefix(at + 1);
            if (carry.empty() && !carryLong) {
                Emit(piece, true, false);
            } else {
                Carry(piece);
                const std::string line = std::move(carry);
                carry.clear();
                const bool cut = std::exchange(carryLong, false);
                Emit(line, true, cut);
            }
        }
    }

    void Finish() {
        if (!carry.empty() || carryLong) {
            const std::string line = std::move(carry);
            carry.clear();
            Emit(line, false, std::exchange(carryLong, false));
        }
        while (quoting) FallBack();
    }

    // A line cut by a piece's end waits for its rest, kept only as far as a
    // line can be long.
    void Carry(std::string_view piece) {
        const std::size_t room = kMaxLine + 1 - std::min(carry.size(), kMaxLine + 1);
        carry.append(piece.substr(0, room));
        if (piece.size() > room) carryLong = true;
    }

    void Emit(std::string_view text, bool lf, bool cut) {
        std::string_view end = lf ? "\n" : "";
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            if (lf) end = "\r\n";
        }
        Line(text, end, cut || text.size() > kMaxLine);
    }

    void Line(std::string_view text, std::string_view end, bool tooLong) {
        if (quoting) return Continue(text, end, tooLong);
        Start(text, end, tooLong, false);
    }

    // A line that begins a record; `raw`: its code as it stands, even when it
    // starts with a quote.
    void Start(std::string_view text, std::string_view end, bool tooLong, bool raw) {
        ArchiveEntry entry;
        std::size_t at = 0;
        if (tooLong || !Prefix(text, entry, at)) {
            ++skipped;
            return;
        }
        const std::string_view rest = text.substr(at);
        if (!raw && !rest.empty() && rest.front() == '"') {
            code.clear();
            const Quote q = QuoteStep(rest.substr(1), code);
            // A quoted field is one the writer would quote.
            if (q == Quote::Closed && code.find_first_of("\r\n\"") != std::string::npos) {
                entry.code = code;
                return take(entry);
            }
            if (q == Quote::Open && Spans(end)) {
                quoting = true;
                held.assign(1, Held{std::string(text), end, false});
                return;
            }
        }
        if (rest.size() > kMaxCodeLength) {
            ++skipped;
            return;
        }
        entry.code = rest;
        take(entry);
    }

    // A quoted field goes on to the next line, its line end part of the code.
    bool Spans(std::string_view end) {
        if (end.empty() || code.size() + end.size() > kMaxCodeLength) return false;
        code += end;
        return true;
    }

    void Continue(std::string_view text, std::string_view end, bool tooLong) {
        held.push_back({std::string(text), end, tooLong});
        if (!tooLong) {
            const Quote q = QuoteStep(text, code);
            if (q == Quote::Closed) {
                quoting = false;
                const std::vector<Held> lines = std::move(held);
                held.clear();
                ArchiveEntry entry;
                std::size_t at = 0;
                Prefix(lines.front().text, entry, at);
                entry.code = code;
                return take(entry);
            }
            if (q == Quote::Open && Spans(end)) return;
        }
        FallBack();
    }

    // Not a quoted field after all: its first line is read as it stands, the
    // lines after it again from scratch.
    void FallBack() {
        quoting = false;
        const std::vector<Held> lines = std::move(held);
        held.clear();
        Start(lines.front().text, lines.front().end, false, true);
        for (std::size_t i = 1; i < lines.size(); ++i)
            Line(lines[i].text, lines[i].end, lines[i].tooLong);
    }

    Take take;
    std::int64_t skipped = 0;
    std::string carry;
    bool carryLong = false;
    bool quoting = false;
    std::string code;
    std::vector<Held> held;  // the lines of a quoted field, its first included
};

ArchiveLineReader::ArchiveLineReader(Take take) : impl_(std::make_unique<Impl>(std::move(take))) {}
ArchiveLineReader::~ArchiveLineReader() = default;

void ArchiveLineReader::Feed(std::string_view bytes) {
    impl_->Feed(bytes);
}

void ArchiveLineReader::Finish() {
    impl_->Finish();
}

std::int64_t ArchiveLineReader::Skipped() const {
    return impl_->skipped;
}

std::string FoldCase(std::string_view bytes) {
    std::string folded(bytes);
    for (char& c : folded) c = char(Folded(static_cast<unsigned char>(c)));
    return folded;
}

bool CodeHasPart(std::string_view code, std::string_view part) {
    if (part.size() > code.size()) return false;
    const std::size_t last = code.size() - part.size();
    for (std::size_t at = 0; at <= last; ++at) {
        std::size_t i = 0;
        while (i < part.size() && Folded(static_cast<unsigned char>(code[at + i])) ==
                                      static_cast<unsigned char>(part[i]))
            ++i;
        if (i == part.size()) return true;
    }
    return false;
}

std::string HitLine(const ArchiveHit& hit) {
    return hit.stamp + ";" + hit.deviceId + ";" + std::to_string(hit.uploads) + ";" +
           ExportLine(0, hit.code, 0);
}

ArchiveSearchResult SearchArchive(const ArchiveQuery& query, const ArchiveSearchSink& sink) {
    ArchiveSearchResult result;
    const std::string from = DayText(query.from), to = DayText(query.to);
    if (from > to) return result;

    // The months of the range, newest first. A name that is no regular file
    // is read all the same, so that it is named rather than passed over.
    struct Month {
        std::string path;
        std::uint64_t size;
    };
    std::vector<Month> months;
    std::uint64_t total = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::Utf8Path(query.folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = platform::PathUtf8(it->path().filename());
        if (!IsMonthFile(name) || name.substr(0, 7) < from.substr(0, 7) ||
            name.substr(0, 7) > to.substr(0, 7))
            continue;
        std::error_code sized;
        const std::uintmax_t size = it->file_size(sized);
        months.push_back({platform::PathUtf8(it->path()), sized ? 0 : std::uint64_t(size)});
        total += months.back().size;
    }
    // A folder that is not there holds no reads yet (a new user's archive);
    // one out of reach is named.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        ++result.unreadable;
        if (sink.unreadable) sink.unreadable(query.folder, ec.message());
    }
    std::sort(months.begin(), months.end(),
              [](const Month& a, const Month& b) { return a.path > b.path; });

    const std::string part = FoldCase(query.part);
    std::uint64_t done = 0;
    std::string data;
    for (const Month& month : months) {
        // The room left for this month's matches: the months before it are newer.
        const std::size_t room = kMaxHistoryRows - std::size_t(result.kept);
        std::vector<Kept> kept;  // a heap, its oldest on top
        std::int64_t order = 0;
        ArchiveLineReader reader([&](const ArchiveEntry& e) {
            ++order;
            const std::string_view day = e.stamp.substr(0, 10);
            if (day < from || day > to || !CodeHasPart(e.code, part)) return;
            ++result.matches;
            if (room == 0) return;
            if (kept.size() == room) {
                const Kept& oldest = kept.front();
                if (e.stamp < oldest.hit.stamp) return;
                std::pop_heap(kept.begin(), kept.end(), Newer);
                kept.pop_back();
            }
            kept.push_back({{std::string(e.stamp), std::string(e.deviceId), e.uploads,
                             TCodes{e.symbology, std::string(e.code)}},
                            order});
            std::push_heap(kept.begin(), kept.end(), Newer);
        });
        std::uint64_t offset = 0, size = 0;
        for (;;) {
            if (sink.stop && sink.stop()) {
                result.stopped = true;
                return result;
            }
            const std::string error = ReadArchiveFrom(month.path, offset, kChunk, data, size);
            if (!error.empty()) {
                ++result.unreadable;
                if (sink.unreadable) sink.unreadable(month.path, error);
                break;
            }
            if (data.empty()) break;
            reader.Feed(data);
            offset += data.size();
            if (sink.progress) sink.progress(done + std::min(offset, month.size), total);
        }
        reader.Finish();
        done += month.size;
        result.skipped += reader.Skipped();
        std::sort(kept.begin(), kept.end(), Newer);
        std::vector<ArchiveHit> hits;
        hits.reserve(kept.size());
        for (Kept& k : kept) hits.push_back(std::move(k.hit));
        result.kept += std::int64_t(hits.size());
        if (!hits.empty() && sink.hits) sink.hits(std::move(hits));
    }
    return result;
}
