#include "PenImport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ArchiveRecord.h"
#include "PenExport.h"
#include "Utf.h"

namespace {

// No line of a code file comes near this: an archive line with the longest
// code, in UTF-8 at three bytes a character. Longer lines are kept only this
// far, to be named.
constexpr std::size_t kMaxLine = 4096;
// How much of a line that does not fit is kept for the error box.
constexpr std::size_t kKeptBadText = 256;
constexpr std::size_t kChunk = 64 * 1024;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// An ASCII letter, as the pen sends, or 0: a code loaded without one.
bool PenSymbology(std::uint32_t value) {
    return value == 0 || (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
}

// A decimal number of at most `digits` digits, then ";"; moves `at` past both.
std::optional<std::uint32_t> Field(std::string_view line, std::size_t& at, std::size_t digits) {
    std::size_t end = at;
    std::uint32_t value = 0;
    while (end < line.size() && Digit(line[end]) && end - at < digits)
        value = value * 10 + std::uint32_t(line[end++] - '0');
    if (end == at || end >= line.size() || line[end] != ';') return std::nullopt;
    at = end + 1;
    return value;
}

// "YYYY-MM-DD HH:MM:SS;"
constexpr std::string_view kStampShape = "0000-00-00 00:00:00;";
bool StampAhead(std::string_view line) {
    if (line.size() < kStampShape.size()) return false;
    for (std::size_t i = 0; i < kStampShape.size(); ++i)
        if (kStampShape[i] == '0' ? !Digit(line[i]) : line[i] != kStampShape[i]) return false;
    return true;
}

// One code point of strict UTF-8 at `at`, moving past it.
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(at);
    if (lead < 0x80) return char32_t(s[at++]);
    std::size_t length;
    char32_t cp, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    at += length;
    return cp;
}

// The code page's byte for a code point, or nothing.
std::optional<char> AnsiByte(char32_t cp) {
    if (cp >= 0x2400 && cp <= 0x241F) return char(cp - 0x2400);  // control pictures
    if (cp == 0x2421) return char(0x7F);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
    // 0x80 to 0x9F: whatever the code page shows for them, taken from the
    // conversion the screen uses, so the two always agree.
    static const std::array<char32_t, 32> kHigh = [] {
        std::array<char32_t, 32> high{};
        for (int i = 0; i < 32; ++i) {
            const std::string utf8 = platform::AnsiToUtf8(std::string(1, char(0x80 + i)));
            std::size_t at = 0;
            high[std::size_t(i)] = NextUtf8(utf8, at).value_or(0);
        }
        return high;
    }();
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return char(0x80 + i);
    return std::nullopt;
}

// As Utf8ToAnsi, but what cannot be converted becomes "?": for showing a
// line that does not fit.
std::string ShownAnsi(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto cp = NextUtf8(utf8, at);
        const auto byte = cp ? AnsiByte(*cp) : std::nullopt;
        if (!cp) ++at;
        bytes += byte.value_or('?');
    }
    return bytes;
}

enum class Ending : std::uint8_t { None, Lf, CrLf };

std::string_view EndingText(Ending end) {
    return end == Ending::CrLf ? "\r\n" : end == Ending::Lf ? "\n" : "";
}

// One line of the file, without its line end.
struct Line {
    std::string_view text;
    Ending end = Ending::None;
    bool readable = true;  // not over-long and, in a UTF-8 file, converted
    std::int32_t number = 0;
};

struct HeldLine {
    std::string text;
    Ending end;
    bool readable;
    std::int32_t number;
    explicit HeldLine(const Line& l)
        : text(l.text), end(l.end), readable(l.readable), number(l.number) {}
    Line View() const { return {text, end, readable, number}; }
};

bool Special(std::string_view code) {
    return code.find_first_of("\r\n\"") != std::string_view::npos;
}

