// The page "Verlauf": whether and when a code was read before, found in the
// archive's month files (the own archive, or the shared folder's, which all
// stations feed). The search streams the files on a thread of its own and
// hands its results over a month at a time; a new search or the window's end
// stops it.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "Haupt.h"
#include "Layout.h"
#include "MainThread.h"
#include "Pen.h"
#include "PenArchive.h"
#include "PenExport.h"
#include "PenImport.h"
#include "Utf.h"
#include "ViewText.h"

// The tie between the window and its search's thread.
struct SearchLink {
    // Set on the main thread: the thread stops at its next look, and a
    // hand-over still under way shows nothing.
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};  // the thread has handed over its last
};

namespace ui {

namespace {

constexpr int kDaysShown = 30;

// "25.000": a dot before every group of three digits from the right.
std::string Grouped(std::int64_t n) {
    const std::string digits = std::to_string(n < 0 ? 0 : n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
        text += digits[i];
    }
    return text;
}

std::string DateText(std::chrono::year_month_day day) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", unsigned(day.day()), unsigned(day.month()),
                  int(day.year()));
    return text;
}

// "TT.MM.JJJJ", a day or month also of one digit.
std::optional<ArchiveDay> ParseDate(const std::string& text) {
    int d = 0, m = 0, y = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &end) != 3 || y < 1000)
        return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                          std::chrono::day(unsigned(d))};
    if (d < 1 || m < 1 || !day.ok()) return std::nullopt;
    return ArchiveDay{y, m, d};
}

// "2026-12-10 19:20:31" as the list shows it: "10.12.2026 19:20:31".
std::string ShownTime(const std::string& stamp) {
    return stamp.substr(8, 2) + "." + stamp.substr(5, 2) + "." + stamp.substr(0, 4) +
           stamp.substr(10);
}

std::vector<std::string> Row(const ArchiveHit& hit) {
    return {ShownTime(hit.stamp), ControlPictures(ByteText(hit.deviceId)),
            SymbologyName(hit.code.Symbology), ControlPictures(ByteText(hit.code.Code))};
}

}  // namespace

void TFHaupt::VerlaufDates(bool onlyUntouched) {
    // Only the dates the page set itself follow the days: the window may
    // stay open for weeks.
    if (onlyUntouched && (view_.Text(Ctl::EVerlaufVon) != historyDates_[0] ||
                          view_.Text(Ctl::EVerlaufBis) != historyDates_[1]))
        return;
    const ArchiveTime now = pen_.ArchiveClock ? pen_.ArchiveClock() : LocalTimeNow();
    const std::chrono::sys_days today{std::chrono::year(now.Year) /
                                      std::chrono::month(unsigned(now.Month)) /
                                      std::chrono::day(unsigned(now.Day))};
    historyDates_[0] = DateText(today - std::chrono::days(kDaysShown));
    historyDates_[1] = DateText(today);
    view_.SetText(Ctl::EVerlaufVon, historyDates_[0]);
    view_.SetText(Ctl::EVerlaufBis, historyDates_[1]);
}

