// "Tastatureingabe": the template and what it types for a code, the page
// "Weitergabe", "Eintippen" from the list and the watch typing what it read,
// with a keyboard that records what reached the other program.

#include <climits>
#include <fstream>

#include "Layout.h"
#include "PenStation.h"
#include "TypePlan.h"
#include "Utf.h"

using namespace ui;
using platform::TypeStep;

namespace {

// Steps written as text: keys as {TAB} and {ENTER}, text as it is.
std::string Shown(const std::vector<TypeStep>& steps) {
    // Each Text step is wrapped in brackets, so the number of bracket pairs shows how many text
    // steps the plan holds; "%s%s" with "x" giving "[xx]" means both pieces ended up in one step.
    std::string shown;
    for (const TypeStep& s : steps) {
        if (s.kind == TypeStep::Tab) shown += "{TAB}";
        if (s.kind == TypeStep::Enter) shown += "{ENTER}";
        // Text goes through Utf16ToUtf8 so the expected strings can be written as UTF-8 literals,
        // including the symbols that stand in for control characters.
        if (s.kind == TypeStep::Text) shown += "[" + platform::Utf16ToUtf8(s.text) + "]";
    }
    return shown;
}

// Each case runs a template and a code through TypingPlan and compares the keys and text it would
// send, after first checking that TemplateError accepts the template.
TEST(TypePlan, WhatIsTypedForACode) {
    // vorlage is the template, code is what the pen read, and typed is the expected plan as
    // rendered by Shown.
    const struct {
        const char* vorlage;
        const char* code;
        const char* typed;
    } cases[] = {
        {"%s{ENTER}", "4006381333931", "[4006381333931]{ENTER}"},
        {"%s{TAB}", "A1", "[A1]{TAB}"},
        {"Nr. %s: 100%%{TAB}{ENTER}", "7", "[Nr. 7: 100%]{TAB}{ENTER}"},
        {"%s", "Grüße €", "[Grüße €]"},
        {"%s%s", "x", "[xx]"},
        {"%n x %s{TAB}", "x", "[1 x x]{TAB}"},
        {"%s{ENTER}", "", "{ENTER}"},
        {"a}b%s", "x", "[a}bx]"},
        // Control characters of the code, and of the template, press no key.
        {"%s{ENTER}", "A\rB\nC\tD", "[A␍B␊C␉D]{ENTER}"},
        {"%s", "\x1b\x7f\x01", "[␛␡␁]"},
        {"\t%s", "x", "[␉x]"},
        // What the list shows for a NUL stays as it is.
        {"%s", "A␀B", "[A␀B]"},
        // Beyond the basic plane: one pair, kept together.
        {"%s", "\xF0\x9F\x98\x80", "[\xF0\x9F\x98\x80]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vorlage) + " / " + c.code);
        // An empty error string is how TemplateError reports that the template is accepted.
        EXPECT_EQ(TemplateError(c.vorlage), "");
        // TypingPlan takes no count here, so %n falls back to 1, as the case "%n x %s{TAB}" giving
        // "[1 x x]" shows.
        EXPECT_EQ(Shown(TypingPlan(c.vorlage, c.code)), c.typed);
    }
    // A third argument supplies the count for %n: "A" and "12" give "[A;12]{ENTER}".
    EXPECT_EQ(Shown(TypingPlan("%s;%n{ENTER}", "A", "12")), "[A;12]{ENTER}");
    // The surrogate pair counts as one stroke: emoji 1 + "a" 1 + "b" 1 + TAB 1 = 4.
    EXPECT_EQ(platform::StrokeCount(TypingPlan("%s{TAB}",
                                               "\xF0\x9F\x98\x80"
                                               "ab")),
              4u);
}

// For each refused template, the error must quote the offending piece, and TypingPlan must return
// no steps, so nothing gets typed.
TEST(TypePlan, TemplatesRefused) {
    const struct {
        const char* vorlage;
        const char* refused;
    } cases[] = {
        {"%s{F5}", "{F5}"}, {"%s{enter}", "{enter}"},  {"%d", "%d"},
        {"%s%", "%"},       {"%s{ENTER", "{ENTER"},    {"{}%s", "{}"},
        {"%S{TAB}", "%S"},  {"%s{TAB}{ESC}", "{ESC}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vorlage);
        const std::string error = TemplateError(c.vorlage);
        // The message is German and quotes the piece, so {F5} must appear as enthält "{F5}".
        EXPECT_NE(error.find(std::string("enthält \"") + c.refused + "\""), std::string::npos)
            << error;
        // An empty plan is how a refused template keeps every code from being typed.
        EXPECT_TRUE(TypingPlan(c.vorlage, "x").empty());
    }
    // Without the code every read would type the same, and count as typed.
    for (const char* vorlage : {"", "{ENTER}", "%n{TAB}", "%%s"}) {
        // "%%s" is a literal percent followed by s, so like the other three templates it has no %s
        // placeholder.
        SCOPED_TRACE(vorlage);
        const std::string error = TemplateError(vorlage);
        // These templates parse but lack the code, so the error asks for %s für den Barcode.
        EXPECT_NE(error.find("%s für den Barcode"), std::string::npos) << error;
        EXPECT_TRUE(TypingPlan(vorlage, "x").empty());
    }
}

// Records what reached the other program; the foreground may change after a
// number of strokes.
struct FakeKeyboard : platform::Keyboard {
    platform::WindowRef foreground = 0;  // another program's window in front
    platform::WindowRef last = 0;        // the one active before this program's
    // Return value of Activate; false simulates a target that cannot be brought to the front.
    bool activates = true;
    // Every window Activate was asked for, in call order, so tests can check that exactly one
    // activation happened.
    std::vector<platform::WindowRef> activated;
    // When it reaches 0, the next stroke fails and Type returns what was sent so far, as a real
    // keyboard would once focus moved.
    std::size_t strokesLeft = SIZE_MAX;  // then the foreground changes
    // Runs after each counted stroke; tests use it to change the foreground, the held key or the
    // view in the middle of typing.
    std::function<void()> afterStroke;
    std::string typed;  // keys as {TAB} and {ENTER}
    // Window given to the last Type call.
    platform::WindowRef typedInto = 0;
    // Each pause that Type waited, in milliseconds.
    std::vector<std::int32_t> waits;
    // Options of the last Type call, checked for layoutKeys.
    platform::TypeOptions options;
    // Answer of Elevated for any window.
    bool elevated = false;
    // A modifier is down until then on the clock.
    std::function<std::int64_t()> now = [] { return std::int64_t{0}; };
    // ModifierHeld reports true while the clock is below this; with the clock and this both at 0,
    // nothing is held.
    std::int64_t heldUntil = 0;
    // Strokes that went out while a modifier counted as down; every test expects 0.
    std::size_t strokesWhileHeld = 0;
    // Clock reading at each stroke; the tests take differences of neighbours to get the gaps.
    std::vector<std::int64_t> strokeTimes;
    std::vector<std::size_t> batches;  // the strokes asked for in each call

    platform::WindowRef ForeignForeground() override { return foreground; }
    // Tied to the test clock through now, so advancing the clock past heldUntil releases the key.
    bool ModifierHeld() override { return now() < heldUntil; }
    bool Elevated(platform::WindowRef) override { return elevated; }
    platform::WindowRef LastForeign() override { return last; }
    // Records the request and ignores the wait callback.
    bool Activate(platform::WindowRef w, const std::function<void(std::int32_t)>&) override {
        activated.push_back(w);
        return activates;
    }
    // Simulates sending one batch: every key and every UTF-16 unit of text is a stroke, and it
    // stops early once strokesLeft runs out.
    platform::Typed Type(platform::WindowRef w, std::span<const TypeStep> steps,
                         const platform::TypeOptions& o,
                         const std::function<void(std::int32_t)>& wait) override {
        typedInto = w;
        options = o;
        // StrokeCount of the steps, which may differ from the strokes actually sent if typing
        // stops early.
        batches.push_back(platform::StrokeCount(steps));
        // Without a pause the keys go in one SendInput: a key pressed
        // meanwhile comes after all of them.
        const bool heldAtStart = ModifierHeld();
        platform::Typed sent;
        auto stroke = [&](const std::string& what) {
            // Returning false makes both loops below return immediately with the strokes counted
            // so far.
            if (strokesLeft == 0) return false;
            // The pause goes only between strokes of one call, never before the first, so a call
            // of 4 strokes with a 5 ms pause waits 3 times.
            if (sent.strokes > 0 && o.pauseMs > 0) {
                waits.push_back(o.pauseMs);
                wait(o.pauseMs);
            }
            // Decremented only for strokes that go out, so strokesLeft = 5 lets exactly five
            // through.
            --strokesLeft;
            typed += what;
            // Read after the wait, so the recorded time includes the pause.
            strokeTimes.push_back(now());
            // With a pause each stroke checks the key live; without one, the state at the start of
            // the call applies to all of them.
            if (o.pauseMs > 0 ? ModifierHeld() : heldAtStart) ++strokesWhileHeld;
            ++sent.strokes;
            // Called after the stroke is counted, so a hook sees typed including this stroke.
            if (afterStroke) afterStroke();
            return true;
        };
        for (const TypeStep& s : steps) {
            if (s.kind != TypeStep::Text) {
                if (!stroke(s.kind == TypeStep::Tab ? "{TAB}" : "{ENTER}")) return sent;
                continue;
            }
            // With layout keys, characters beyond ASCII go as Unicode.
            for (const char16_t c : s.text) {
                if (!stroke(platform::Utf16ToUtf8(std::u16string(1, c)))) return sent;
                // Only layout-key mode counts units above 0x7F as Unicode: "Grüße" gives 2, for ü
                // and ß.
                if (o.layoutKeys && c > 0x7F) ++sent.unicode;
            }
        }
        return sent;
    }
};

// The fixture hooks a FakeKeyboard into the form so that nothing reaches a real program.
class Typing : public StationFixture {
  protected:
    Typing() { Use(); }
    // Must run again after each keyboard = FakeKeyboard{}, because that assignment resets now to a
    // clock stuck at 0.
    void Use() {
        form->UseKeyboard(keyboard);
        keyboard.now = [this] { return clock->NowMs(); };
    }
    // Each row takes a code as its first column and fixed values for the rest.
    void Rows(std::initializer_list<const char*> codes) {
        view.rows.clear();
        for (const char* c : codes) view.rows.push_back({c, "0x41", "", "OK", "", "", ""});
    }
    FakeKeyboard keyboard;
};

// Settings are written to the ini file and read back by a new form, then each control is changed
// and the settings are checked against it.
TEST_F(Typing, PageBindsItsSettings) {
    Einstell.Tastatur = true;
    Einstell.TastaturVorlage = "%s{TAB}";
    Einstell.TastaturPause = 30;
    Einstell.ArchivOrdner = "\\\\server\\scans";
    Einstell.TastaturCodePause = 1500;
    Einstell.TastaturTasten = true;
    pen->IniSchreib();
    // A new form loads the settings just written, so the controls show them.
    NewForm();
    EXPECT_EQ(view.texts[Ctl::SpinETastCodePause], "1500");
    EXPECT_TRUE(view.checks[Ctl::CheckBTastTasten]);
    // The view is changed first and the notification sent afterwards, the way a user's click
    // reaches the form.
    view.checks[Ctl::CheckBTastTasten] = false;
    form->Command(Ctl::CheckBTastTasten, Notify::Click);
    EXPECT_FALSE(Einstell.TastaturTasten);
    // The pause after a code holds 0 to 5000 ms.
    for (const auto& [typed, held] : {std::pair{"5001", "5000"}, {"-1", "0"}, {"250", "250"}}) {
        // Out-of-range input is clamped in both the field and the setting: 5001 becomes 5000, and
        // -1 becomes 0.
        view.texts[Ctl::SpinETastCodePause] = typed;
        form->Command(Ctl::SpinETastCodePause, Notify::Change);
        EXPECT_EQ(view.texts[Ctl::SpinETastCodePause], held);
        EXPECT_EQ(std::to_string(Einstell.TastaturCodePause), held);
    }
    EXPECT_TRUE(view.checks[Ctl::CheckBTastatur]);
    EXPECT_EQ(view.texts[Ctl::ETastVorlage], "%s{TAB}");
    EXPECT_EQ(view.texts[Ctl::SpinETastPause], "30");
    EXPECT_EQ(view.texts[Ctl::EArchivOrdner], "\\\\server\\scans");

    view.checks[Ctl::CheckBTastatur] = false;
    form->Command(Ctl::CheckBTastatur, Notify::Click);
    EXPECT_FALSE(Einstell.Tastatur);
    // The pause holds 0 to 200 ms.
    for (const auto& [typed, held] : {std::pair{"250", "200"}, {"-3", "0"}, {"5", "5"}}) {
        // The pause between strokes clamps the same way, to 0..200: 250 becomes 200, and -3
        // becomes 0.
        view.texts[Ctl::SpinETastPause] = typed;
        form->Command(Ctl::SpinETastPause, Notify::Change);
        EXPECT_EQ(view.texts[Ctl::SpinETastPause], held);
        EXPECT_EQ(std::to_string(Einstell.TastaturPause), held);
    }
    view.texts[Ctl::EArchivOrdner] = "D:\\Scans";
    // The folder field is applied when the field loses focus.
    form->Command(Ctl::EArchivOrdner, Notify::Leave);
    EXPECT_EQ(Einstell.ArchivOrdner, "D:\\Scans");
    // The answer that the folder dialog returns.
    view.folderAnswer = "\\\\nas\\lager";
    form->Command(Ctl::BArchivOrdner, Notify::Click);
    // The dialog is opened at the folder currently set.
    EXPECT_EQ(view.folderRequests, (std::vector<std::string>{"D:\\Scans"}));
    EXPECT_EQ(view.texts[Ctl::EArchivOrdner], "\\\\nas\\lager");
    // No answer simulates a cancelled dialog, which changes nothing.
    view.folderAnswer.reset();
    form->Command(Ctl::BArchivOrdner, Notify::Click);  // cancelled: stays
    EXPECT_EQ(Einstell.ArchivOrdner, "\\\\nas\\lager");
}

// The template is checked on Leave; valid ones are saved, refused ones show an error box and leave
// the setting alone.
TEST_F(Typing, TemplateIsCheckedWhenTheFieldIsLeft) {
    view.texts[Ctl::ETastVorlage] = "%s{TAB}";
    form->Command(Ctl::ETastVorlage, Notify::Leave);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(Einstell.TastaturVorlage, "%s{TAB}");

    view.texts[Ctl::ETastVorlage] = "%s{F5}";
    form->Command(Ctl::ETastVorlage, Notify::Leave);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].kind, BoxKind::Error);
    EXPECT_NE(view.boxes[0].text.find("{F5}"), std::string::npos);
    // Both templates parse but lack %s, so each one adds an error box.
    for (const char* refused : {"", "{ENTER}"}) {
        view.texts[Ctl::ETastVorlage] = refused;
        form->Command(Ctl::ETastVorlage, Notify::Leave);
        EXPECT_EQ(view.boxes.back().kind, BoxKind::Error);
    }
    // One box for {F5} and one for each of the two templates without %s.
    EXPECT_EQ(view.boxes.size(), 3u);
    // Refused: the setting keeps the last valid template, also at the close.
    EXPECT_EQ(Einstell.TastaturVorlage, "%s{TAB}");
    // Closing is still allowed and does not write the refused text into the setting.
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(Einstell.TastaturVorlage, "%s{TAB}");
}

TEST_F(Typing, EintippenTypesTheSelectedRowsOrAll) {
    // The tab in "2\t2" is typed as the symbol ␉, not as a Tab key.
    Rows({"111", "2\t2", "333"});
    // LastForeign returns 42, the window that was active before this program's.
    keyboard.last = 42;
    // Only rows 0 and 2 are selected, so "2\t2" is skipped.
    view.selected = {0, 2};
    form->Command(Ctl::BEintippen, Notify::Click);
    // The target is activated exactly once before typing.
    EXPECT_EQ(keyboard.activated, (std::vector<platform::WindowRef>{42}));
    EXPECT_EQ(keyboard.typedInto, 42u);
    EXPECT_EQ(keyboard.typed, "111{ENTER}333{ENTER}");
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(view.status[0], "2 Barcodes eingetippt.");

    keyboard.typed.clear();
    view.selected.clear();
    // With a pause above 0 each code goes in its own call of 4 strokes, which means 3 waits per
    // code and 9 for the three codes.
    Einstell.TastaturPause = 5;
    form->BEintippenClick();  // Ctrl+T in the list
    EXPECT_EQ(keyboard.typed, "111{ENTER}2␉2{ENTER}333{ENTER}");
    EXPECT_EQ(keyboard.waits.size(), 9u);  // between the characters of each code
}

TEST_F(Typing, EintippenWithoutATargetOrStopped) {
    Rows({"111", "222", "333"});
    // keyboard.last is still 0, so there is no target and an error box appears.
    form->BEintippenClick();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].kind, BoxKind::Error);
    EXPECT_NE(view.boxes[0].text.find("Kein anderes Programm"), std::string::npos);

    keyboard.last = 7;
    // A failed activation gives a second error box before any key is sent.
    keyboard.activates = false;
    form->BEintippenClick();
    EXPECT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(keyboard.typed, "");

    // The user switches to another window in the middle of the second code.
    keyboard.activates = true;
    // "111" and Enter take four strokes, so the fifth stroke is the "2" of the second code, and
    // typing stops there.
    keyboard.strokesLeft = 5;
    form->BEintippenClick();
    EXPECT_EQ(keyboard.typed, "111{ENTER}2");
    ASSERT_EQ(view.boxes.size(), 3u);
    EXPECT_EQ(view.boxes[2].kind, BoxKind::Warning);
    // The code that was partly typed counts as not typed.
    EXPECT_EQ(view.boxes[2].text,
              "1 Barcode eingetippt, 2 nicht: das Fenster im Vordergrund hat gewechselt.");
    // The button is usable again after a stop.
    EXPECT_TRUE(view.enabled[Ctl::BEintippen]);

    view.rows.clear();
    form->BEintippenClick();
    EXPECT_EQ(view.boxes.back().text, "Die Liste enthält keine Barcodes.");
}

