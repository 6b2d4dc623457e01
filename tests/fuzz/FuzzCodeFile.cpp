// Any bytes as a code file to load, in pieces of any size, with any export
// boxes: the reader never reads outside the text, keeps at most the list's
// codes and reads the same whatever the pieces. What it takes from an export
// file, saved and loaded with the same boxes, is saved again to the same
// bytes.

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

std::string Saved(const std::vector<TCodes>& codes, std::uint8_t boxes) {
    std::string text;
    for (std::size_t n = 0; n < codes.size(); ++n)
        text += ExportLine(std::int32_t(n + 1), codes[n], boxes) + "\r\n";
    return text;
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

    // Saved with the boxes it was loaded with (data[0] gives every box its
    // turn, so every layout's codes are saved with every box). A codes-only
    // file whose first code starts with a byte order mark loses it, as any
    // file does; one whose first code looks like a time stamp is an archive.
    const std::string saved = Saved(file.codes, format);
    if (std::string_view(saved).substr(0, 3) == kByteOrderMark) return 0;
    const CodeFileContent loaded = ParseCodeFile(saved, format);
    if (loaded.archive) return 0;
    if (loaded.badLine != 0 || loaded.layout != format || Saved(loaded.codes, format) != saved)
        std::abort();
    return 0;
}
