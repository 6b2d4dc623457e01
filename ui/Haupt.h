#pragma once

// The main window's behaviour: every handler of the window, working on the
// settings and pen records and talking to the screen only through HauptView.
// Portable, so it is tested natively with a fake view.
//
// Split by concern: Haupt.cpp (creation, settings binding, close),
// HauptTray.cpp (notification icon and the application messages),
// HauptDownload.cpp (download and clear), HauptList.cpp (barcode list and
// parameter view), HauptExport.cpp (export, clipboard, look-up).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveIndex.h"
#include "ArchiveSearch.h"
#include "AutoStart.h"
#include "HauptView.h"
#include "Keyboard.h"
#include "ParamSheet.h"
#include "PenExport.h"
#include "unitportdetect.h"

class TDMPen;
struct ForwardState;
struct ForwardLink;
struct SearchLink;

namespace ui {

// The window's texts and numbers that other programs and the view rely on.
inline constexpr const char* kAppTitle = "Stylorix Control";
inline constexpr const char* kCaptionPrefix = "Stylorix Control - Version ";
inline constexpr std::uint32_t kTrayCallbackMessage = 0x0400 + 1;  // WM_USER + 1
inline constexpr std::uint32_t kWmAppIdentify = 0x8000 + 101;      // WM_APP + 101
inline constexpr std::uint32_t kWmAppActivate = 0x8000 + 102;
inline constexpr std::uint32_t kWmAppHandOver = 0x8000 + 103;
inline constexpr std::intptr_t kIdentifyAnswer = 26057201;  // 0x018D99F1
inline constexpr std::uint32_t kScMinimize = 0xF020;
inline constexpr std::uint32_t kMouseLeftDoubleClick = 0x0203;
inline constexpr std::uint32_t kMouseRightUp = 0x0205;
inline constexpr Rgb kOddRowColour{204, 255, 204};
// Rows of codes read before: a light orange, apart from the green and as
// readable under black text.
inline constexpr Rgb kReadBeforeColour{255, 222, 173};
// How often the watch looks for a pen in the station.
inline constexpr std::int32_t kWatchPaceMs = 3000;
// How often the archive's waiting lines are offered to the shared folder.
inline constexpr std::int32_t kForwardPaceMs = 60 * 1000;
// How long the shared folder may be out of reach before a balloon says so.
inline constexpr std::int64_t kFolderBalloonMs = 60 * 60 * 1000;
// The shared folder's state when nothing waits for it.
inline constexpr const char* kAllForwarded = "alles übertragen";
// The notification icon's states.
inline constexpr std::uint8_t kIconOff = 0, kIconGreen = 1, kIconYellow = 2, kIconRed = 3;

// What a control reports to the presenter.
// Leave: the keyboard focus left an edit field.
enum class Notify { Click, Change, Leave };

class TFHaupt {
  public:
    // Fills a table of kChooserPorts entries with the machine's ports.
    using PortDetector = std::function<void(std::span<portdetect::TDetectedPort>)>;

    // The detector defaults to the platform's port discovery, the log-on
    // start to the platform's Run value.
    TFHaupt(TDMPen& pen, HauptView& view, PortDetector detect = {},
            std::unique_ptr<platform::AutoStart> autoStart = {});
    TFHaupt(const TFHaupt&) = delete;
    TFHaupt& operator=(const TFHaupt&) = delete;
    // Ends the forward as EndForward does.
    ~TFHaupt();

    // Routes a control's notification to its handler.
    void Command(Ctl id, Notify what);
    // The one top-level handler: runs a handler and shows whatever it raises
    // in the application's error box. Nothing escapes.
    void Safely(const std::function<void()>& handler) noexcept;

    // --- creation, settings binding, close (Haupt.cpp)
    void FormCreate();
    // Once the window is up and has painted: what its start put off. The port
    // chooser is filled here, because the port discovery asks slow sources.
    void FormStarted();
    // True when the window may close.
    bool FormCloseQuery();
    void FormDestroy();
    void ComboBPortChange();
    void BComRefreshClick();
    void SpinETimeoutChange();
    void RadioBDown1Click();
    void ShowWait(std::uint8_t mode);
    void CheckBDownClipClick();
    void CheckBDownDelClick();
    void CheckBExpBNrClick();
    void CheckBExpBConlyClick();
    void CheckBMinTrayClick();
    void CheckBStartMinClick();
    void CheckBAutoDownClick();
    void CheckBArchivClick();
    // "mit Windows starten": writes or removes the Run value, then shows what
    // it says.
    void CheckBWinStartClick();
    // The box as the Run value says: checked only when it starts this copy.
    void ShowWinStart();
    // A serial device came or went: the chooser follows, Comport stays.
    void DeviceChange();
    // Windows ends (log-off, shut-down): whether the window agrees, and then
    // the close steps, which must be done before the handler returns; a
    // running exchange stops at its next look, the port is closed at once.
    bool QueryEndSession();
    void EndSession();