// Each case types "11" and "2" with Enter, which is five strokes and four gaps; the gap before the
// second code adds the code pause to the stroke pause, 1000 + 20 = 1020.
TEST_F(Typing, PausesBetweenStrokesAndAfterEachCode) {
    struct Case {
        std::int32_t pause, codePause;
        std::vector<std::int64_t> gaps;  // between two strokes on the clock
    } cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {5, 0, {5, 5, 5, 5}},
        {0, 250, {0, 0, 250, 0}},
        {20, 1000, {20, 20, 1020, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pause) + "/" + std::to_string(c.codePause));
        // Fresh keyboard per case, so strokeTimes and typed do not accumulate.
        keyboard = FakeKeyboard{};
        Use();
        Rows({"11", "2"});
        Einstell.TastaturPause = c.pause;
        Einstell.TastaturCodePause = c.codePause;
        keyboard.last = 3;
        form->BEintippenClick();
        EXPECT_EQ(keyboard.typed, "11{ENTER}2{ENTER}");
        std::vector<std::int64_t> gaps;
        for (std::size_t i = 1; i < keyboard.strokeTimes.size(); ++i)
            gaps.push_back(keyboard.strokeTimes[i] - keyboard.strokeTimes[i - 1]);
        EXPECT_EQ(gaps, c.gaps);
    }
}

