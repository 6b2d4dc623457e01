#include "ArchiveForward.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "PenArchive.h"
#include "PenExport.h"
#include "Utf.h"

namespace {

// What one read of a month's file takes: a month of a busy station many times
// over, and memory enough for any PC.
constexpr std::size_t kChunkBytes = 4 * 1024 * 1024;
// An offset has at most this many digits: beyond any file a disk holds.
constexpr std::size_t kMaxOffsetDigits = 15;

std::string Join(const std::string& folder, const std::string& name) {
    return platform::PathUtf8(platform::Utf8Path(folder) / name);
}

std::int64_t Lines(const std::string& text) {
    return std::int64_t(std::count(text.begin(), text.end(), '\n'));
}

// The whole lines at the start of data; all of a full chunk that has no line
// end at all, so that a file that is not the archive's cannot stop the rest.
std::size_t WholeLines(const std::string& data) {
    const std::size_t last = data.rfind('\n');
    if (last != std::string::npos) return last + 1;
    return data.size() >= kChunkBytes ? data.size() : 0;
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

// The offsets as the file holds them; none when it is missing, too long or
// unreadable, so that everything goes again rather than something never.
ForwardOffsets ReadOffsets(const std::string& path) {
    std::string text;
    std::uint64_t size = 0;
    if (!ReadArchiveFrom(path, 0, kMaxOffsetsBytes, text, size).empty() || size > kMaxOffsetsBytes)
        return {};
    return ParseOffsets(text);
}

// Replaces the offsets file and reads it back; empty on success.
std::string WriteOffsets(const std::string& path, const ForwardOffsets& offsets) {
    const std::string text = FormatOffsets(offsets);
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
    for (const auto& [month, offset] : offsets)
        text += month + ";" + std::to_string(offset) + "\r\n";
    return text;
}

ForwardOffsets ParseOffsets(const std::string& text) {
    ForwardOffsets offsets;
    if (text.size() > kMaxOffsetsBytes) return offsets;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        const std::string month = line.substr(0, semi), digits = line.substr(semi + 1);
        if (!IsMonthFile(month) || digits.empty() || digits.size() > kMaxOffsetDigits ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // A month named twice: the smaller offset, which sends more, never less.
        const std::uint64_t offset = std::stoull(digits);
        auto [it, fresh] = offsets.emplace(month, offset);
        if (!fresh) it->second = std::min(it->second, offset);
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
    ForwardOffsets offsets = ReadOffsets(offsetsPath);

    bool stopped = false;
    for (const std::string& month : months) {
        const std::string local = Join(archiveFolder, month);
        std::uint64_t offset = offsets.count(month) ? offsets[month] : 0;
        for (;;) {
            std::string data;
            std::uint64_t size = 0;
            const std::string failed = ReadArchiveFrom(local, offset, kChunkBytes, data, size);
            if (!failed.empty()) {
                if (!stopped) state.error = local + ": " + failed;
                stopped = true;
                break;
            }
            // Shorter than what went already: not the file that went. All of
            // it goes again.
            if (size < offset) {
                offset = 0;
                continue;
            }
            data.resize(WholeLines(data));
            if (data.empty()) break;
            if (stopped) {
                state.waiting += Lines(data);
                offset += data.size();
                continue;
            }
            const std::string shared = Join(sharedFolder, month);
            std::string error = AppendDurably(shared, data, false);
            if (error.empty()) {
                offsets[month] = offset + data.size();
                error = WriteOffsets(offsetsPath, offsets);
                // Sent: what the offset misses goes again next time.
                state.sent += Lines(data);
                offset += data.size();
                if (!error.empty()) {
                    state.error = error;
                    stopped = true;
                }
                continue;
            }
            state.error = error;
            stopped = true;
            state.waiting += Lines(data);
            offset += data.size();
        }
    }
    return state;
}
