#include "ArchiveForward.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "ArchiveRecord.h"
#include "PenArchive.h"
#include "PenExport.h"
#include "Utf.h"

namespace {

// What one read of a month's file takes: a month of a busy station many times
// over, and memory enough for any PC.
constexpr std::size_t kChunkBytes = 4 * 1024 * 1024;
// An offset has at most this many digits: beyond any file a disk holds.
constexpr std::size_t kMaxOffsetDigits = 15;
constexpr std::size_t kHashDigits = 16;

std::string Join(const std::string& folder, const std::string& name) {
    return platform::PathUtf8(platform::Utf8Path(folder) / name);
}

// FNV-1a: quick, and enough to tell the bytes of one file from another's.
std::uint64_t Hash(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kHashDigits, '0');
    for (std::size_t i = kHashDigits; i-- > 0; value >>= 4) text[i] = kDigits[value & 15];
    return text;
}

// A decimal number of 1 to maxDigits digits and nothing else.
bool Number(std::string_view text, std::size_t maxDigits, std::uint64_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return true;
}

bool HexNumber(std::string_view text, std::uint64_t& value) {
    if (text.size() != kHashDigits) return false;
    value = 0;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
        if (!digit && !letter) return false;
        value = value << 4 | std::uint64_t(digit ? c - '0' : c - 'a' + 10);
    }
    return true;
}

// "4711:256:<head>:<tail>", the second line of a month without its name.
bool ParseMark(std::string_view text, ForwardMark& mark) {
    std::string_view fields[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t colon = i < 3 ? text.find(':') : text.size();
        if (colon == std::string_view::npos) return false;
        fields[i] = text.substr(0, colon);
        text.remove_prefix(std::min(text.size(), colon + 1));
    }
    std::uint64_t bytes = 0;
    if (!Number(fields[0], kMaxOffsetDigits, mark.offset) || !Number(fields[1], 4, bytes) ||
        !HexNumber(fields[2], mark.head) || !HexNumber(fields[3], mark.tail))
        return false;
    // The hashes take bytes before the offset only, and some.
    if (bytes == 0 || bytes > kMarkBytes || bytes > mark.offset) return false;
    mark.bytes = std::uint32_t(bytes);
    mark.known = true;
    return true;
}

std::int64_t Lines(std::string_view text) {
    return std::int64_t(std::count(text.begin(), text.end(), '\n'));
}

// The whole records at the start of a piece of a month's file. A full piece
// without a record's end goes up to its last line end, or all of it without
// one, so that a file that is not the archive's cannot stop the rest.
RecordCut Whole(const std::string& data, bool atEnd) {
    const RecordCut cut = WholeRecords(data, atEnd);
    if (cut.bytes > 0 || data.size() < kChunkBytes) return cut;
    const std::size_t last = data.rfind('\n');
    const std::size_t bytes = last == std::string::npos ? data.size() : last + 1;
    return {bytes, std::max<std::int64_t>(1, Lines(std::string_view(data).substr(0, bytes)))};
}

std::vector<std::string> Months(const std::string& folder) {
    std::vector<std::string> months;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::Utf8Path(folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = platform::PathUtf8(it->path().filename());
        if (IsMonthFile(name) && it->is_regular_file(ec)) months.push_back(name);
    }
    std::sort(months.begin(), months.end());
    return months;
}

// The offsets as the file holds them; none when it is missing (nothing went
// yet). Empty on success, else why the file cannot be used: then nothing may
// go, as what went is not known.
std::string ReadOffsets(const std::string& path, ForwardOffsets& offsets) {
    namespace fs = std::filesystem;
    offsets.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(platform::Utf8Path(path), ec);
    if (status.type() == fs::file_type::not_found) return {};
    if (ec) return ec.message();
    if (fs::is_directory(status)) return std::make_error_code(std::errc::is_a_directory).message();
    if (!fs::is_regular_file(status)) return "keine gewöhnliche Datei";
    std::string text;
    std::uint64_t size = 0;
    const std::string failed = ReadArchiveFrom(path, 0, kMaxOffsetsBytes, text, size);
    if (!failed.empty()) return failed;
    if (size > kMaxOffsetsBytes) return "länger als " + std::to_string(kMaxOffsetsBytes) + " Bytes";
    offsets = ParseOffsets(text);
    return {};
}

