#pragma once

// The export line format of the codes: file, console listing and clipboard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CPVars.h"

inline constexpr std::uint8_t kExpRunningNumber = 1;  // prefix the entry's position
inline constexpr std::uint8_t kExpCodeOnly = 2;       // no symbology column

// The code as the last field of a line: as it is, or, when it holds CR, LF or
// a double quote, in double quotes with each double quote doubled, as
// spreadsheet programs read a field that spans lines.
std::string CodeField(const std::string& code);

// One line without its line end, for entry number n.
std::string ExportLine(std::int32_t n, const TCodes& code, std::uint8_t format);

// Codes 1 to CodeCount, each line followed by CR LF.
std::string ExportText(std::uint8_t format);

// A distinct code of a read (the same symbology and bytes) and how often it
// was read.
struct CountedCode {
    TCodes code;
    std::int64_t count = 1;
};

// The distinct codes in the order of their first reading. weights[i] is how
// many reads codes[i] stands for (a code loaded with its count); missing
// weights count 1.
std::vector<CountedCode> SummariseCodes(const std::vector<TCodes>& codes,
                                        const std::vector<std::int64_t>& weights);

// The counted layout: a first line naming the columns, then per row
// [running number;]count;[symbology;]code. No other layout has a first line
// like it: its names stand in quotes, which a code field never shows
// unescaped, so "Laden" tells it from the others by that line alone.
std::string CountedHeader(std::uint8_t format);
std::string CountedLine(std::int32_t n, const CountedCode& row, std::uint8_t format);
// The header and every row, each line followed by CR LF.
std::string CountedText(const std::vector<CountedCode>& rows, std::uint8_t format);
// As WriteExportFile, with CountedText(rows, format).
void WriteCountedFile(const std::string& fileName, const std::vector<CountedCode>& rows,
                      std::uint8_t format);
// The export format whose counted header `line` is (without its line end).
std::optional<std::uint8_t> CountedLayout(std::string_view line);

// Writes ExportText(format) to the file, replacing it only once the new
// content is complete (even with no codes: then the file is empty). Trailing
// blanks of the name are ignored. Raises platform::InOutError on failure.
void WriteExportFile(const std::string& fileName, std::uint8_t format);

// Platform part: writes content to a temporary file beside path and renames
// it over path. On failure the temporary file is removed, an existing file at
// path is left as it was, and platform::InOutError is raised.
void ReplaceFileContent(const std::string& path, const std::string& content);
