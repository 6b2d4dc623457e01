#pragma once

// Reading codes back from a file the program wrote: an export file in any of
// the four line layouts, or an archive file (known by its time stamps). The
// layout is the file's own, recognised while the file streams past, so that
// a file of any size is read in little memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CPVars.h"

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CodeFileContent {
    std::vector<TCodes> codes;  // at most kMaxCodes: an export's first, an archive's newest
    std::int32_t leftOut = 0;   // the codes beyond those
    bool archive = false;
    bool counted = false;              // the counted layout, known by its first line
    std::vector<std::int64_t> counts;  // there: how often each of codes was read
    std::uint8_t layout = 0;           // the export format whose lines the file has
    bool typed = true;                 // false: codes only, without their symbology
    std::int32_t badLine = 0;          // the first line that fits no layout, from 1; 0 when all fit
    std::string badText;               // that line (its start), as bytes of the code page
};

// Takes a code file in pieces of any size and keeps only what the list can
// hold. A file whose first line names the counted layout's columns has that
// layout alone. Every layout the lines so far fit is followed at once: a running
// number (a first field counting 1, 2, 3, ...) and a symbology (a value the
// pen sends, an ASCII letter, or 0 for a code loaded without one; in an
// archive any byte) before the code. When every line fits the layout
// `format` writes, that one wins, so what the boxes wrote reads back as it
// was; else the most specific layout every line fits. Empty lines at the end
// are no codes, but in a codes-only file, where an empty line is an empty
// code.
//
// A code with CR, LF or a double quote stands in double quotes, a quote
// doubled, and may span lines. A field that only looks so (an older file's
// code starting with a quote) is read as it stands. A file that begins with
// a byte order mark is UTF-8 and comes back as the code page's bytes, the
// control pictures (U+2400 ...) as the control bytes they show.
class CodeFileReader {
  public:
    explicit CodeFileReader(std::uint8_t format);
    ~CodeFileReader();
    CodeFileReader(const CodeFileReader&) = delete;
    CodeFileReader& operator=(const CodeFileReader&) = delete;

    void Feed(std::string_view bytes);
    CodeFileContent Finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

CodeFileContent ParseCodeFile(std::string_view content, std::uint8_t format);

// The file read in pieces; nothing when it cannot be read or is larger than
// limit.
std::optional<CodeFileContent> ReadCodeFile(const std::string& path, std::uint8_t format,
                                            std::uintmax_t limit);

// The lines of a text file the program wrote or a user edited: ending in CR
// LF or LF.
std::vector<std::string_view> FileLines(std::string_view text);
// The same without the empty lines at its end.
std::vector<std::string_view> FilledLines(std::string_view text);

// Strict UTF-8: no over-long or cut sequence, no surrogate.
bool ValidUtf8(std::string_view text);

// UTF-8 text as bytes of the Western Windows code page, the control pictures
// U+2400 to U+241F and U+2421 as the control bytes they stand for. Nothing
// when the text is not UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// The whole file, or nothing when it cannot be read or is larger than limit.
std::optional<std::string> ReadWholeFile(const std::string& path, std::uintmax_t limit);