    // --- notification icon and application messages (HauptTray.cpp)
    void IconAendern(std::uint8_t state);
    void ShowMe();
    bool HandleParams(const std::string& text, int number);
    // WM_SYSCOMMAND: true when handled here, false for the default handling.
    bool WMSysCommand(std::uint32_t command);
    // The notification icon's callback with the mouse message from lParam.
    void TrayIconMessage(std::uint32_t mouseMessage);
    void PMACloseClick();
    std::intptr_t WMAppIdentify();
    void WMAppActivate();
    void WMAppHandOver(std::uintptr_t atom);
    // The shell's task bar was created anew: the icon is gone with it.
    void TaskbarCreated();

    // --- download and clear (HauptDownload.cpp)
    void BDownloadClick();
    void BClearClick();

    // --- barcode list and parameter view (HauptList.cpp)
    void ShowCodes();
    void ShowParam(std::uint8_t mode);
    void BUploadClick();
    // Background of list row `item` (from 0): nothing for the window colour.
    static std::optional<Rgb> ListView1CustomDrawItem(int item);
    // The same, with the rows of codes read before in their own colour.
    std::optional<Rgb> RowColour(int item) const;
    // "gleiche Codes zusammenfassen": the list drawn anew, nothing else.
    void CheckBZusammenClick();

    // --- export, clipboard, look-up (HauptExport.cpp)
    void BSaveClick();
    void BClipClick();
    // False when the clipboard could not be filled.
    bool CodeClip();
    void BLoadClick();
    void BSearchDefClick();
    // Opens the archive's folder with the shell.
    void BArchivClick();
    void ListView1DblClick();
    // Ctrl+C in the list: the selected rows' export lines to the clipboard.
    void ListView1CopySelection();

    // --- start-up and the watch (HauptWatch.cpp)
    // How the window first appears, after FormCreate: shown, or with
    // "minimiert starten" hidden in the notification area (with "in Tray
    // minimieren") or minimised on the task bar.
    void FormShow();
    // The watch's timer: looks for a pen in the station and reads one that
    // was put in, once a docking.
    void WatchTick();
    // Hidden in the notification area with "automatischer Barcode-Download".
    bool Watching() const { return watching_; }

    // --- the shared folder (HauptForward.cpp)
    // The folder's timer: the archive's waiting lines go, unless an exchange
    // runs (its end forwards them).
    void ForwardTick();
    // A forward runs on its own thread: a folder out of reach may take the
    // system a minute to give up on, and the window answers meanwhile. Its
    // result comes back through the main thread's hand-over.
    bool Forwarding() const { return forwarding_; }

    // --- the page "Weitergabe" and typing (HauptTyping.cpp)
    // Typing goes through this keyboard instead of the system's.
    void UseKeyboard(platform::Keyboard& keyboard) { keyboard_ = &keyboard; }
    void CheckBTastaturClick();
    // The template is taken when the field is left, and only when valid.
    void ETastVorlageExit();
    void SpinETastPauseChange();
    void SpinETastCodePauseChange();
    void CheckBTastTastenClick();
    // The folder is taken when its field is left (and at the close), never
    // while it is typed: the minute's forward would send the archive into a
    // half-typed path.
    void EArchivOrdnerExit();
    void BArchivOrdnerClick();
    // "Eintippen" and Ctrl+T in the list: the selected rows, or all, typed
    // into the other program's window that was active last.
    void BEintippenClick();

    // --- the page "Verlauf" (HauptHistory.cpp)
    // "Suchen", and Enter in the search field: a running search stops, and
    // the new one runs on a thread of its own, its results handed over to
    // the main thread a month at a time.
    void BVerlaufSuchenClick();
    // Ctrl+C in the result list: the selected rows as archive lines.
    void ListVerlaufCopySelection();
    // "Eintippen" and Ctrl+T in the result list: the selected codes.
    void BVerlaufEintippenClick();
    // A search's thread runs and has not handed over its end.
    bool Searching() const { return searching_; }

    // An exchange with the pen, or typing, is running (its waits keep the
    // window alive).
    bool Busy() const { return busy_; }

