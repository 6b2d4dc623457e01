// The shared folder in the window: the archive's lines go after every read
// and at the minute's tick; a folder out of reach holds up neither the read
// nor the delete, and is told on the page and in the tip, and after an hour
// in a balloon.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "MainThread.h"
#include "PenArchive.h"
#include "PenStation.h"

using namespace ui;

namespace {

class Forwarding : public StationFixture {
  protected:
    Forwarding() {
        shared = archive.string() + "-shared";
        std::filesystem::remove_all(shared);
        std::filesystem::create_directories(shared);
        Einstell.ArchivOrdner = shared.string();
        station.codes = SomeCodes(3);
    }
    ~Forwarding() override { std::filesystem::remove_all(shared); }
    std::string Shared() const {
        std::ifstream in(shared / "2026-12.csv", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string State() { return view.texts[Ctl::LArchivState]; }
    // The forward runs on its own thread: until it has handed over its end.
    void Settle() {
        platform::WaitWhileDraining([&] { return !form->Forwarding(); });
    }
    std::filesystem::path shared;
};

TEST_F(Forwarding, DownloadSendsItsLinesAndTheTimerRuns) {
    EXPECT_EQ(view.forwardTimerMs, 0);  // a fresh view: FormCreate ran before it
    NewForm();
    EXPECT_EQ(view.forwardTimerMs, kForwardPaceMs);
    Einstell.ArchivOrdner = shared.string();  // the store had none
    form->BDownloadClick();
    Settle();
    const std::string lines = Shared();
    EXPECT_EQ(lines, ArchiveContent());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    EXPECT_EQ(State(), "alles übertragen");
    EXPECT_EQ(view.tip, "Stylorix Control\nalles übertragen");
}

// A read while a forward runs: its lines follow at once, not a minute later.
TEST_F(Forwarding, ReadDuringAForwardFollowsIt) {
    form->ForwardTick();
    ASSERT_TRUE(form->Forwarding());
    form->BDownloadClick();
    Settle();
    EXPECT_EQ(Shared(), ArchiveContent());
    EXPECT_EQ(State(), "alles übertragen");
}

// The folder is gone: the pen is read and cleared as ever, the box is the
// read's own, and the lines wait until a tick finds the folder back.
TEST_F(Forwarding, FolderOutOfReachHoldsUpNothing) {
    std::filesystem::remove_all(shared);
    Einstell.DownDel = true;
    form->BDownloadClick();
    Settle();
    EXPECT_EQ(clock->commands, (std::vector<std::string>{"wake", "codes", "params 1-16",
                                                         "params 17-30", "delete", "sleep"}));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].kind, BoxKind::Plain);
    EXPECT_EQ(view.boxes[0].text, "Download erfolgt, 3 Codes im Pen.");
    EXPECT_EQ(State().rfind("3 Barcodes warten auf den Ordner (", 0), 0u) << State();
    // The number and reason first: the tip holds 63 characters.
    EXPECT_EQ(view.tip.rfind("3 Barcodes warten auf den Ordner (", 0), 0u) << view.tip;
    EXPECT_FALSE(std::filesystem::exists(shared));
    EXPECT_TRUE(view.balloons.empty());