// One layout followed over the file: whether every line so far fits it, and
// the codes it reads from them.
class Candidate {
  public:
    Candidate(bool archive, std::uint8_t format, bool counted = false)
        : archive_(archive), format_(format), counted_(counted) {}

    bool Alive() const { return alive_; }
    bool Archive() const { return archive_; }
    bool Counted() const { return counted_; }
    std::uint8_t Format() const { return format_; }
    std::int32_t FailLine() const { return failLine_; }
    const std::string& FailText() const { return failText_; }

    void Take(const Line& line) {
        if (!alive_) return;
        if (quoting_) return Continue(line);
        Start(line, false);
    }

    void Finish() {
        while (alive_ && quoting_) FallBack();
    }

    void Result(CodeFileContent& file) {
        if (archive_ && kept_.size() == std::size_t(kMaxCodes))
            std::rotate(kept_.begin(), kept_.begin() + long(next_), kept_.end());
        file.leftOut = std::int32_t(records_ - std::int64_t(kept_.size()));
        file.codes = std::move(kept_);
        if (counted_) file.counts = std::move(counts_);
    }

  private:
    // A counted row always has its count, so no line of it is empty.
    bool CodesOnly() const { return !archive_ && !counted_ && format_ == kExpCodeOnly; }

    // The fields before the code; moves `at` to the code.
    bool Prefix(std::string_view text, std::size_t& at, std::uint32_t& symbology,
                std::int64_t& count) const {
        if (archive_) {
            if (!StampAhead(text)) return false;
            const std::size_t idEnd = text.find(';', kStampShape.size());
            if (idEnd == std::string_view::npos) return false;
            at = idEnd + 1;
            const auto uploads = Field(text, at, 5);
            if (!uploads || *uploads > 0xFFFF) return false;
        } else if (format_ & kExpRunningNumber) {
            const auto n = Field(text, at, 9);
            if (!n || std::int64_t(*n) != records_ + 1) return false;
        }
        if (counted_) {
            const auto n = Field(text, at, 9);
            if (!n || *n == 0) return false;
            count = *n;
        }
        if (archive_ || !(format_ & kExpCodeOnly)) {
            const auto value = Field(text, at, 3);
            // An archive keeps whatever byte the pen sent. In an export file
            // only a value the pen sends tells a symbology from a running
            // number or the start of a code ("100;A", "12;X").
            if (!value || *value > 0xFF || (!archive_ && !PenSymbology(*value))) return false;
            symbology = *value;
        }
        return true;
    }

    // A line that begins a code; `raw`: its code as it stands, even when it
    // starts with a quote.
    void Start(const Line& line, bool raw) {
        if (!line.readable) return Fail(line.number, line.text);
        if (line.text.empty()) {
            if (CodesOnly()) return Keep(0, {}, 1);
            if (emptyFrom_ == 0) emptyFrom_ = line.number;
            return;
        }
        if (emptyFrom_ != 0) return Fail(emptyFrom_, {});
        std::size_t at = 0;
        std::uint32_t symbology = 0;
        std::int64_t count = 1;
        if (!Prefix(line.text, at, symbology, count)) return Fail(line.number, line.text);
        const std::string_view rest = line.text.substr(at);
        if (!raw && !rest.empty() && rest.front() == '"') {
            code_.clear();
            symbology_ = symbology;
            count_ = count;
            const Quote q = QuoteStep(rest.substr(1), code_);
            // A quoted field is one the writer would quote.
            if (q == Quote::Closed && Special(code_)) return Keep(symbology, code_, count);
            if (q == Quote::Open && Spans(line)) {
                quoting_ = true;
                held_.assign(1, HeldLine(line));
                return;
            }
        }
        if (rest.size() > kMaxCodeLength) return Fail(line.number, line.text);
        Keep(symbology, rest, count);
    }

