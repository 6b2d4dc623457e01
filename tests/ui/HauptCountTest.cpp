// Summarising equal codes with their counts, and the codes read before.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HauptFixture.h"
#include "PenExport.h"
#include "PenStation.h"

using namespace ui;

namespace {

using Texts = std::vector<std::string>;

class Count : public HauptFixture {
  protected:
    Count() {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        pen->SetArchiveFolder((folder_ / "archiv").string());
        form->FormCreate();
        view = FakeView{};
        view.checks[Ctl::RadioBBarcodes] = true;
        // "111" of symbology B three times, once as C, "22" twice.
        const std::vector<TCodes> read = {{'B', "111"}, {'B', "22"}, {'C', "111"},
                                          {'B', "111"}, {'B', "22"}, {'B', "111"}};
        for (const TCodes& code : read) Codes[++CodeCount] = code;
        form->ShowCodes();
    }
    ~Count() override { std::filesystem::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    std::string Read(const std::string& name) const {
        std::stringstream content;
        content << std::ifstream(folder_ / name, std::ios::binary).rdbuf();
        return content.str();
    }
    std::string Save(const std::string& name) {
        view.saveAnswer = Path(name);
        form->Command(Ctl::BSave, Notify::Click);
        return Read(name);
    }
    void Load(const std::string& name) {
        view.openAnswer = Path(name);
        form->Command(Ctl::BLoad, Notify::Click);
    }
    // Code, type and count of each row.
    std::vector<Texts> Shown() const {
        std::vector<Texts> shown;
        for (const Texts& row : view.rows) shown.push_back({row.at(0), row.at(1), row.at(5)});
        return shown;
    }

  private:
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() /
        (std::string("stylorix-count-") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// Each distinct code once, in the order of its first reading, with how often
// it was read; switching back shows every read again, and the codes read
// stay as they were.
TEST_F(Count, SummarisingIsAViewOfTheCodesRead) {
    EXPECT_EQ(view.rows.size(), 6u);
    EXPECT_EQ(view.rows[0].size(), 7u);
    EXPECT_EQ(view.rows[0][5], "");  // no count without summarising
    Click(Ctl::CheckBZusammen, true);
    EXPECT_TRUE(Einstell.Zusammenfassen);
    EXPECT_EQ(Shown(), (std::vector<Texts>{
                           {"111", "0x42", "3"}, {"22", "0x42", "2"}, {"111", "0x43", "1"}}));
    EXPECT_EQ(CodeCount, 6);
    EXPECT_TRUE(view.boxes.empty());
    Click(Ctl::CheckBZusammen, false);
    EXPECT_EQ(view.rows.size(), 6u);
    EXPECT_EQ(view.rows[3][0], "111");

    // A list emptied by "Scanner löschen" stays empty.
    view.rows.clear();
    Click(Ctl::CheckBZusammen, true);
    EXPECT_TRUE(view.rows.empty());

    // The box shows the stored setting, and the close stores it.
    Put("Zusammenfassen", platform::StoreValue::String("1"));
    pen->IniLes();
    form->FormCreate();
    EXPECT_TRUE(view.checks[Ctl::CheckBZusammen]);
    Click(Ctl::CheckBZusammen, false);
    pen->IniSchreib();
    EXPECT_EQ(Stored("Zusammenfassen")->text, "0");
}

// "Speichern", "in Zwischenabl." and the list's copy take the rows shown: a
// first line naming the columns, the count, the code last.
TEST_F(Count, ExportAndClipboardCarryTheCounts) {
    Click(Ctl::CheckBZusammen, true);
    struct Case {
        std::uint8_t format;
        const char* text;
    } cases[] = {
        {0, "\"Anzahl\";\"Typ\";\"Code\"\r\n3;66;111\r\n2;66;22\r\n1;67;111\r\n"},
        {1, "\"Nr\";\"Anzahl\";\"Typ\";\"Code\"\r\n1;3;66;111\r\n2;2;66;22\r\n3;1;67;111\r\n"},
        {2, "\"Anzahl\";\"Code\"\r\n3;111\r\n2;22\r\n1;111\r\n"},
        {3, "\"Nr\";\"Anzahl\";\"Code\"\r\n1;3;111\r\n2;2;22\r\n3;1;111\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        Einstell.ExpFormat = c.format;
        form->Command(Ctl::BClip, Notify::Click);
        EXPECT_EQ(view.clipboard, c.text);
        EXPECT_EQ(Save("counted.csv"), c.text);
    }
    Einstell.ExpFormat = 1;
    view.selected = {1};
    form->ListView1CopySelection();
    EXPECT_EQ(view.clipboard, "\"Nr\";\"Anzahl\";\"Typ\";\"Code\"\r\n2;2;66;22\r\n");
    // Without summarising, the plain layout as before.
    Click(Ctl::CheckBZusammen, false);
    form->Command(Ctl::BClip, Notify::Click);
    EXPECT_EQ(view.clipboard.substr(0, 19), "1;66;111\r\n2;66;22\r\n");
}

// "Laden" knows the counted layout by its first line and brings the rows
// back with their counts, also with the box off; saved again, the same bytes.
// A counted row without a count does not fit.
TEST_F(Count, CountedFileRoundTripsThroughLaden) {
    // Codes-only files have no symbology to tell "111" of B from that of C.
    Codes[3].Code = "333";
    Codes[++CodeCount] = {'D', "x;\"y\"\r\nz"};
    Click(Ctl::CheckBZusammen, true);
    for (std::uint8_t format = 0; format < 4; ++format) {
        SCOPED_TRACE(int(format));
        Einstell.ExpFormat = format;
        const std::string first = Save("first.csv");
        Einstell.ExpFormat = std::uint8_t(3 - format);  // the file's layout wins
        Codes.Clear();
        CodeCount = 0;
        Load("first.csv");
        ASSERT_EQ(CodeCount, 4);
        ASSERT_EQ(view.rows.size(), 4u);
        const bool typed = !(format & kExpCodeOnly);
        EXPECT_EQ(Shown()[0], (Texts{"111", typed ? "0x42" : "0x00", "3"}));
        EXPECT_EQ(Codes[4].Code, "x;\"y\"\r\nz");
        Einstell.ExpFormat = format;
        EXPECT_EQ(Save("second.csv"), first);
        Click(Ctl::CheckBZusammen, false);
        EXPECT_EQ(Shown()[1][2], "2");
        EXPECT_EQ(Save("second.csv"), first);
        Click(Ctl::CheckBZusammen, true);
    }
    for (const char* bad : {"\"Anzahl\";\"Code\"\r\n3;111\r\n0;22\r\n",
                            "\"Anzahl\";\"Typ\";\"Code\"\r\n3;66;111\r\n66;22\r\n"}) {
        std::ofstream(Path("bad.csv"), std::ios::binary) << bad;
        view.boxes.clear();
        Load("bad.csv");
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_NE(view.boxes[0].text.find("Zeile 3"), std::string::npos) << view.boxes[0].text;
    }
}

class ReadBefore : public StationFixture {
  protected:
    void Archived(const std::string& month, const std::string& lines) {
        std::filesystem::create_directories(archive);
        std::ofstream(archive / (month + ".csv"), std::ios::binary | std::ios::app) << lines;
    }
    Texts Column(std::size_t column) const {
        Texts texts;
        for (const Texts& row : view.rows) texts.push_back(row.at(column));
        return texts;
    }
};

// The latest earlier download of the same symbology and bytes, from any
// month; never the download that has just archived the code. The archive's
// appends are followed from one download to the next, and "Laden" looks up
// as well.
TEST_F(ReadBefore, LatestEarlierDownloadOfTheSameCode) {
    Archived("2026-10", "2026-10-31 23:59:59;PEN7;1;68;333\r\n");
    Archived("2026-11",
             "2026-11-03 08:15:00;PEN7;2;66;111\r\n"
             "not an archive line\r\n"
             "2026-11-03 08:15:00;PEN7;2;66;222\r\n");
    Archived("2026-12", "2026-12-01 10:05:09;PEN7;3;66;111\r\n");
    station.codes = {{'B', "111"}, {'C', "222"}, {'D', "333"}, {'A', "444"}};
    form->BDownloadClick();
    EXPECT_EQ(Column(6), (Texts{"01.12.2026 10:05", "", "31.10.2026 23:59", ""}));
    EXPECT_EQ(view.status[2], "4 Codes, 2 davon schon früher gelesen");
    EXPECT_EQ(form->RowColour(0), kReadBeforeColour);
    EXPECT_EQ(form->RowColour(1), kOddRowColour);
    EXPECT_EQ(form->RowColour(2), kReadBeforeColour);
    EXPECT_EQ(form->RowColour(3), kOddRowColour);

    pen->ArchiveClock = [] { return ArchiveTime{2026, 12, 10, 19, 45, 0}; };
    form->BDownloadClick();
    EXPECT_EQ(Column(6), (Texts{"10.12.2026 19:20", "10.12.2026 19:20", "10.12.2026 19:20",
                                "10.12.2026 19:20"}));
    EXPECT_EQ(view.status[2], "4 Codes, 4 davon schon früher gelesen");

    std::ofstream(archive / "load.csv", std::ios::binary) << "65;444\r\n65;555\r\n";
    view.openAnswer = (archive / "load.csv").string();
    form->Command(Ctl::BLoad, Notify::Click);
    EXPECT_EQ(Column(6), (Texts{"10.12.2026 19:45", ""}));
    EXPECT_EQ(view.status[2], "2 Codes, 1 davon schon früher gelesen");

    // "Scanner löschen" empties the list, and its count goes with it.
    form->BClearClick();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.status[2], "");
}

}  // namespace