// Replaces the offsets file and reads it back; empty on success.
std::string WriteOffsets(const std::string& path, const std::string& text) {
    try {
        ReplaceFileContent(path, text);
    } catch (const std::exception& e) {
        return e.what();
    }
    std::string back;
    std::uint64_t size = 0;
    const std::string failed = ReadArchiveFrom(path, 0, kMaxOffsetsBytes, back, size);
    if (!failed.empty()) return path + ": " + failed;
    if (back != text) return path + ": nicht wie geschrieben gelesen";
    return {};
}

// One month's file as far as it went: its mark, and the bytes the next mark
// is taken from.
struct MonthSent {
    ForwardMark mark;
    std::string head;    // the file's first bytes, up to kMarkBytes and the offset
    std::string before;  // the bytes just before the offset, as many
};

// The month's file checked against the start its mark saw: one that is not
// the file the mark was taken from goes again from its start. The bytes
// before the offset are checked with each read that goes on from it. Empty
// on success, else the system's text.
std::string RecogniseStart(const std::string& path, MonthSent& month) {
    const ForwardMark mark = month.mark;
    month = {};
    if (mark.offset == 0) return {};
    std::string head;
    std::uint64_t size = 0;
    const std::string failed = ReadArchiveFrom(path, 0, kMarkBytes, head, size);
    if (!failed.empty()) return failed;
    // Shorter than what went already: not the file that went.
    if (size < mark.offset) return {};
    head.resize(std::size_t(std::min<std::uint64_t>(mark.offset, kMarkBytes)));
    if (mark.known && Hash(std::string_view(head).substr(0, mark.bytes)) != mark.head) return {};
    month.mark = mark;
    month.head = std::move(head);
    return {};
}

// Whether the bytes read before the offset are those that went: compared
// with the mark's hash at the month's first read, with the bytes themselves
// after. An offset of an earlier version, without its hashes, is taken as it
// stands.
bool GoesOn(MonthSent& month, std::string_view prior, std::uint64_t size) {
    // Shorter than what went already: not the file that went.
    if (size < month.mark.offset) return false;
    if (!month.before.empty()) return prior == month.before;
    if (month.mark.known && Hash(prior.substr(prior.size() - month.mark.bytes)) != month.mark.tail)
        return false;
    month.before = prior;
    return true;
}

// The month after its next bytes went.
MonthSent Advanced(const MonthSent& month, std::string_view sent) {
    MonthSent next = month;
    if (next.head.size() < kMarkBytes) next.head += sent.substr(0, kMarkBytes - next.head.size());
    if (sent.size() >= kMarkBytes) {
        next.before = sent.substr(sent.size() - kMarkBytes);
    } else {
        next.before += sent;
        if (next.before.size() > kMarkBytes) next.before.erase(0, next.before.size() - kMarkBytes);
    }
    next.mark.offset += sent.size();
    next.mark.known = true;
    next.mark.bytes = std::uint32_t(next.before.size());
    next.mark.head = Hash(next.head);
    next.mark.tail = Hash(next.before);
    return next;
}

}  // namespace

bool IsMonthFile(const std::string& name) {
    static constexpr char kShape[] = "9999-99.csv";
    if (name.size() != sizeof kShape - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kShape[i] == '9' ? !digit : name[i] != kShape[i]) return false;
    }
    return true;
}

std::string FormatOffsets(const ForwardOffsets& offsets) {
    std::string text;
    for (const auto& [month, mark] : offsets) {
        const std::string offset = std::to_string(mark.offset);
        text += month + ";" + offset + "\r\n";
        if (mark.known)
            text += month + ":" + offset + ":" + std::to_string(mark.bytes) + ":" + Hex(mark.head) +
                    ":" + Hex(mark.tail) + "\r\n";
    }
    return text;
}

ForwardOffsets ParseOffsets(const std::string& text) {
    ForwardOffsets offsets;
    if (text.size() > kMaxOffsetsBytes) return offsets;
    ForwardOffsets marks;
    std::set<std::string> doubtful;
    constexpr std::size_t kName = 11;  // "2026-12.csv"
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kName && line[kName] == ':' && IsMonthFile(line.substr(0, kName))) {
            const std::string month = line.substr(0, kName);
            ForwardMark mark;
            if (!ParseMark(std::string_view(line).substr(kName + 1), mark)) {
                doubtful.insert(month);
                continue;
            }
            const auto [it, fresh] = marks.emplace(month, mark);
            if (!fresh && !(it->second == mark)) doubtful.insert(month);
            continue;
        }
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        const std::string month = line.substr(0, semi);
        std::uint64_t offset = 0;
        if (!IsMonthFile(month) ||
            !Number(std::string_view(line).substr(semi + 1), kMaxOffsetDigits, offset))
            continue;
        // A month named twice: the smaller offset, which sends more, never less.
        auto [it, fresh] = offsets.emplace(month, offset);
        if (!fresh) it->second.offset = std::min(it->second.offset, offset);
    }
    // A second line that does not fit its month's first: that month goes again.
    for (auto it = offsets.begin(); it != offsets.end();) {
        const auto mark = marks.find(it->first);
        if (doubtful.count(it->first) ||
            (mark != marks.end() && mark->second.offset != it->second.offset)) {
            it = offsets.erase(it);
            continue;
        }
        if (mark != marks.end()) it->second = mark->second;
        ++it;
    }
    return offsets;
}