// Ctrl held while Enter is typed sends a mail: no key goes out while one is
// down, and a key that stays down stops the typing.
TEST_F(Typing, WaitsForHeldKeys) {
    // Each case sets how long a key stays down, either from the start or from after the first
    // code, and gives the expected text and box.
    struct Case {
        const char* what;
        // The values for "held for good" are far beyond any clock reading the test reaches, yet
        // stay in range when added to it.
        std::int64_t heldFor;             // from the start
        std::int64_t heldAfterFirst = 0;  // pressed after the first code
        std::string typed;
        std::string box;         // empty: none
        std::int32_t pause = 0;  // above 0 each code goes alone
    } cases[] = {
        {"none", 0, 0, "111{ENTER}222{ENTER}333{ENTER}", ""},
        {"let go after 3 s", 3000, 0, "111{ENTER}222{ENTER}333{ENTER}", ""},
        {"let go just in time", 9950, 0, "111{ENTER}222{ENTER}333{ENTER}", ""},
        {"pressed between codes, let go", 0, 700, "111{ENTER}222{ENTER}333{ENTER}", "", 5},
        {"pressed while one batch goes", 0, INT64_MAX / 4, "111{ENTER}222{ENTER}333{ENTER}", "", 0},
        {"held for good", INT64_MAX / 2, 0, "",
         "0 Barcodes eingetippt, 3 nicht eingetippt: eine Taste wird gehalten."},
        {"pressed after the first code for good", 0, INT64_MAX / 4, "111{ENTER}",
         "1 Barcode eingetippt, 2 nicht eingetippt: eine Taste wird gehalten.", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard = FakeKeyboard{};
        Use();
        FreshView();
        Rows({"111", "222", "333"});
        Einstell.TastaturPause = c.pause;
        keyboard.last = 3;
        const std::int64_t start = clock->NowMs();
        keyboard.heldUntil = start + c.heldFor;
        if (c.heldAfterFirst > 0)
            keyboard.afterStroke = [this, &c] {
                if (keyboard.typed != "111{ENTER}") return;
                keyboard.heldUntil = clock->NowMs() + c.heldAfterFirst;
            };
        // With pause 0, all three codes go in one call that starts with the key up, so a key
        // pressed during it does not stop it; with pause 5, the next code's call sees the key
        // down.
        form->BEintippenClick();
        EXPECT_EQ(keyboard.typed, c.typed);
        // No stroke may go out while a key counts as down.
        EXPECT_EQ(keyboard.strokesWhileHeld, 0u);
        if (!keyboard.strokeTimes.empty() && c.heldFor > 0) {
            // A key held at the start delays the first stroke until release, which 9950 ms still
            // reaches before the give-up.
            EXPECT_GE(keyboard.strokeTimes[0], start + c.heldFor);
        }
        if (c.box.empty()) {
            EXPECT_TRUE(view.boxes.empty());
        } else {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text, c.box);
            // Given up after ten seconds.
            EXPECT_GE(clock->NowMs() - start, 10000);
            EXPECT_LT(clock->NowMs() - start, 11000);
        }
    }
}

