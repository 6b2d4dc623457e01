/*
 * Turns the codes of the last read into archive lines and appends them to the month's file.
 * ArchiveLine builds each line from the stamp, the cleaned device ID, the upload counter and the
 * export form of the code. ArchiveText joins the lines for Codes and CodesPastList. SecureCodes
 * starts from CheckPenClear, narrows it when the archive is off, and otherwise writes through
 * AppendDurably.
 */
#include "PenArchive.h"

#include <cstdio>

#include "Pen.h"
#include "PenExport.h"
#include "Utf.h"

std::string ArchiveStamp(const ArchiveTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day,
                  t.Hour, t.Minute, t.Second);
    return text;
}

std::string ArchiveFileName(const ArchiveTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d.csv", t.Year, t.Month);
    return text;
}

std::string ArchiveLine(const ArchiveTime& time, const std::string& deviceId, std::uint16_t uploads,
                        const TCodes& code) {
    std::string id = deviceId;
    for (char& c : id)
        if (c == ';' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // The symbology and the code as the export file writes them.
    return ArchiveStamp(time) + ";" + id + ";" + std::to_string(uploads) + ";" +
           ExportLine(0, code, 0);
}

std::string ArchiveText(const ArchiveTime& time) {
    std::string text;
    // Codes is numbered from 1, as FixedArray's bounds require.
    for (std::int32_t n = 1; n <= CodeCount; ++n)
        text += ArchiveLine(time, PenData.DeviceID, PenData.Uploads, Codes[n]) + "\r\n";
    for (const TCodes& code : CodesPastList)
        text += ArchiveLine(time, PenData.DeviceID, PenData.Uploads, code) + "\r\n";
    return text;
}

void TDMPen::SetArchiveFolder(std::string folder) {
    archiveFolder_ = std::move(folder);
}

std::string TDMPen::ArchiveFolder() const {
    return archiveFolder_.empty() ? DefaultArchiveFolder() : archiveFolder_;
}

ForwardState TDMPen::ForwardArchive() {
    return ::ForwardArchive(ArchiveFolder(), Einstell.ArchivOrdner);
}

PenClearCheck TDMPen::SecureCodes(bool codesRead) {
    PenClearCheck check = CheckPenClear(codesRead);
    if (!Einstell.Archiv) {
        // Only the list keeps them: what is past it stays in the pen.
        if (check.read > check.listed) {
            check.read = check.listed;
            check.reason = PenClearCheck::kCodesLeft;
        }
        return check;
    }
    // With nothing read, no file is touched and archived stays false.
    if (check.read == 0) return check;
    // One time serves both the file name and the lines' stamp, so a read near midnight at month's
    // end lands in the file its stamps name.
    const ArchiveTime now = ArchiveClock ? ArchiveClock() : LocalTimeNow();
    const std::string path =
        platform::PathUtf8(platform::Utf8Path(ArchiveFolder()) / ArchiveFileName(now));
    const std::string failed = AppendDurably(path, ArchiveText(now));
    // The path leads the error so the window can say which file failed.
    if (!failed.empty())
        check.archiveError = path + ": " + failed;
    else
        check.archived = true, check.stamp = ArchiveStamp(now);
    return check;
}