    // A quoted field goes on to the next line, its line end part of the code.
    bool Spans(const Line& line) {
        const std::string_view end = EndingText(line.end);
        if (end.empty() || code_.size() + end.size() > kMaxCodeLength) return false;
        code_ += end;
        return true;
    }

    void Continue(const Line& line) {
        held_.emplace_back(line);
        if (line.readable) {
            const Quote q = QuoteStep(line.text, code_);
            if (q == Quote::Closed) {
                quoting_ = false;
                held_.clear();
                return Keep(symbology_, code_, count_);
            }
            if (q == Quote::Open && Spans(line)) return;
        }
        FallBack();
    }

    // Not a quoted field after all: its first line is read as it stands, the
    // lines after it again from scratch.
    void FallBack() {
        quoting_ = false;
        const std::vector<HeldLine> held = std::move(held_);
        held_.clear();
        Start(held.front().View(), true);
        for (std::size_t i = 1; i < held.size() && alive_; ++i) Take(held[i].View());
    }

    void Keep(std::uint32_t symbology, std::string_view code, std::int64_t count) {
        ++records_;
        if (archive_) {
            // An archive grows at its end: its newest codes are its last.
            if (kept_.size() < std::size_t(kMaxCodes)) {
                kept_.push_back({std::uint8_t(symbology), std::string(code)});
            } else {
                kept_[next_] = {std::uint8_t(symbology), std::string(code)};
                next_ = (next_ + 1) % kept_.size();
            }
        } else if (kept_.size() < std::size_t(kMaxCodes)) {
            kept_.push_back({std::uint8_t(symbology), std::string(code)});
            if (counted_) counts_.push_back(count);
        }
    }

    void Fail(std::int32_t number, std::string_view text) {
        alive_ = false;
        failLine_ = number;
        failText_ = std::string(text.substr(0, kKeptBadText));
        kept_.clear();
        counts_.clear();
        held_.clear();
    }

    const bool archive_;
    const std::uint8_t format_;
    const bool counted_;
    bool alive_ = true;
    std::int32_t failLine_ = 0;
    std::string failText_;
    std::int64_t records_ = 0;
    std::vector<TCodes> kept_;
    std::vector<std::int64_t> counts_;  // the counted layout's, beside kept_
    std::size_t next_ = 0;              // the archive's oldest kept code once full
    std::int32_t emptyFrom_ = 0;        // the first of the empty lines since the last code
    bool quoting_ = false;              // a quoted field runs on
    std::uint32_t symbology_ = 0;
    std::int64_t count_ = 1;
    std::string code_;
    std::vector<HeldLine> held_;  // the lines of that field, its first included
};

}  // namespace