// Without pauses the codes go in batches of about 1,000 strokes; a stop, a
// held key or a change of window takes effect between two of them.
TEST_F(Typing, CodesGoInBatchesWithoutPauses) {
    struct Case {
        std::int32_t pause, codePause;
        bool heldAfterFirstBatch;
        std::vector<std::size_t> batches;  // strokes in each
        std::size_t typed;
    } cases[] = {
        {0, 0, false, {1008, 392}, 100},
        {0, 0, true, {1008}, 72},
        {1, 0, false, std::vector<std::size_t>(100, 14), 100},
        {0, 1, false, std::vector<std::size_t>(100, 14), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pause) + "/" + std::to_string(c.codePause) + "/" +
                     std::to_string(c.heldAfterFirstBatch));
        keyboard = FakeKeyboard{};
        Use();
        FreshView();
        view.rows.clear();
        // Codes 4006381331000 to 4006381331099, all 13 digits, so each types as 20 characters with
        // "{ENTER}".
        for (int i = 0; i < 100; ++i)
            view.rows.push_back({std::to_string(4006381331000 + i), "0x41", "", "OK", "", "", ""});
        Einstell.TastaturPause = c.pause;
        Einstell.TastaturCodePause = c.codePause;
        keyboard.last = 3;
        if (c.heldAfterFirstBatch)
            keyboard.afterStroke = [this] {
                if (keyboard.strokeTimes.size() == 1008) keyboard.heldUntil = INT64_MAX / 4;
            };
        form->BEintippenClick();
        EXPECT_EQ(keyboard.batches, c.batches);
        EXPECT_EQ(keyboard.strokesWhileHeld, 0u);
        // 20 characters per typed code: 13 digits plus the 7 of "{ENTER}".
        EXPECT_EQ(keyboard.typed.size(), c.typed * 20);
        if (c.typed == 100) {
            EXPECT_TRUE(view.boxes.empty());
        } else {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text,
                      "72 Barcodes eingetippt, 28 nicht eingetippt: eine Taste wird gehalten.");
        }
    }
}