  private:
    // What a wake-up reply says of the pen in the station.
    struct WokenPen {
        std::string userData;
        std::string firmware;
        bool operator==(const WokenPen&) const = default;
    };
    // Sets a check box or radio button and runs its click handling, as a
    // user's click would.
    void SetCheckedAndClick(Ctl id, bool checked);
    void FillPortChooser();
    void Box(BoxKind kind, const std::string& text);
    // One exchange with the pen (HauptDownload.cpp): only one at a time, the
    // commands greyed and the receive progress shown meanwhile, the port
    // closed however it ends, and a close asked for meanwhile done after it.
    void RunExchange(void (TFHaupt::*exchange)());
    // The download's settings, taken when it starts.
    struct DownloadChoice {
        std::int32_t mode;
        bool toClipboard;
        bool deleteAsked;
    };
    void Download();
    // The download after the pen answered its wake-up.
    void ReadAwakePen(const DownloadChoice& choice);
    void Clear();
    // The pen did not answer a button's wake-up in its whole time-out: the
    // docking the watch remembers is over.
    void StationSilent();
    // The battery question; false when the user says no. The watch asks
    // nobody: it goes on and notes it.
    bool AskBattery();
    // What an exchange has to say at its end: a box from a button, noted for
    // the balloon in the watch.
    void Tell(BoxKind kind, const std::string& text);
    // HauptWatch.cpp
    void HideToTray();
    void ShowFromTray();
    void WatchStart();
    void WatchStop();
    void Look();
    // What the wake-up reply in the receive buffer says of the pen; nothing
    // when it does not check. PenData stays as the last read left it.
    static std::optional<WokenPen> Woken();
    // The tip: the title, text, and the shared folder's state.
    void SetTip(const std::string& text);
    // HauptForward.cpp: the archive's new lines to the shared folder, on a
    // thread of their own; one forward at a time, and one asked for while it
    // runs follows it at once.
    void Forward();
    // On the main thread: the forward's state on the page, in the tip and,
    // after an hour out of reach, in a balloon.
    void Forwarded(const ForwardState& state);
    // No more forwards. Waits a moment for a running one, handing over
    // meanwhile; one that a share holds up longer is let go of, to end with
    // the process (its lines go with the next forward).
    void EndForward();
    // Opens the station's port and lets its lines settle; false, with the
    // failure shown, when it does not open or the exchange ended meanwhile.
    bool OpenStation();
    // True when the exchange must end now: the window closes (silently), or
    // the port went away (said in the status and a box).
    bool Ended();
    // The end of an exchange: its status, the wait panel hidden, its box;
    // what Ended says instead when it ended otherwise.
    void Finish(const std::string& status, BoxKind kind = BoxKind::Plain,
                const std::string& text = {});
    // HauptExport.cpp: the file parts of the two targets.
    void SaveParams();
    // The chosen file's content into the list or the parameter page.
    void LoadCodes(const std::string& path);
    void LoadParams(const std::string& path);
    FileRequest CodeFiles() const;
    FileRequest ParamFiles() const;
    // HauptList.cpp: the parameter page as sheet_ holds it.
    void ShowSheet();
    // The rows the list shows: each read, or each distinct code with its
    // count; what export, clipboard and the list's copy work on.
    std::vector<CountedCode> ShownRows() const;
    // The rows carry a count: summarising, or codes loaded with their counts.
    bool CountedRows() const;
    // When each code in Codes was downloaded before, leaving out the download
    // stamped `except` (packed; the one that has just archived them).
    void LookUpArchive(std::uint32_t except);
    void Status(const std::string& text);  // the status bar's first panel
    // HauptTyping.cpp: the codes of the watch's read, typed into the window in
    // front once the read is over; what came of it is added to the balloon.
    void TypeAfterWatch();
    // Types typeCodes_ into typeTarget_, as an exchange: counts typed_.
    void TypeCodes();
    // Waits up to kHeldWaitMs for the user to let go of every modifier key;
    // false when one stays down.
    bool ModifiersLetGo();
    // What came of typing, for the box or the balloon.
    std::string TypedText() const;
    // A valid template still in its field (the window closes before it was
    // left) becomes the setting.
    void TakeTemplate();
    void EnableCommands(bool enabled);
    // HauptHistory.cpp: the dates of the last 30 days, unless the user
    // changed them; "Speichern" on the page; a running search stopped and
    // its thread ended.
    void VerlaufDates(bool onlyUntouched);
    void SaveHistory();
    void EndSearch();
    void Searched(const ArchiveSearchResult& result);
    std::vector<std::string> HistoryCodes();

