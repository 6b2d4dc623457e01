// The page "Verlauf": its dates, the search over the own archive or the
// shared folder, what the status bar says, the rows copied and saved, and a
// search stopped by the next one or by the window's end.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HauptFixture.h"
#include "MainThread.h"

namespace fs = std::filesystem;

namespace ui {
namespace {

std::string Line(const std::string& stamp, const std::string& code, int symbology = 65) {
    return stamp + ";PEN0042;7;" + std::to_string(symbology) + ";" + code;
}

class History : public HauptFixture {
  protected:
    History() {
        fs::remove_all(root);
        fs::create_directories(local);
        fs::create_directories(shared);
        pen->SetArchiveFolder(local.string());
        pen->ArchiveClock = [this] { return today; };
        form->FormCreate();
    }
    ~History() override {
        form.reset();
        fs::remove_all(root);
    }
    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    void Search(const std::string& part) {
        view.texts[Ctl::EVerlaufSuche] = part;
        form->Command(Ctl::BVerlaufSuchen, Notify::Click);
        platform::WaitWhileDraining([&] { return !form->Searching(); });
    }
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (const auto& row : view.historyRows) codes.push_back(row.at(3));
        return codes;
    }

    ArchiveTime today{2026, 12, 13, 12, 0, 0};
    const fs::path root = fs::temp_directory_path() /
                          (std::string("stylorix-history-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const fs::path local = root / "local";
    const fs::path shared = root / "shared";
};

TEST_F(History, FindsEarlierReadsNewestFirstInTheLast30Days) {
    EXPECT_EQ(view.texts[Ctl::EVerlaufVon], "13.11.2026");
    EXPECT_EQ(view.texts[Ctl::EVerlaufBis], "13.12.2026");
    Write(local / "2026-11.csv", Line("2026-11-12 23:59:59", "ABC-too-old") + "\r\n" +
                                     Line("2026-11-13 00:00:00", "abc-1") + "\r\n");
    Write(local / "2026-12.csv", Line("2026-12-01 08:00:00", "x\tAbC", 66) + "\r\n" +
                                     Line("2026-12-02 09:30:05", "other") + "\r\n");
    Search("aBc");
    EXPECT_EQ(
        view.historyRows,
        (std::vector<std::vector<std::string>>{
            {"01.12.2026 08:00:00", "PEN0042", "Code 39, Code 32", "x\u2409AbC"},
            {"13.11.2026 00:00:00", "PEN0042", "UPC-A, UPC-E, UPC-E1, EAN-8, EAN-13", "abc-1"}}));
    EXPECT_EQ(view.status[0], "2 Treffer");
    EXPECT_EQ(view.statusTexts[0].front(), "Suche läuft...");

    // The window stays open for days: the dates it set follow them, a date
    // the user gave stays.
    today = {2027, 1, 20, 9, 0, 0};
    Search("abc");
    EXPECT_EQ(view.texts[Ctl::EVerlaufVon], "21.12.2026");
    EXPECT_TRUE(view.historyRows.empty());
    EXPECT_EQ(view.status[0], "0 Treffer");
    view.texts[Ctl::EVerlaufVon] = "1.11.2026";
    Search("abc");
    EXPECT_EQ(view.texts[Ctl::EVerlaufVon], "1.11.2026");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"x\u2409AbC", "abc-1", "ABC-too-old"}));

    // A date that is none is refused before anything is searched.
    view.texts[Ctl::EVerlaufBis] = "31.02.2027";
    Search("abc");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(view.boxes[0].text, "Bitte die Daten \"von\" und \"bis\" als TT.MM.JJJJ angeben.");
}

// All matches are counted, the newest 10,000 shown; a month that cannot be
// read and lines of another shape are told, and the others searched.
TEST_F(History, StatusCountsAllAndNamesWhatCouldNotBeRead) {
    std::string dec = "not an archive line\r\n";
    for (int i = 0; i < 25000; ++i)
        dec += Line("2026-12-05 10:00:00", "c" + std::to_string(i)) + "\r\n";
    Write(local / "2026-12.csv", dec);
    fs::create_directories(local / "2026-11.csv");
    Search("C");
    EXPECT_EQ(view.historyRows.size(), 10000u);
    EXPECT_EQ(view.historyRows.front().at(3), "c24999");
    const std::string& status = view.status[0];
    const std::string head = "25.000 Treffer, die neuesten 10.000 angezeigt; nicht lesbar: " +
                             (local / "2026-11.csv").string() + " (";
    EXPECT_EQ(status.substr(0, head.size()), head);
    EXPECT_NE(status.find("); 1 Zeile ohne Archiv-Format übersprungen"), std::string::npos)
        << status;
    // Progress was shown on the way.
    EXPECT_NE(std::find_if(view.statusTexts[0].begin(), view.statusTexts[0].end(),
                           [](const std::string& t) { return t.rfind("Suche läuft: ", 0) == 0; }),
              view.statusTexts[0].end());
}