TEST_F(Typing, TargetRunAsAdministratorIsRefused) {
    Rows({"111", "222"});
    keyboard.last = 3;
    // An elevated target is refused before Activate, so nothing is activated or typed.
    keyboard.elevated = true;
    form->BEintippenClick();
    EXPECT_EQ(keyboard.typed, "");
    EXPECT_TRUE(keyboard.activated.empty());
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(view.boxes[0].text,
              "Das Zielprogramm läuft als Administrator: Stylorix Control kann dort nicht "
              "eintippen.");
}

TEST_F(Typing, LayoutKeysAndTheCount) {
    // A count in the list's column "Anzahl" once it is there, else 1.
    view.rows = {{"111", "0x41", "", "OK", "", "4"}, {"Grüße", "0x41", "", "OK", "", ""}};
    keyboard.last = 3;
    Einstell.TastaturVorlage = "%s;%n{ENTER}";
    Einstell.TastaturTasten = true;
    form->BEintippenClick();
    // The expected count depends on whether the list has a sixth column, the place of the row's
    // "4".
    const std::string first = ListColumns().size() > 5 ? "4" : "1";
    EXPECT_EQ(keyboard.typed, "111;" + first + "{ENTER}Grüße;1{ENTER}");
    EXPECT_TRUE(keyboard.options.layoutKeys);
    EXPECT_TRUE(view.boxes.empty());
    // ü and ß of "Grüße" went as Unicode, as counted by the fake's unicode tally.
    EXPECT_EQ(view.status[0], "2 Barcodes eingetippt. 2 Zeichen als Unicode gesendet.");

    Einstell.TastaturTasten = false;
    form->BEintippenClick();
    // With the option off the status drops the Unicode part.
    EXPECT_FALSE(keyboard.options.layoutKeys);
    EXPECT_EQ(view.status[0], "2 Barcodes eingetippt.");
}

