// Any bytes after a counted layout's first line, in pieces of any size: the
// reader never reads outside the text, keeps a count beside every code it
// keeps, reads the same whatever the pieces, and what it read, saved again in
// the counted layout, reads back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PenExport.h"
#include "PenImport.h"

namespace {

std::string Saved(const CodeFileContent& file, std::uint8_t format) {
    std::vector<CountedCode> rows;
    for (std::size_t i = 0; i < file.codes.size(); ++i)
        rows.push_back({file.codes[i], file.counts[i]});
    return CountedText(rows, format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t format = data[0] & 3;
    const std::uint8_t boxes = (data[0] >> 2) & 3;  // the export boxes, which the file overrules
    const std::size_t piece = std::size_t(data[1] % 16) + 1;
    const std::string text = CountedHeader(format) + "\r\n" +
                             std::string(reinterpret_cast<const char*>(data) + 2, size - 2);
    const CodeFileContent file = ParseCodeFile(text, boxes);
    if (file.codes.size() > std::size_t(kMaxCodes) || file.leftOut < 0) std::abort();
    if (file.badLine == 0 &&
        (!file.counted || file.counts.size() != file.codes.size() || file.layout != format))
        std::abort();
    for (std::int64_t count : file.counts)
        if (count < 1) std::abort();

    CodeFileReader reader(boxes);
    for (std::size_t at = 0; at < text.size(); at += piece)
        reader.Feed(std::string_view(text).substr(at, piece));
    const CodeFileContent pieces = reader.Finish();
    if (pieces.badLine != file.badLine || pieces.counts != file.counts ||
        pieces.codes.size() != file.codes.size())
        std::abort();
    if (file.badLine != 0) return 0;

    const std::string saved = Saved(file, format);
    const CodeFileContent loaded = ParseCodeFile(saved, boxes);
    if (loaded.badLine != 0 || !loaded.counted || Saved(loaded, format) != saved) std::abort();
    return 0;
}
