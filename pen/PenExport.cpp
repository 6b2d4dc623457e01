/*
 * Turns the pen's codes into export text and writes it to files. `ExportText` lists
 * `Codes[1..CodeCount]` in one of four layouts, chosen by the running-number and code-only bits.
 * The counted layout first merges equal codes with `SummariseCodes`, then writes a quoted header
 * and one row per distinct code. `CountedLayout` recognises that header again when a file is read.
 * Both file writers hand the finished text to `ReplaceFileContent`.
 */
#include "PenExport.h"

#include <unordered_map>

#include "DevicePath.h"
#include "Pen.h"

std::string CodeField(const std::string& code) {
    // Any other code keeps its bytes, so files and readers of before stay valid.
    if (code.find_first_of("\r\n\"") == std::string::npos) return code;
    std::string field = "\"";
    for (char c : code) {
        // Each double quote is doubled: a"b becomes "a""b".
        if (c == '"') field += '"';
        field += c;
    }
    return field + '"';
}

// Format 0 gives "65;ABC", and format 3, both bits set, gives "5;ABC" for entry 5.
std::string ExportLine(std::int32_t n, const TCodes& code, std::uint8_t format) {
    std::string line;
    if (format & kExpRunningNumber) line += std::to_string(n) + ";";
    if (!(format & kExpCodeOnly)) line += std::to_string(code.Symbology) + ";";
    return line + CodeField(code.Code);
}

std::string ExportText(std::uint8_t format) {
    std::string text;
    for (std::int32_t n = 1; n <= CodeCount; ++n) text += ExportLine(n, Codes[n], format) + "\r\n";
    return text;
}

void WriteExportFile(const std::string& fileName, std::uint8_t format) {
    ReplaceFileContent(comm::TrimTrailingBlanks(fileName), ExportText(format));
}

bool TDMPen::SaveCodes(const std::string& FileName) {
    // Returns false without touching the file when there are no codes.
    if (CodeCount == 0) return false;
    WriteExportFile(FileName, Einstell.ExpFormat);
    return true;
}

std::vector<CountedCode> SummariseCodes(const std::vector<TCodes>& codes,
                                        const std::vector<std::int64_t>& weights) {
    std::vector<CountedCode> rows;
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::int64_t weight = i < weights.size() ? weights[i] : 1;
        // The symbology byte goes in front of the code, so the same bytes under another symbology
        // form their own row.
        std::string key = char(codes[i].Symbology) + codes[i].Code;
        // `seen` maps each key to its row index, so only the first reading adds a row. For
        // example, A"x", A"x", B"x" with weights {3} give A"x" counted 4 and B"x" counted 1.
        const auto [at, fresh] = seen.emplace(std::move(key), rows.size());
        if (fresh)
            rows.push_back({codes[i], weight});
        else
            rows[at->second].count += weight;
    }
    return rows;
}

std::string CountedHeader(std::uint8_t format) {
    std::string line;
    // Format 1 gives "Nr";"Anzahl";"Typ";"Code".
    if (format & kExpRunningNumber) line += "\"Nr\";";
    line += "\"Anzahl\";";
    if (!(format & kExpCodeOnly)) line += "\"Typ\";";
    return line + "\"Code\"";
}

std::string CountedLine(std::int32_t n, const CountedCode& row, std::uint8_t format) {
    std::string line;
    if (format & kExpRunningNumber) line += std::to_string(n) + ";";
    line += std::to_string(row.count) + ";";
    if (!(format & kExpCodeOnly)) line += std::to_string(row.code.Symbology) + ";";
    return line + CodeField(row.code.Code);
}

std::string CountedText(const std::vector<CountedCode>& rows, std::uint8_t format) {
    std::string text = CountedHeader(format) + "\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += CountedLine(std::int32_t(i + 1), rows[i], format) + "\r\n";
    return text;
}

void WriteCountedFile(const std::string& fileName, const std::vector<CountedCode>& rows,
                      std::uint8_t format) {
    ReplaceFileContent(comm::TrimTrailingBlanks(fileName), CountedText(rows, format));
}

std::optional<std::uint8_t> CountedLayout(std::string_view line) {
    // Only the two format bits exist, so values 0 to 3 cover every header `CountedHeader` can
    // write.
    for (std::uint8_t format = 0; format < 4; ++format)
        if (line == CountedHeader(format)) return format;
    return std::nullopt;
}