ForwardState ForwardArchive(const std::string& archiveFolder, const std::string& sharedFolder) {
    ForwardState state;
    if (sharedFolder.empty()) return state;
    state.off = false;
    // The archive fed into itself would grow by itself at every forward.
    std::error_code ec;
    if (std::filesystem::equivalent(platform::Utf8Path(archiveFolder),
                                    platform::Utf8Path(sharedFolder), ec)) {
        state.error = "der Ordner ist das lokale Archiv selbst";
        state.waiting = -1;
        return state;
    }
    const std::vector<std::string> months = Months(archiveFolder);
    if (months.empty()) return state;

    // Two programs of one user (the window and a console run) forward the
    // same archive: one after the other, or both would send the same lines.
    const FileLock lock(Join(archiveFolder, kForwardLockFile));
    if (!lock.Error().empty()) {
        state.error = Join(archiveFolder, kForwardLockFile) + ": " + lock.Error();
        return state;
    }
    const std::string offsetsPath = Join(archiveFolder, kForwardOffsetsFile);
    ForwardOffsets offsets;
    if (const std::string failed = ReadOffsets(offsetsPath, offsets); !failed.empty()) {
        state.error = offsetsPath + ": " + failed;
        state.waiting = -1;
        state.held = true;
        return state;
    }

    bool stopped = false;
    for (const std::string& month : months) {
        const std::string local = Join(archiveFolder, month);
        MonthSent sent;
        if (const auto it = offsets.find(month); it != offsets.end()) sent.mark = it->second;
        std::string failed = RecogniseStart(local, sent);
        for (;;) {
            // With the bytes before the offset, to know the file is still the one.
            const std::size_t back =
                std::size_t(std::min<std::uint64_t>(sent.mark.offset, kMarkBytes));
            std::string data;
            std::uint64_t size = 0;
            if (failed.empty())
                failed =
                    ReadArchiveFrom(local, sent.mark.offset - back, back + kChunkBytes, data, size);
            if (!failed.empty()) {
                if (!stopped) state.error = local + ": " + failed;
                stopped = true;
                break;
            }
            if (!GoesOn(sent, std::string_view(data).substr(0, std::min(back, data.size())),
                        size)) {
                sent = {};
                continue;
            }
            data.erase(0, back);
            const RecordCut cut = Whole(data, sent.mark.offset + data.size() >= size);
            data.resize(cut.bytes);
            if (data.empty()) break;
            const MonthSent next = Advanced(sent, data);
            if (stopped) {
                state.waiting += cut.records;
                sent = next;
                continue;
            }
            ForwardOffsets after = offsets;
            after[month] = next.mark;
            const std::string text = FormatOffsets(after);
            // An offsets file that cannot take the offset after the append
            // must stop the append, or every forward would send the same
            // lines again. Proven with the offsets as they stand, as long as
            // the text to come, so that a full disk takes neither.
            offsets[month] = sent.mark;
            std::string proof = FormatOffsets(offsets);
            if (proof.size() < text.size()) proof.append(text.size() - proof.size(), '\n');
            // A folder out of reach leaves the offsets file as it is.
            std::error_code gone;
            std::string error;
            if (std::filesystem::is_directory(platform::Utf8Path(sharedFolder), gone)) {
                error = WriteOffsets(offsetsPath, proof);
                state.held = !error.empty();
            }
            if (error.empty()) error = AppendDurably(Join(sharedFolder, month), data, false);
            sent = next;
            if (!error.empty()) {
                state.error = error;
                stopped = true;
                state.waiting += cut.records;
                continue;
            }
            // Sent: what the offset misses goes again next time.
            state.sent += cut.records;
            offsets = std::move(after);
            error = WriteOffsets(offsetsPath, text);
            if (!error.empty()) {
                state.error = error;
                state.held = true;
                stopped = true;
            }
        }
    }
    return state;
}