TEST_F(History, AllStationsSearchTheSharedFolderWhenOneIsSet) {
    Write(local / "2026-12.csv", Line("2026-12-01 08:00:00", "here") + "\r\n");
    Write(shared / "2026-12.csv", Line("2026-12-01 08:00:00", "here") + "\r\n" +
                                      Line("2026-12-02 08:00:00", "there") + "\r\n");
    view.checks[Ctl::CheckBVerlaufAlle] = true;
    Search("");
    EXPECT_EQ(Codes(), std::vector<std::string>{"here"});  // no folder set: the own archive
    Einstell.ArchivOrdner = shared.string();
    Search("");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"there", "here"}));
    view.checks[Ctl::CheckBVerlaufAlle] = false;
    Search("");
    EXPECT_EQ(Codes(), std::vector<std::string>{"here"});
}

// Ctrl+C gives the selected rows, "Speichern" on the page all of them, as
// the archive's lines, which "Laden" reads back.
TEST_F(History, CopiesAndSavesArchiveLines) {
    const std::string a = Line("2026-12-01 08:00:00", "\"A\r\nB\""),
                      b = Line("2026-12-02 08:00:00", "M\xC4RZ"),
                      c = Line("2026-12-03 08:00:00", "x;y");
    Write(local / "2026-12.csv", a + "\r\n" + b + "\r\n" + c + "\r\n");
    Search("");
    ASSERT_EQ(view.historyRows.size(), 3u);
    view.historySelected = {0, 2};
    form->ListVerlaufCopySelection();
    EXPECT_EQ(view.clipboard, c + "\r\n" + Line("2026-12-01 08:00:00", "\"A\r\nB\"") + "\r\n");
    view.historySelected = {1};
    form->ListVerlaufCopySelection();
    EXPECT_EQ(view.clipboard, Line("2026-12-02 08:00:00", "MÄRZ") + "\r\n");

    view.page = Page::Verlauf;
    view.saveAnswer = (root / "treffer.csv").string();
    form->Command(Ctl::BSave, Notify::Click);
    std::ifstream in(root / "treffer.csv", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), a + "\r\n" + b + "\r\n" + c + "\r\n");  // as the archive has them
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Treffer gespeichert.");
    // "Laden" reads them back as an archive.
    view.openAnswer = (root / "treffer.csv").string();
    form->BLoadClick();
    EXPECT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(CodeCount, 3);
    EXPECT_EQ(::Codes[1].Code, "A\r\nB");
    EXPECT_EQ(::Codes[3].Code, "x;y");
    EXPECT_EQ(view.boxes.size(), 1u);

    // With no results there is nothing to save, and no dialog opens.
    Search("none of these");
    view.page = Page::Verlauf;  // "Laden" showed the barcodes
    form->Command(Ctl::BSave, Notify::Click);
    EXPECT_EQ(view.saveRequests.size(), 1u);
    EXPECT_EQ(view.boxes.back().text, "Keine Treffer zum Speichern vorhanden!");
}

// The thread hands its results over only while the main thread runs its
// hand-overs: held there, a search that was stopped shows nothing of its own.
TEST_F(History, NewSearchOrTheWindowsEndStopsTheRunningOne) {
    Write(local / "2026-12.csv",
          Line("2026-12-01 08:00:00", "first") + "\r\n" + Line("2026-12-02 08:00:00", "second"));
    view.texts[Ctl::EVerlaufSuche] = "first";
    form->Command(Ctl::BVerlaufSuchen, Notify::Click);
    EXPECT_TRUE(form->Searching());
    Search("second");
    EXPECT_EQ(Codes(), std::vector<std::string>{"second"});
    EXPECT_EQ(view.status[0], "1 Treffer");

    form->Command(Ctl::BVerlaufSuchen, Notify::Click);
    view.historyRows.clear();
    form->FormDestroy();
    EXPECT_FALSE(form->Searching());
    EXPECT_TRUE(view.historyRows.empty());
}

}  // namespace
}  // namespace ui
