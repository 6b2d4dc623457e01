#include "LockedAppend.h"

std::string AppendWhole(AppendTarget& file, const std::string& content) {
    if (content.empty()) return {};
    // Without the end as it is there would be nothing safe to take a failed
    // write back to.
    std::uint64_t before = 0;
    if (!file.Size(before)) return file.Error();

    std::string data;
    if (before > 0) {
        char last = 0;
        if (!file.ReadAt(before - 1, &last, 1)) return file.Error();
        // A line ended by LF alone (a file edited elsewhere) is ended already;
        // a CR alone lacks only its LF.
        if (last == '\r') {
            data = "\n";
        } else if (last != '\n') {
            data = "\r\n";
        }
    }
    data += content;

    if (file.Append(data) && file.Flush()) return {};
    const std::string error = file.Error();
    // Half a download's lines would read as a broken line: take them back.
    if (file.Truncate(before)) file.Flush();
    return error;
}