    std::filesystem::create_directories(shared);
    form->ForwardTick();
    Settle();
    EXPECT_EQ(Shared(), ArchiveContent());
    EXPECT_EQ(State(), "alles übertragen");
}

// An offsets file that cannot be read stops the forward, and the page says
// that it is the offsets file, not the folder, that holds it up.
TEST_F(Forwarding, UnusableOffsetsFileIsNamedAndSendsNothing) {
    form->BDownloadClick();
    Settle();
    ASSERT_EQ(State(), "alles übertragen");
    const auto offsets = archive / "Weitergabe.txt";
    std::filesystem::remove(offsets);
    std::filesystem::create_directory(offsets);
    std::filesystem::remove(shared / "2026-12.csv");
    form->ForwardTick();
    Settle();
    EXPECT_FALSE(std::filesystem::exists(shared / "2026-12.csv"));
    EXPECT_EQ(State().rfind("Weitergabe angehalten (" + offsets.string() + ": ", 0), 0u) << State();
    EXPECT_EQ(view.tip.rfind("Weitergabe angehalten (", 0), 0u) << view.tip;

    std::filesystem::remove(offsets);
    form->ForwardTick();
    Settle();
    EXPECT_EQ(Shared(), ArchiveContent());
    EXPECT_EQ(State(), "alles übertragen");
}

// A balloon once the folder has been out of reach for an hour, not at every
// read or tick; once it was back, the next hour counts anew.
TEST_F(Forwarding, BalloonAfterAnHourOutOfReach) {
    std::filesystem::remove_all(shared);
    form->BDownloadClick();
    Settle();
    for (int minute = 1; minute < 60; ++minute) {
        clock->Advance(kForwardPaceMs);
        form->ForwardTick();
        Settle();
    }
    form->BDownloadClick();
    Settle();
    EXPECT_TRUE(view.balloons.empty());
    EXPECT_EQ(State().rfind("6 Barcodes warten auf den Ordner (", 0), 0u) << State();
    clock->Advance(kFolderBalloonMs);
    form->ForwardTick();
    Settle();
    form->ForwardTick();
    Settle();
    ASSERT_EQ(view.balloons.size(), 1u);
    EXPECT_TRUE(view.balloons[0].failure);
    EXPECT_EQ(view.balloons[0].text.rfind("Der Archiv-Ordner ist seit einer Stunde nicht "
                                          "erreichbar.\n6 Barcodes warten auf den Ordner",
                                          0),
              0u)
        << view.balloons[0].text;

    std::filesystem::create_directories(shared);
    form->ForwardTick();
    Settle();
    EXPECT_EQ(State(), "alles übertragen");
    std::filesystem::remove_all(shared);
    form->BDownloadClick();
    Settle();
    clock->Advance(kFolderBalloonMs - 1);
    form->ForwardTick();
    Settle();
    EXPECT_EQ(view.balloons.size(), 1u);
}

// The watch: its read's balloon only, the tip with the folder's state, and
// the lines gone once the folder is back.
TEST_F(Forwarding, WatchWhoseFolderComesBack) {
    std::filesystem::remove_all(shared);
    Einstell.TrayMin = true;
    Einstell.TrayAuto = true;
    form->WMSysCommand(kScMinimize);
    form->WatchTick();
    Settle();
    ASSERT_EQ(view.balloons.size(), 1u);
    EXPECT_EQ(view.balloons[0].text, "3 Barcodes gelesen.");
    EXPECT_EQ(view.iconState, kIconGreen);
    // The number and reason first: the tip holds 63 characters.
    EXPECT_EQ(view.tip, (State() + "\n3 Barcodes gelesen.").substr(0, 63));

    std::filesystem::create_directories(shared);
    form->ForwardTick();
    Settle();
    EXPECT_EQ(view.tip, "Stylorix Control: 3 Barcodes gelesen.\nalles übertragen");
    EXPECT_EQ(Shared(), ArchiveContent());
}

// The folder is taken when its field is left, not at every keystroke: the
// minute's forward must not send the archive into a half-typed path, which
// may well exist (the share's root on the way to a folder in it).
TEST_F(Forwarding, FolderTakenWhenItsFieldIsLeft) {
    Einstell.ArchivOrdner.clear();
    form->BDownloadClick();
    Settle();
    const std::filesystem::path meant = shared / "Lager";
    std::filesystem::create_directories(meant);
    std::string typed;
    for (const char c : meant.string()) {
        typed += c;
        view.texts[Ctl::EArchivOrdner] = typed;
        form->Command(Ctl::EArchivOrdner, Notify::Change);
        if (typed == shared.string()) {
            form->ForwardTick();
            Settle();
        }
    }
    EXPECT_EQ(Einstell.ArchivOrdner, "");
    EXPECT_FALSE(std::filesystem::exists(shared / "2026-12.csv"));
    form->Command(Ctl::EArchivOrdner, Notify::Leave);
    EXPECT_EQ(Einstell.ArchivOrdner, meant.string());
    form->ForwardTick();
    Settle();
    EXPECT_FALSE(std::filesystem::exists(shared / "2026-12.csv"));
    std::ifstream in(meant / "2026-12.csv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ArchiveContent());

    // A folder out of reach now is taken all the same, and never made.
    const std::filesystem::path missing = shared / "fehlt";
    view.texts[Ctl::EArchivOrdner] = missing.string();
    form->Command(Ctl::EArchivOrdner, Notify::Leave);
    EXPECT_EQ(Einstell.ArchivOrdner, missing.string());
    form->BDownloadClick();
    Settle();
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(State().rfind("3 Barcodes warten auf den Ordner (", 0), 0u) << State();
}

// The window closes, or Windows ends, while the field still has the focus:
// what it shows is the folder, stored with the other settings.
TEST_F(Forwarding, CloseTakesTheFolderInItsField) {
    for (const bool sessionEnd : {false, true}) {
        SCOPED_TRACE(sessionEnd ? "session end" : "close");
        NewForm();
        const std::string folder = "\\\\nas\\lager" + std::to_string(sessionEnd);
        view.texts[Ctl::EArchivOrdner] = folder;
        form->Command(Ctl::EArchivOrdner, Notify::Change);
        if (sessionEnd) {
            form->EndSession();
        } else {
            EXPECT_TRUE(form->FormCloseQuery());
        }
        form->FormDestroy();
        EXPECT_EQ(Einstell.ArchivOrdner, folder);
        Einstell.ArchivOrdner.clear();
        pen->IniLes();
        EXPECT_EQ(Einstell.ArchivOrdner, folder);
    }
}

// A forward that the shared folder holds up (here: the archive's forward lock,
// held by another program) does not hold up the window's end; the thread is
// left and, once it gets on, touches nothing of the window that is gone. Its
// lines are not lost.
TEST_F(Forwarding, EndDoesNotWaitForAForwardHeldUp) {
    Einstell.ArchivOrdner.clear();
    form->BDownloadClick();
    Settle();
    Einstell.ArchivOrdner = shared.string();
    const std::string lock = (archive / kForwardLockFile).string();
    auto held = std::make_unique<FileLock>(lock);
    ASSERT_EQ(held->Error(), "");
    form->ForwardTick();
    ASSERT_TRUE(form->Forwarding());
    const auto texts = view.texts;
    form->FormDestroy();
    form.reset();
    EXPECT_EQ(view.texts, texts);  // nothing shown after the end

    // The program that held the lock lets go: the left thread's forward goes
    // through. Taking the lock again then waits for the forward's end.
    held.reset();
    for (int i = 0; i < 1000 && Shared() != ArchiveContent(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held = std::make_unique<FileLock>(lock);
    EXPECT_EQ(Shared(), ArchiveContent());
}

}  // namespace