class WatchTyping : public Typing {
  protected:
    // Minimizing with TrayMin and TrayAuto set starts watching; one WatchTick then reads the pen
    // and types into the window in front.
    void Read(bool typing = true) {
        Einstell.Tastatur = typing;
        Einstell.TrayMin = true;
        Einstell.TrayAuto = true;
        form->WMSysCommand(kScMinimize);
        ASSERT_TRUE(form->Watching());
        form->WatchTick();
    }
};

TEST_F(WatchTyping, TypesWhatItReadIntoTheWindowInFront) {
    station.codes = {{'A', "4006381333931"}, {'B', "A\rB\tC"}};
    // In watch mode the target is the foreign foreground, not LastForeign.
    keyboard.foreground = 9;
    // Runs at the first stroke only, clearing itself, to prove both codes were archived before any
    // key went out.
    keyboard.afterStroke = [this] {
        // Archived before the first key.
        const std::string archived = ArchiveContent();
        EXPECT_EQ(std::count(archived.begin(), archived.end(), '\n'), 2);
        keyboard.afterStroke = nullptr;
    };
    Read();
    EXPECT_EQ(keyboard.typedInto, 9u);
    // The \r and \t of the second code are typed as ␍ and ␉, so no Enter or Tab is pressed.
    EXPECT_EQ(keyboard.typed, "4006381333931{ENTER}A␍B␉C{ENTER}");
    EXPECT_EQ(view.rows.at(1).at(0), "A␍B␉C");  // the list shows them the same way
    ASSERT_EQ(view.balloons.size(), 1u);
    EXPECT_EQ(view.balloons[0].text, "2 Barcodes gelesen.\n2 Barcodes eingetippt.");
    EXPECT_FALSE(view.balloons[0].failure);
}