void TFHaupt::BVerlaufSuchenClick() {
    EndSearch();
    VerlaufDates(true);
    const std::optional<ArchiveDay> from = ParseDate(view_.Text(Ctl::EVerlaufVon));
    const std::optional<ArchiveDay> to = ParseDate(view_.Text(Ctl::EVerlaufBis));
    if (!from || !to)
        return Box(BoxKind::Error, "Bitte die Daten \"von\" und \"bis\" als TT.MM.JJJJ angeben.");
    ArchiveQuery query;
    query.from = *from;
    query.to = *to;
    const bool shared = view_.Checked(Ctl::CheckBVerlaufAlle) && !Einstell.ArchivOrdner.empty();
    query.folder = shared ? Einstell.ArchivOrdner : pen_.ArchiveFolder();
    // The codes are bytes of the code page; a character it lacks is in no code.
    const std::optional<std::string> part = Utf8ToAnsi(view_.Text(Ctl::EVerlaufSuche));

    historyHits_.clear();
    historyUnreadable_.clear();
    view_.ClearHistoryRows();
    if (!part) return Searched({});
    query.part = *part;
    Status("Suche läuft...");
    searching_ = true;
    searchLink_ = std::make_shared<SearchLink>();
    searchThread_ = std::thread([this, link = searchLink_, query] {
        // Every hand-over runs on the main thread while this one waits; once
        // the window stopped the search it shows nothing more.
        const auto handOver = [&link](const std::function<void()>& show) {
            platform::Synchronize([&] {
                if (!link->stop) show();
            });
        };
        ArchiveSearchSink sink;
        sink.stop = [&link] { return link->stop.load(); };
        sink.progress = [&](std::uint64_t done, std::uint64_t total) {
            handOver([&] {
                Status("Suche läuft: " + std::to_string(total ? done * 100 / total : 100) + " %");
            });
        };
        sink.hits = [&](std::vector<ArchiveHit> hits) {
            handOver([&] {
                std::vector<std::vector<std::string>> rows;
                rows.reserve(hits.size());
                for (const ArchiveHit& hit : hits) rows.push_back(Row(hit));
                view_.AddHistoryRows(rows);
                historyHits_.insert(historyHits_.end(), std::make_move_iterator(hits.begin()),
                                    std::make_move_iterator(hits.end()));
            });
        };
        sink.unreadable = [&](const std::string& path, const std::string& error) {
            handOver([&] { historyUnreadable_.push_back(path + " (" + error + ")"); });
        };
        const ArchiveSearchResult result = SearchArchive(query, sink);
        handOver([&] {
            searching_ = false;
            Searched(result);
        });
        link->ended = true;
    });
}

void TFHaupt::Searched(const ArchiveSearchResult& result) {
    std::string text = Grouped(result.matches) + " Treffer";
    if (result.matches > result.kept)
        text += ", die neuesten " + Grouped(result.kept) + " angezeigt";
    if (!historyUnreadable_.empty()) {
        text += "; nicht lesbar: " + historyUnreadable_.front();
        if (historyUnreadable_.size() > 1)
            text += " und " + std::to_string(historyUnreadable_.size() - 1) + " weitere";
    }
    if (result.skipped > 0)
        text += "; " + Grouped(result.skipped) + (result.skipped == 1 ? " Zeile" : " Zeilen") +
                " ohne Archiv-Format übersprungen";
    Status(text);
}

void TFHaupt::EndSearch() {
    if (!searchThread_.joinable()) return;
    const std::shared_ptr<SearchLink> link = searchLink_;
    link->stop = true;
    // Its hand-overs are run meanwhile, so that it never waits for one that
    // nobody runs; it stops within a piece of a file.
    platform::WaitWhileDraining([&] { return link->ended.load(); });
    searchThread_.join();
    searching_ = false;
}

void TFHaupt::ListVerlaufCopySelection() {
    std::string text;
    for (int row : view_.SelectedHistoryRows())
        if (row >= 0 && std::size_t(row) < historyHits_.size())
            text += HitLine(historyHits_[std::size_t(row)]) + "\r\n";
    if (!text.empty()) view_.PutClipboardText(ByteText(text));
}

void TFHaupt::SaveHistory() {
    if (historyHits_.empty()) return Box(BoxKind::Plain, "Keine Treffer zum Speichern vorhanden!");
    const std::optional<std::string> path = view_.SaveDialog(CodeFiles());
    if (!path) return;
    // Archive lines in the archive's order, oldest first: "Laden" reads the
    // file as an archive and keeps its newest.
    std::string text;
    for (auto hit = historyHits_.rbegin(); hit != historyHits_.rend(); ++hit)
        text += HitLine(*hit) + "\r\n";
    ReplaceFileContent(*path, text);
    Box(BoxKind::Plain, "Treffer gespeichert.");
}

std::vector<std::string> TFHaupt::HistoryCodes() {
    // As typing from the barcode list: a control byte as its picture.
    std::vector<std::string> codes;
    for (int row : view_.SelectedHistoryRows())
        if (row >= 0 && std::size_t(row) < historyHits_.size())
            codes.push_back(ControlPictures(ByteText(historyHits_[std::size_t(row)].code.Code)));
    return codes;
}

void TFHaupt::BVerlaufEintippenClick() {
    if (busy_) return;
    if (HistoryCodes().empty())
        return Box(BoxKind::Plain, "Bitte die Treffer wählen, die eingetippt werden sollen.");
    // The list's typing, with the codes of this page.
    typeHistory_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{typeHistory_};
    BEintippenClick();
}

}  // namespace ui