    TDMPen& pen_;
    HauptView& view_;
    PortDetector detect_;
    std::unique_ptr<platform::AutoStart> autoStart_;
    std::vector<std::string> portEntries_;  // the chooser's entries, in its order
    bool busy_ = false;
    bool closePending_ = false;          // closing waits until the running exchange ends
    bool sessionEnded_ = false;          // Windows is ending: the close steps ran already
    bool penCleared_ = false;            // the running exchange's delete was confirmed
    std::string activity_;               // what the running exchange does, for its failure
    bool codesUntyped_ = false;          // the codes came from a file without symbologies
    ParamSheet sheet_;                   // what the parameter page shows
    std::vector<std::int64_t> weights_;  // beside Codes: the counts of a counted file; else empty
    // The archive's codes, read on as downloads append; made on first use.
    std::unique_ptr<ArchiveIndex> archiveIndex_;
    // Symbology byte and code: its latest earlier download (packed), 0 none.
    std::map<std::string, std::uint32_t> earlierRead_;
    std::vector<bool> readBefore_;  // by list row
    // The watch.
    bool watching_ = false;
    bool automatic_ = false;  // the running exchange is the watch's: no boxes
    // The pen in the station was read in this docking, by the watch or by
    // "Download"; kept while the window is shown and hidden again, until
    // looks find the station silent twice in a row.
    bool docked_ = false;
    // What the wake-up reply of the docking's read said of the pen: a later
    // look's reply that differs is another pen put in between two looks.
    // Pens alike in user bytes and firmware cannot be told apart this way.
    WokenPen dockedPen_;
    int silentLooks_ = 0;      // looks in a row that found the station silent
    bool reading_ = false;     // the watch's look found a new pen and read it
    bool failedRead_ = false;  // the watch's last read failed: red until a good one
    BoxKind toldKind_ = BoxKind::Plain;
    std::string told_;         // what the watch's read had to say
    std::string failureTip_;   // what failed in a read that brought codes, for the tip
    std::string batteryNote_;  // the pen status the watch went on despite
    std::string tip_;          // the notification icon's tip
    std::string lastRead_;     // the tip of the watch's last read: what failed, or its first line
    std::string tipText_;      // what the tip says after the title
    // The shared folder.
    std::string folderState_;  // what the page and the tip say of it; empty: no folder
    std::optional<std::int64_t> unreachableSince_;  // the first forward that failed, by the clock
    bool unreachableTold_ = false;                  // the balloon of this time out of reach came
    // Main thread only, like everything of the presenter; the forward's
    // thread touches none of it but through the hand-over.
    bool forwarding_ = false;     // a forward's thread runs and has not handed over its end
    bool forwardAgain_ = false;   // a read came while it ran: once more
    bool forwardClosed_ = false;  // the window is gone: no more forwards, nothing shown
    std::thread forwardThread_;
    std::shared_ptr<ForwardLink> forwardLink_;  // shared with the running forward's thread
    // Typing.
    std::unique_ptr<platform::Keyboard> systemKeyboard_ = platform::SystemKeyboard();
    platform::Keyboard* keyboard_ = systemKeyboard_.get();
    struct CodeToType {
        std::string code;   // as the list shows it
        std::string count;  // for %n
    };
    std::vector<CodeToType> typeCodes_;
    platform::WindowRef typeTarget_ = 0;
    std::size_t typed_ = 0;
    bool typeHeld_ = false;         // typing stopped for a key the user held
    std::size_t typedUnicode_ = 0;  // characters the layout had no key for
    std::string
        watchTyping_;  // the watch's read was archived: why its codes are not typed, or empty
    bool watchTypes_ = false;  // the watch's read brought codes to type
    // The page "Verlauf": the rows shown, newest first, and its search.
    std::vector<ArchiveHit> historyHits_;
    std::string historyDates_[2];                 // the dates the page set, to follow the days
    std::vector<std::string> historyUnreadable_;  // files named, with why
    bool searching_ = false;
    bool typeHistory_ = false;  // "Eintippen" types the result list's codes
    std::thread searchThread_;
    std::shared_ptr<SearchLink> searchLink_;  // shared with the running search's thread
};

// The port chooser's rules, free of the view.
// Index of the entry to select for the stored port: the first that equals it
// or contains it in parentheses; else 0; -1 for an empty list.
int PortIndex(const std::vector<std::string>& entries, const std::string& port);
// The port an entry names: from the first "COM" to just before the last ")",
// or a bare entry's whole text.
std::string PortOfEntry(const std::string& entry);
// The value a spin field's text stands for: the number typed, or the minimum.
int SpinValue(const std::string& text, int minimum);
// Top left corner of a panel centred on a window of the outer size given.
Point CentredWait(Size outer, Size panel);

}  // namespace ui