// Each case sets up one reason for not typing, then checks what was typed and how the balloon
// ends.
TEST_F(WatchTyping, NotTyped) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string balloon;  // how it ends
        std::string typed = "";
        bool typing = true;
    } cases[] = {
        {"no other program in front", [] {},
         "3 Barcodes gelesen.\nDie Barcodes wurden nicht eingetippt: kein anderes Programm im "
         "Vordergrund."},
        {"typing off", [this] { keyboard.foreground = 9; }, "3 Barcodes gelesen.", "", false},
        {"foreground changed after the first code",
         [this] {
             keyboard.foreground = 9;
             // The first code's 13 digits and Enter make 14 strokes, and the 15th is its
             // successor's "4".
             keyboard.strokesLeft = 15;
         },
         "3 Barcodes gelesen.\n1 Barcode eingetippt, 2 nicht: das Fenster im Vordergrund hat "
         "gewechselt.",
         "4006381331001{ENTER}4"},
        {"the window shown while typing, 5 ms between keys",
         [this] {
             Einstell.TastaturPause = 5;
             keyboard.foreground = 9;
             keyboard.afterStroke = [this] {
                 // Showing the window after the first Enter counts as a change of foreground; with
                 // 5 ms each code goes alone, so the next call stops.
                 if (keyboard.typed.ends_with("{ENTER}")) view.visible = true;
             };
         },
         "3 Barcodes gelesen.\n1 Barcode eingetippt, 2 nicht: das Fenster im Vordergrund hat "
         "gewechselt.",
         "4006381331001{ENTER}"},
        {"run as administrator",
         [this] {
             keyboard.foreground = 9;
             keyboard.elevated = true;
         },
         "3 Barcodes gelesen.\nDas Zielprogramm läuft als Administrator: Stylorix Control kann "
         "dort nicht eintippen."},
        {"a key held for good",
         [this] {
             keyboard.foreground = 9;
             keyboard.heldUntil = INT64_MAX / 2;
         },
         "3 Barcodes gelesen.\n0 Barcodes eingetippt, 3 nicht eingetippt: eine Taste wird "
         "gehalten."},
        {"not in the archive",
         [this] {
             keyboard.foreground = 9;
             // A file where the archive's folder should be.
             std::filesystem::create_directories(archive.parent_path());
             std::ofstream(archive) << "in the way";
         },
         "\nDie Barcodes wurden nicht eingetippt: sie sind nicht im Archiv."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        station = StationPen{};
        station.codes = SomeCodes(3);
        NewForm();
        FreshView();
        keyboard = FakeKeyboard{};
        Use();
        // Clears any archive left by an earlier case.
        std::filesystem::remove_all(archive);
        Einstell.TastaturPause = 0;
        c.set();
        Read(c.typing);
        EXPECT_EQ(keyboard.typed, c.typed);
        ASSERT_EQ(view.balloons.size(), 1u);
        // Only the end is compared, because the first line of the balloon differs between cases.
        EXPECT_TRUE(view.balloons[0].text.ends_with(c.balloon)) << view.balloons[0].text;
        std::filesystem::remove_all(archive);
    }
}

