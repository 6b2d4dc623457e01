// Any bytes as the shared folder's offsets file: only month files with
// bounded offsets come out, hashes only over bytes that went, and what comes
// out is written back to a text that reads the same again.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ArchiveForward.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ForwardOffsets offsets = ParseOffsets(text);
    for (const auto& [month, mark] : offsets) {
        if (!IsMonthFile(month) || mark.offset > 999999999999999u) std::abort();
        if (mark.known && (mark.bytes == 0 || mark.bytes > kMarkBytes || mark.bytes > mark.offset))
            std::abort();
    }
    if (ParseOffsets(FormatOffsets(offsets)) != offsets) std::abort();
    return 0;
}