struct CodeFileReader::Impl {
    explicit Impl(std::uint8_t f) : format(f & 3) {}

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
                Emit(carry, true, carryLong);
                carry.clear();
                carryLong = false;
            }
        }
    }

    // A line cut by the end of a piece waits for its rest, kept only as far
    // as a line can be long.
    void Carry(std::string_view piece) {
        const std::size_t room = kMaxLine + 1 - std::min(carry.size(), kMaxLine + 1);
        carry.append(piece.substr(0, room));
        if (piece.size() > room) carryLong = true;
    }

    void Emit(std::string_view text, bool lf, bool cut) {
        Line line;
        line.number = ++lines;
        line.end = lf ? Ending::Lf : Ending::None;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            if (lf) line.end = Ending::CrLf;
        }
        if (line.number == 1 && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            text.remove_prefix(kByteOrderMark.size());
            utf8 = true;
        }
        line.readable = !cut && text.size() <= kMaxLine;
        if (line.readable && utf8) {
            if (auto bytes = Utf8ToAnsi(text)) {
                decoded = std::move(*bytes);
            } else {
                decoded = ShownAnsi(text);
                line.readable = false;
            }
            text = decoded;
        }
        line.text = text;
        // The counted layout's first line names its columns and is no code.
        if (candidates.empty() && Begin(text)) return;
        for (Candidate& c : candidates) c.Take(line);
    }

    // The first line tells an archive by its time stamp; an export file may
    // have any of the four layouts. The one the boxes write comes first, so
    // that a file they wrote reads back as written (a codes-only "1;65;Z"
    // fits the numbered layouts too); the others follow most specific first.
    // True when the first line was the counted layout's header.
    bool Begin(std::string_view first) {
        if (const auto counted = CountedLayout(first)) {
            candidates.emplace_back(false, *counted, true);
            return true;
        }
        if (StampAhead(first)) {
            candidates.emplace_back(true, 0);
            return false;
        }
        candidates.emplace_back(false, format);
        for (std::uint8_t f : {std::uint8_t(1), std::uint8_t(3), std::uint8_t(0), kExpCodeOnly})
            if (f != format) candidates.emplace_back(false, f);
        return false;
    }

    CodeFileContent Finish() {
        if (!carry.empty() || carryLong) Emit(carry, false, carryLong);
        carry.clear();
        CodeFileContent file;
        file.layout = format;
        file.typed = !(format & kExpCodeOnly);
        if (candidates.empty()) return file;  // an empty file
        Candidate* chosen = nullptr;
        Candidate* furthest = nullptr;
        for (Candidate& c : candidates) {
            c.Finish();
            if (c.Alive() && !chosen) chosen = &c;
            if (!furthest || c.FailLine() > furthest->FailLine()) furthest = &c;
        }
        if (!chosen) {
            // The line by which no layout fitted every line.
            file.badLine = furthest->FailLine();
            file.badText = furthest->FailText();
            return file;
        }
        file.archive = chosen->Archive();
        file.counted = chosen->Counted();
        file.layout = chosen->Format();
        file.typed = file.archive || !(file.layout & kExpCodeOnly);
        chosen->Result(file);
        return file;
    }

    const std::uint8_t format;
    std::vector<Candidate> candidates;
    std::int32_t lines = 0;
    bool utf8 = false;
    std::string carry;
    bool carryLong = false;
    std::string decoded;
};

CodeFileReader::CodeFileReader(std::uint8_t format) : impl_(std::make_unique<Impl>(format)) {}
CodeFileReader::~CodeFileReader() = default;

void CodeFileReader::Feed(std::string_view bytes) {
    impl_->Feed(bytes);
}

CodeFileContent CodeFileReader::Finish() {
    return impl_->Finish();
}

CodeFileContent ParseCodeFile(std::string_view content, std::uint8_t format) {
    CodeFileReader reader(format);
    reader.Feed(content);
    return reader.Finish();
}

std::optional<CodeFileContent> ReadCodeFile(const std::string& path, std::uint8_t format,
                                            std::uintmax_t limit) {
    const auto name = platform::Utf8Path(path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    CodeFileReader reader(format);
    std::vector<char> chunk(kChunk);
    std::uintmax_t total = 0;
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const auto got = std::size_t(in.gcount());
        total += got;
        // A file that grows while it is read is no more ours than a large one.
        if (total > limit) return std::nullopt;
        reader.Feed(std::string_view(chunk.data(), got));
    }
    if (in.bad()) return std::nullopt;
    return reader.Finish();
}

std::vector<std::string_view> FileLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::vector<std::string_view> FilledLines(std::string_view text) {
    std::vector<std::string_view> lines = FileLines(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (!NextUtf8(text, at)) return false;
    return true;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto cp = NextUtf8(utf8, at);
        if (!cp) return std::nullopt;
        const auto byte = AnsiByte(*cp);
        if (!byte) return std::nullopt;
        bytes += *byte;
    }
    return bytes;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::uintmax_t limit) {
    const auto name = platform::Utf8Path(path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    std::vector<char> chunk(kChunk);
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        content.append(chunk.data(), std::size_t(in.gcount()));
        if (content.size() > limit) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return content;
}
