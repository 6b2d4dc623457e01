// The settings record through the INI-style rules, over an in-memory store
// (and, in the Windows build, over the real registry).

#include <gtest/gtest.h>

#include "Pen.h"
#include "RegistryIni.h"

namespace {

using platform::MemoryStore;
using platform::StoreValue;

// The full path of the settings section: the main key, a backslash, then the section name. Put
// writes to this path and the tests read back from it.
const std::string kSection = std::string(kSettingsKey) + "\\" + kSettingsSection;

// Each test gets a fresh TDMPen over an empty MemoryStore, with ResetCPVars called before the pen
// is built and again at teardown.
class Settings : public ::testing::Test {
  protected:
    Settings() {
        ResetCPVars();
        // The raw pointer is taken before ownership moves into the TDMPen, so the test can still
        // inspect the store. The pointer is valid only while pen lives.
        auto owned = std::make_unique<MemoryStore>();
        store = owned.get();
        pen = std::make_unique<TDMPen>(std::move(owned));
    }
    ~Settings() override { ResetCPVars(); }

    // The section is opened with true before each write, so a value can be put into a store that
    // has no section yet.
    void Put(const std::string& name, StoreValue v) {
        store->OpenKey(kSection, true);
        store->WriteValue(kSection, name, std::move(v));
    }