// Codes past the list are kept only by the archive: without it they stay in
// the pen and would be typed again at the next read.
TEST_F(WatchTyping, TypesOnlyKeptCodes) {
    // 201 codes are read; with the archive all are typed, without it only the 200 the list kept.
    for (const auto& [archiv, typed] : {std::pair{true, 201}, {false, 200}}) {
        SCOPED_TRACE(archiv);
        station = StationPen{};
        station.codes = SomeCodes(201);
        Einstell.Archiv = archiv;
        NewForm();
        FreshView();
        keyboard = FakeKeyboard{};
        Use();
        keyboard.foreground = 9;
        Einstell.Archiv = archiv;
        Read();
        std::size_t enters = 0;
        // Each Enter ends one code, so the count of Enters equals the codes typed.
        for (std::size_t at = keyboard.typed.find("{ENTER}"); at != std::string::npos;
             at = keyboard.typed.find("{ENTER}", at + 1))
            ++enters;
        EXPECT_EQ(enters, std::size_t(typed));
        ASSERT_EQ(view.balloons.size(), 1u);
        EXPECT_NE(
            view.balloons[0].text.find("\n" + std::to_string(typed) + " Barcodes eingetippt."),
            std::string::npos)
            << view.balloons[0].text;
        std::filesystem::remove_all(archive);
    }
}

// "Eintippen" on the page "Verlauf": the selected results' codes, the same
// way as the list's; none selected types nothing.
TEST_F(Typing, VerlaufTypesTheSelectedResults) {
    std::filesystem::create_directories(archive);
    // Two archive lines whose last field is the code; the second code contains a tab.
    std::ofstream(archive / "2026-12.csv", std::ios::binary)
        << "2026-12-01 08:00:00;P;1;65;old\r\n2026-12-02 08:00:00;P;1;65;ne\tw\r\n";
    form->FormCreate();
    form->Command(Ctl::BVerlaufSuchen, Notify::Click);
    // Searching runs in the background; messages are drained until it ends.
    platform::WaitWhileDraining([&] { return !form->Searching(); });
    Rows({"111"});
    keyboard.last = 42;
    // With no result selected, a prompt box appears and nothing is typed.
    form->Command(Ctl::BVerlaufEintippen, Notify::Click);
    EXPECT_EQ(view.boxes.back().text, "Bitte die Treffer wählen, die eingetippt werden sollen.");
    EXPECT_EQ(keyboard.typed, "");
    view.historySelected = {0, 1};
    form->Command(Ctl::BVerlaufEintippen, Notify::Click);
    // The results list the later line first, so row 0 is "ne\tw", typed as ne␉w.
    EXPECT_EQ(keyboard.typed, "ne␉w{ENTER}old{ENTER}");
    EXPECT_EQ(view.status[0], "2 Barcodes eingetippt.");
    keyboard.typed.clear();
    // The list's own button still types the list rows, not the history results.
    form->BEintippenClick();  // the list's own rows again
    EXPECT_EQ(keyboard.typed, "111{ENTER}");
}

}  // namespace
