// "mit Windows starten": the box shows what the Run value says, and a click
// writes or removes it.

#include "HauptFixture.h"

using namespace ui;
using platform::RunFailure;
using platform::RunValue;

namespace {

class WinStart : public HauptFixture {
  protected:
    void SetValue(const std::string& command) {
        autoStart->value = {RunValue::State::Present, command, {}};
    }
    std::string Value() const {
        return autoStart->value.state == RunValue::State::Present ? autoStart->value.Command
                                                                  : "<missing>";
    }
};

TEST_F(WinStart, BoxShowsWhetherTheValueStartsThisCopy) {
    struct Case {
        const char* what;
        RunValue value;
        bool shown;
    } cases[] = {
        {"missing", {}, false},
        {"unreadable", {RunValue::State::Unreadable, {}, {5, "Zugriff verweigert"}}, false},
        {"this copy, quoted",
         {RunValue::State::Present, "\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"", {}},
         true},
        {"this copy, unquoted",
         {RunValue::State::Present, "C:\\Users\\Jörg\\Stylorix\\Stylorix.exe", {}},
         true},
        {"other letter case, umlaut too",
         {RunValue::State::Present, "\"c:\\USERS\\JÖRG\\stylorix\\STYLORIX.EXE\"", {}},
         true},
        {"forward slashes",
         {RunValue::State::Present, "\"C:/Users/Jörg/Stylorix/Stylorix.exe\"", {}},
         true},
        {"doubled separator",
         {RunValue::State::Present, "\"C:\\Users\\\\Jörg\\Stylorix\\Stylorix.exe\"", {}},
         true},
        {"blanks around",
         {RunValue::State::Present, "  \"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\" ", {}},
         true},
        {"another copy", {RunValue::State::Present, "\"D:\\Tools\\Stylorix.exe\"", {}}, false},
        {"same name, other folder",
         {RunValue::State::Present, "\"C:\\Users\\Jörg\\Stylorix2\\Stylorix.exe\"", {}},
         false},
        {"with an argument (the console)",
         {RunValue::State::Present, "\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\" /S", {}},
         false},
        {"unquoted with an argument",
         {RunValue::State::Present, "C:\\Users\\Jörg\\Stylorix\\Stylorix.exe /S", {}},
         false},
        {"quote not closed",
         {RunValue::State::Present, "\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe", {}},
         false},
        {"empty", {RunValue::State::Present, "", {}}, false},
        {"quotes only", {RunValue::State::Present, "\"\"", {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        autoStart->value = c.value;
        view.checks[Ctl::CheckBWinStart] = !c.shown;
        form->FormCreate();
        EXPECT_EQ(view.checks[Ctl::CheckBWinStart], c.shown);
        // Showing writes nothing.
        EXPECT_EQ(autoStart->writes + autoStart->removals, 0);
        EXPECT_TRUE(view.boxes.empty());
    }
}

TEST_F(WinStart, CheckingWritesTheQuotedPathAndUncheckingRemovesIt) {
    form->FormCreate();
    Click(Ctl::CheckBWinStart, true);
    EXPECT_EQ(Value(), "\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"");
    EXPECT_TRUE(view.checks[Ctl::CheckBWinStart]);
    Click(Ctl::CheckBWinStart, false);
    EXPECT_EQ(Value(), "<missing>");
    EXPECT_FALSE(view.checks[Ctl::CheckBWinStart]);
    EXPECT_TRUE(view.boxes.empty());
    // Not a setting: nothing of it is stored at close.
    EXPECT_TRUE(form->FormCloseQuery());
    for (const auto& [key, values] : store->Keys())
        for (const auto& [name, value] : values.values)
            EXPECT_EQ(value.text.find("Stylorix.exe"), std::string::npos) << name;
}

TEST_F(WinStart, CheckingOverAnotherCopyPointsTheValueHere) {
    SetValue("\"D:\\Tools\\Stylorix.exe\"");
    form->FormCreate();
    EXPECT_FALSE(view.checks[Ctl::CheckBWinStart]);
    Click(Ctl::CheckBWinStart, true);
    EXPECT_EQ(Value(), "\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"");
    EXPECT_TRUE(view.checks[Ctl::CheckBWinStart]);
}

TEST_F(WinStart, UncheckingLeavesAValueThatAnotherCopyPutThereMeanwhile) {
    SetValue("\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"");
    form->FormCreate();
    SetValue("\"D:\\Tools\\Stylorix.exe\"");
    Click(Ctl::CheckBWinStart, false);
    EXPECT_EQ(Value(), "\"D:\\Tools\\Stylorix.exe\"");
    EXPECT_EQ(autoStart->removals, 0);
    EXPECT_FALSE(view.checks[Ctl::CheckBWinStart]);
}

TEST_F(WinStart, FailuresNameTheKeyAndTheReasonAndTheBoxShowsTheTruth) {
    struct Case {
        const char* what;
        bool startsHere, click;
        const char* verb;
    } cases[] = {
        {"write", false, true, "geschrieben"},
        {"remove", true, false, "entfernt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.boxes.clear();
        autoStart->value = {};
        if (c.startsHere) SetValue("\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"");
        autoStart->writeFails = autoStart->removeFails = RunFailure{5, "Zugriff verweigert"};
        form->FormCreate();
        Click(Ctl::CheckBWinStart, c.click);
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(
            view.boxes[0].text,
            std::string("Der Wert \"Stylorix Control\" unter\r"
                        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r"
                        "konnte nicht ") +
                c.verb + " werden:\rZugriff verweigert (Code 5)");
        EXPECT_EQ(view.checks[Ctl::CheckBWinStart], c.startsHere);
    }
}

// Something else (an uninstall, another copy, the user in regedit) changed
// the value while the window was hidden: shown again, the box tells the truth.
TEST_F(WinStart, BoxFollowsTheValueWhenShownAgain) {
    SetValue("\"C:\\Users\\Jörg\\Stylorix\\Stylorix.exe\"");
    form->FormCreate();
    Click(Ctl::CheckBMinTray, true);
    ASSERT_TRUE(view.checks[Ctl::CheckBWinStart]);
    form->WMSysCommand(kScMinimize);
    ASSERT_FALSE(view.visible);
    autoStart->value = {};
    form->TrayIconMessage(kMouseLeftDoubleClick);
    EXPECT_FALSE(view.checks[Ctl::CheckBWinStart]);
}

}  // namespace
