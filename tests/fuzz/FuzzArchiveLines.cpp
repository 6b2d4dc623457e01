// Any bytes as a month's archive file, in pieces of any size: the reader
// never reads outside the text, reads the same whatever the pieces, keeps
// codes within a pen's bound, and every record it reads, written back as the
// archive writes it, reads back as the same record.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveSearch.h"

namespace {

std::vector<std::string> Read(std::string_view text, std::size_t piece, std::int64_t& skipped) {
    std::vector<std::string> records;
    ArchiveLineReader reader([&](const ArchiveEntry& e) {
        if (e.code.size() > 254) std::abort();
        ArchiveHit hit{std::string(e.stamp), std::string(e.deviceId), e.uploads,
                       TCodes{e.symbology, std::string(e.code)}};
        records.push_back(HitLine(hit));
    });
    for (std::size_t at = 0; at < text.size(); at += piece) reader.Feed(text.substr(at, piece));
    reader.Finish();
    skipped = reader.Skipped();
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = std::size_t(data[0] % 16) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::int64_t skipped = 0, skippedInPieces = 0;
    const std::vector<std::string> whole = Read(text, text.size() + 1, skipped);
    if (Read(text, piece, skippedInPieces) != whole || skippedInPieces != skipped) std::abort();
    for (const std::string& line : whole) {
        if (line.size() > 3000) continue;  // past the longest line read
        std::int64_t again = 0;
        if (Read(line + "\r\n", 64, again) != std::vector<std::string>{line} || again != 0)
            std::abort();
    }
    return 0;
}