    MemoryStore* store;
    std::unique_ptr<TDMPen> pen;
};

// Reading an empty store must give every default listed here without creating the section:
// afterwards only the main key opens.
TEST_F(Settings, FreshStoreGivesDefaultsAndLeavesOnlyTheMainKey) {
    pen->IniLes();
    EXPECT_EQ(Einstell.Comport, "COM1");
    EXPECT_EQ(Einstell.Timeout, 10);
    EXPECT_EQ(Einstell.Download, 0);
    EXPECT_EQ(Einstell.URL, kDefaultURL);
    // The default URL is a search address whose query contains the %s placeholder.
    EXPECT_NE(Einstell.URL.find("/search?q=%s"), std::string::npos);
    EXPECT_FALSE(Einstell.DownClip || Einstell.DownDel || Einstell.TrayMin || Einstell.TrayAuto ||
                 Einstell.StartMin);
    EXPECT_EQ(Einstell.ExpFormat, 0);
    EXPECT_TRUE(Einstell.Archiv);
    EXPECT_FALSE(Einstell.Tastatur);
    EXPECT_EQ(Einstell.TastaturVorlage, "%s{ENTER}");
    EXPECT_EQ(Einstell.TastaturPause, 0);
    EXPECT_EQ(Einstell.ArchivOrdner, "");
    EXPECT_FALSE(Einstell.Zusammenfassen);
    EXPECT_EQ(Einstell.TastaturCodePause, 0);
    EXPECT_FALSE(Einstell.TastaturTasten);
    EXPECT_TRUE(store->OpenKey(kSettingsKey, false));
    EXPECT_FALSE(store->OpenKey(kSection, false));
}

// A time-out outside 1 to 99 s would fail every longer read: it reads as the
// default, whether stored as a number or as text.
TEST_F(Settings, TimeoutOutsideItsRangeReadsAsTheDefault) {
    // Each pair is a stored value and the timeout it must read as. 1 and 99 pass through, while 0,
    // 100 and the all-ones integer fall back to 10. Text is parsed the same way, so "-5" and "0"
    // give 10 and "15" gives 15.
    const std::pair<StoreValue, std::int32_t> cases[] = {
        {StoreValue::Integer(0), 10},   {StoreValue::Integer(0xFFFFFFFF), 10},
        {StoreValue::Integer(100), 10}, {StoreValue::String("-5"), 10},
        {StoreValue::String("0"), 10},  {StoreValue::Integer(1), 1},
        {StoreValue::Integer(99), 99},  {StoreValue::String("15"), 15},
    };
    // Put overwrites the same value each round and IniLes reads it afresh, so no case carries into
    // the next. The stored value is printed on a failure.
    for (const auto& [stored, timeout] : cases) {
        Put("Timeout", stored);
        pen->IniLes();
        EXPECT_EQ(Einstell.Timeout, timeout) << ::testing::PrintToString(stored);
    }
}

// ValueNames fixes the write order. Every field is written even when it is false or empty, and
// URL2 never is. Numbers are stored as Integer and flags as the text "1" or "0".
TEST_F(Settings, WritesEveryValueInOrderWithItsKind) {
    // Zero-initialising makes the fields not set below, such as Archiv and DownDel, go out as "0".
    Einstell = {};
    Einstell.Comport = "COM7";
    Einstell.Timeout = 3;
    Einstell.Download = 2;
    Einstell.URL = "u";
    // Set only to show that it is neither stored nor read back.
    Einstell.URL2 = "never stored";
    Einstell.DownClip = true;
    Einstell.ExpFormat = 3;
    Einstell.StartMin = true;
    Einstell.Tastatur = true;
    Einstell.TastaturVorlage = "%s{TAB}";
    Einstell.TastaturPause = 200;
    Einstell.ArchivOrdner = "\\\\server\\scans";
    Einstell.Zusammenfassen = true;
    Einstell.TastaturCodePause = 5000;
    Einstell.TastaturTasten = true;
    pen->IniSchreib();

    auto names = store->ValueNames(kSection);
    EXPECT_EQ(names, (std::vector<std::string>{"Comport", "Timeout", "Download", "URL", "DownClip",
                                               "DownDel", "ExpFormat", "TrayMin", "TrayAuto",
                                               "StartMin", "Archiv", "Tastatur", "TastaturVorlage",
                                               "TastaturPause", "ArchivOrdner", "Zusammenfassen",
                                               "TastaturCodePause", "TastaturTasten"}));
    EXPECT_EQ(store->ReadValue(kSection, "Comport"), StoreValue::String("COM7"));
    EXPECT_EQ(store->ReadValue(kSection, "Timeout"), StoreValue::Integer(3));
    EXPECT_EQ(store->ReadValue(kSection, "ExpFormat"), StoreValue::Integer(3));
    EXPECT_EQ(store->ReadValue(kSection, "DownClip"), StoreValue::String("1"));
    EXPECT_EQ(store->ReadValue(kSection, "DownDel"), StoreValue::String("0"));
    EXPECT_EQ(store->ReadValue(kSection, "Archiv"), StoreValue::String("0"));
    EXPECT_EQ(store->ReadValue(kSection, "Tastatur"), StoreValue::String("1"));
    EXPECT_EQ(store->ReadValue(kSection, "TastaturPause"), StoreValue::Integer(200));
    EXPECT_EQ(store->ReadValue(kSection, "ArchivOrdner"), StoreValue::String("\\\\server\\scans"));
    EXPECT_EQ(store->ReadValue(kSection, "Zusammenfassen"), StoreValue::String("1"));
    EXPECT_EQ(store->ReadValue(kSection, "TastaturCodePause"), StoreValue::Integer(5000));
    EXPECT_EQ(store->ReadValue(kSection, "TastaturTasten"), StoreValue::String("1"));

    // Clearing before the read proves that each value comes from the store and not from what was
    // left in memory.
    Einstell = {};
    pen->IniLes();
    EXPECT_EQ(Einstell.Comport, "COM7");
    EXPECT_EQ(Einstell.Timeout, 3);
    EXPECT_EQ(Einstell.Download, 2);
    EXPECT_TRUE(Einstell.DownClip);
    EXPECT_TRUE(Einstell.StartMin);
    EXPECT_FALSE(Einstell.DownDel);
    EXPECT_TRUE(Einstell.URL2.empty());
    EXPECT_TRUE(Einstell.Tastatur);
    EXPECT_EQ(Einstell.TastaturVorlage, "%s{TAB}");
    EXPECT_EQ(Einstell.TastaturPause, 200);
    EXPECT_EQ(Einstell.ArchivOrdner, "\\\\server\\scans");
    EXPECT_TRUE(Einstell.Zusammenfassen);
    EXPECT_EQ(Einstell.TastaturCodePause, 5000);
    EXPECT_TRUE(Einstell.TastaturTasten);
}

// A value found as text keeps that kind: "15" reads as 15, and 20 is then written back as the
// string "20", not as an Integer.
TEST_F(Settings, IntegerStoredAsTextIsReadAndStaysText) {
    Put("Timeout", StoreValue::String("15"));
    pen->IniLes();
    EXPECT_EQ(Einstell.Timeout, 15);
    Einstell.Timeout = 20;
    pen->IniSchreib();
    EXPECT_EQ(store->ReadValue(kSection, "Timeout"), StoreValue::String("20"));
}

// Each case leaves one value in an otherwise empty store, so every other field reads as its
// default and only the named field is checked.
TEST_F(Settings, ValueConversions) {
    struct Case {
        const char* name;
        StoreValue stored;
        std::function<bool()> check;
    };
    // ExpFormat 258 reads as 2, the low byte of 0x102. Text that is not a number, or is empty,
    // gives the timeout default of 10. Download accepts -5. Text flags are parsed as numbers and
    // any nonzero value counts as true, so "2" is true and "yes" is false. Pauses outside 0 to 200
    // and code pauses outside 0 to 5000 read as 0.
    const Case cases[] = {
        {"ExpFormat", StoreValue::Integer(258), [] { return Einstell.ExpFormat == 2; }},
        {"Timeout", StoreValue::String("abc"), [] { return Einstell.Timeout == 10; }},
        {"Download", StoreValue::String("-5"), [] { return Einstell.Download == -5; }},
        {"Timeout", StoreValue::String(""), [] { return Einstell.Timeout == 10; }},
        {"DownDel", StoreValue::String("1"), [] { return Einstell.DownDel; }},
        {"DownDel", StoreValue::Integer(1), [] { return Einstell.DownDel; }},
        {"DownDel", StoreValue::String("2"), [] { return Einstell.DownDel; }},
        {"DownDel", StoreValue::String("0"), [] { return !Einstell.DownDel; }},
        {"DownDel", StoreValue::String("yes"), [] { return !Einstell.DownDel; }},
        {"TrayMin", StoreValue::Integer(0), [] { return !Einstell.TrayMin; }},
        {"Archiv", StoreValue::String("0"), [] { return !Einstell.Archiv; }},
        // A pause outside 0 to 200 ms reads as none.
        {"TastaturPause", StoreValue::Integer(201), [] { return Einstell.TastaturPause == 0; }},
        {"TastaturPause", StoreValue::String("-1"), [] { return Einstell.TastaturPause == 0; }},
        {"TastaturPause", StoreValue::String("50"), [] { return Einstell.TastaturPause == 50; }},
        {"TastaturCodePause", StoreValue::Integer(5001),
         [] { return Einstell.TastaturCodePause == 0; }},
        {"TastaturCodePause", StoreValue::String("-1"),
         [] { return Einstell.TastaturCodePause == 0; }},
        {"TastaturCodePause", StoreValue::Integer(250),
         [] { return Einstell.TastaturCodePause == 250; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing all keys also removes the section, and the Put that follows creates it again.
        store->Keys().clear();
        Put(c.name, c.stored);
        pen->IniLes();
        EXPECT_TRUE(c.check());
    }
}

// Reading follows the write order and stops at the first value it cannot convert. A Binary
// Download raises RegistryError naming that value; Comport and Timeout, read before it, are
// already set, and URL after it stays empty.
TEST_F(Settings, WrongKindStopsReadingWithTheFieldsBeforeItRead) {
    Put("Comport", StoreValue::String("COM4"));
    Put("Timeout", StoreValue::Integer(7));
    Put("Download", StoreValue::Binary({1, 2}));
    Put("URL", StoreValue::String("never read"));
    Einstell = {};
    try {
        pen->IniLes();
        FAIL() << "no error raised";
    } catch (const platform::RegistryError& e) {
        EXPECT_STREQ(e.what(), "Ungültiger Datentyp für 'Download'");
    }
    EXPECT_EQ(Einstell.Comport, "COM4");
    EXPECT_EQ(Einstell.Timeout, 7);
    EXPECT_TRUE(Einstell.URL.empty());

    store->Keys().clear();
    // An Integer where text is expected is also the wrong kind and raises.
    Put("URL", StoreValue::Integer(1));
    EXPECT_THROW(pen->IniLes(), platform::RegistryError);
}

}  // namespace
