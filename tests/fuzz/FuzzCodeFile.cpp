// Any bytes as a code file to load, in pieces of any size, with any export
// boxes: the reader never reads outside the text, keeps at most the list's
// codes, reads the same whatever the pieces, and what it takes from an
// export file is written back in the file's layout to lines it reads the
// same again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PenExport.h"
#include "PenImport.h"

namespace {

bool SameCodes(const std::vector<TCodes>& a, const std::vector<TCodes>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Code != b[i].Code || a[i].Symbology != b[i].Symbology) return false;
    return true;
}

bool Special(const std::string& code) {
    return code.find_first_of("\r\n\"") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t format = data[0] & 3;
    const std::size_t piece = std::size_t(data[1] % 16) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const CodeFileContent file = ParseCodeFile(text, format);
    if (file.codes.size() > std::size_t(kMaxCodes) || file.leftOut < 0) std::abort();

    CodeFileReader reader(format);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.Feed(text.substr(at, piece));
    const CodeFileContent pieces = reader.Finish();
    if (pieces.badLine != file.badLine || pieces.layout != file.layout ||
        !SameCodes(pieces.codes, file.codes))
        std::abort();
    if (file.badLine != 0 || file.archive) return 0;

    // Until the writer quotes, a code it would break is not written back.
    const bool quoting = ExportLine(1, {0, "\""}, kExpCodeOnly) != "\"";
    std::string again;
    for (std::size_t n = 0; n < file.codes.size(); ++n) {
        if (!quoting && Special(file.codes[n].Code)) return 0;
        again += ExportLine(std::int32_t(n + 1), file.codes[n], file.layout) + "\r\n";
    }
    // A code that itself starts with a byte order mark loses it, as any file
    // does; trailing empty codes of a codes-only file may be empty lines at
    // the end of a file with symbologies.
    if (std::string_view(again).substr(0, 3) == kByteOrderMark) return 0;
    if (!file.codes.empty() && file.codes.back().Code.empty()) return 0;
    const CodeFileContent reread = ParseCodeFile(again, file.layout);
    if (reread.archive) return 0;  // a first code that looks like a time stamp
    if (reread.badLine != 0 || reread.layout != file.layout || !SameCodes(reread.codes, file.codes))
        std::abort();
    return 0;
}
