#include "ArchiveRecord.h"

#include <algorithm>
#include <cstring>

namespace {

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// A number of 1 to `digits` digits and its ";" at `at`; moves past both.
bool Field(std::string_view line, std::size_t& at, std::size_t digits) {
    std::size_t end = at;
    while (end < line.size() && Digit(line[end]) && end - at < digits) ++end;
    if (end == at || end >= line.size() || line[end] != ';') return false;
    at = end + 1;
    return true;
}

// Where an archive line's code starts: after "YYYY-MM-DD HH:MM:SS;", the
// device ID (never holding ";"), the upload counter and the symbology. npos
// for a line of another shape, whose code is not looked at.
std::size_t CodeStart(std::string_view line) {
    static constexpr std::string_view kStamp = "0000-00-00 00:00:00;";
    if (line.size() < kStamp.size()) return std::string_view::npos;
    for (std::size_t i = 0; i < kStamp.size(); ++i)
        if (kStamp[i] == '0' ? !Digit(line[i]) : line[i] != kStamp[i])
            return std::string_view::npos;
    const std::size_t idEnd = line.find(';', kStamp.size());
    if (idEnd == std::string_view::npos) return std::string_view::npos;
    std::size_t at = idEnd + 1;
    if (!Field(line, at, 5) || !Field(line, at, 3)) return std::string_view::npos;
    return at;
}

// One line at `at`: its text without the line end, and where the next starts;
// false when the line has no end yet.
bool NextLine(std::string_view data, std::size_t at, std::string_view& text, std::size_t& next,
              std::size_t& endBytes) {
    const void* lf = std::memchr(data.data() + at, '\n', data.size() - at);
    if (!lf) return false;
    const std::size_t end = std::size_t(static_cast<const char*>(lf) - data.data());
    next = end + 1;
    text = data.substr(at, end - at);
    endBytes = 1;
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        endBytes = 2;
    }
    return true;
}

// A quoted field takes the line end into the code, if there is room for it.
bool Spans(std::size_t& length, std::size_t endBytes) {
    if (length + endBytes > kMaxCodeLength) return false;
    length += endBytes;
    return true;
}

}  // namespace

RecordCut WholeRecords(std::string_view data, bool atEnd,
                       const std::function<void(const ArchiveRecordView&)>& each) {
    RecordCut cut;
    // The record's code runs from `from` to `to` in data.
    const auto hand = [&](std::string_view line, std::size_t code, std::size_t from,
                          std::size_t to) {
        if (!each || code == std::string_view::npos) return;
        // The symbology is the number before the code's ";".
        std::size_t start = code - 1;
        while (start > 0 && Digit(line[start - 1])) --start;
        std::uint32_t symbology = 0;
        for (std::size_t i = start; i + 1 < code; ++i)
            symbology = symbology * 10 + std::uint32_t(line[i] - '0');
        each({line.substr(0, 19), symbology, data.substr(from, to - from)});
    };
    std::size_t at = 0;
    std::string_view text;
    std::size_t next = 0, endBytes = 0;
    while (at < data.size() && NextLine(data, at, text, next, endBytes)) {
        const std::size_t code = CodeStart(text);
        std::size_t length = 0;
        if (code == std::string_view::npos || code == text.size() || text[code] != '"' ||
            QuoteStep(text.substr(code + 1), length) != Quote::Open || !Spans(length, endBytes)) {
            // One line, whatever its code.
            hand(text, code, at + std::min(code, text.size()), at + text.size());
            at = next;
            cut = {at, cut.records + 1};
            continue;
        }
        // A quoted code runs on to the lines after it until its closing quote.
        std::size_t end = next;
        bool whole = false, pending = false;
        for (;;) {
            std::size_t following = 0;
            if (!NextLine(data, end, text, following, endBytes)) {
                pending = true;
                break;
            }
            const Quote q = QuoteStep(text, length);
            if (q == Quote::Closed) {
                end = following;
                whole = true;
                break;
            }
            if (q != Quote::Open || !Spans(length, endBytes)) break;
            end = following;
        }
        if (pending && !atEnd) break;
        // Not a quoted field after all: its first line is read as it stands,
        // the lines after it again from scratch.
        const std::string_view first = data.substr(at, next - at);
        const std::size_t firstEnd = at + first.size() -
                                     (first.ends_with("\r\n") ? 2
                                      : first.ends_with("\n") ? 1
                                                              : 0);
        if (whole) {
            const std::string_view last = data.substr(at, end - at);
            hand(first, code, at + code, end - (last.ends_with("\r\n") ? 2 : 1));
        } else {
            hand(first, code, at + code, firstEnd);
        }
        at = whole ? end : next;
        cut = {at, cut.records + 1};
    }
    return cut;
}

Quote QuoteStep(std::string_view part, std::size_t& length, std::string* code) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '"') {
            if (i + 1 == part.size()) return Quote::Closed;
            if (part[i + 1] != '"') return Quote::Broken;
            ++i;
        }
        if (length == kMaxCodeLength) return Quote::Broken;
        ++length;
        if (code) *code += part[i];
    }
    return Quote::Open;
}
