// Start-up and the watch: while the window is hidden in the notification area
// with "automatischer Barcode-Download", the station is looked at every few
// seconds, and a pen put into it is read as by "Download", once a docking,
// without a box: the icon (yellow while reading, green while watching, red
// after a failure), its tip and a balloon tell the user.

#include <algorithm>

#include "Haupt.h"
#include "Pen.h"

namespace ui {

namespace {

// The lines settle after opening; shorter than the button's, for the port is
// opened at every look and a pen answers a look at once.
constexpr std::int32_t kSettleMs = 250;
constexpr std::size_t kTipChars = 63;  // what the notification record holds
// Looks in a row that found the station silent before a pen counts as out.
constexpr int kSilentLooksOut = 2;

// The first line of a box text, for the tip.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\r'));
}

}  // namespace

void TFHaupt::FormShow() {
    if (!Einstell.StartMin) return view_.ShowNormal();
    if (Einstell.TrayMin) return HideToTray();
    view_.MinimiseApp();
}

void TFHaupt::HideToTray() {
    view_.Hide();
    if (!Einstell.TrayAuto) return;
    IconAendern(failedRead_ ? kIconRed : kIconGreen);
    WatchStart();
}

void TFHaupt::ShowFromTray() {
    // A running read goes on to its end; then the port is closed as always.
    WatchStop();
    // The Run value may have changed while hidden (an uninstall, another copy).
    ShowWinStart();
    view_.ShowNormal();
    if (Einstell.TrayAuto) IconAendern(kIconOff);
}

void TFHaupt::WatchStart() {
    watching_ = true;
    // A pen already in the station is read at the first look, unless this
    // docking was read already (by the watch before the window was shown, or
    // by "Download").
    view_.StartTimer(kWatchPaceMs);
}

void TFHaupt::WatchStop() {
    if (!watching_) return;
    watching_ = false;
    view_.StopTimer();
}

void TFHaupt::SetTip(const std::string& text) {
    tipText_ = text;
    std::string tip = text.empty() ? kAppTitle : std::string(kAppTitle) + ": " + text;
    // Codes waiting for the shared folder come first, so that the tip's few
    // characters keep their number and reason.
    if (!folderState_.empty())
        tip = folderState_ == kAllForwarded ? tip + "\n" + folderState_
                                            : folderState_ + "\n" + (text.empty() ? tip : text);
    // Whole characters only.
    std::size_t end = 0, chars = 0;
    while (end < tip.size() && chars < kTipChars) {
        ++end;
        while (end < tip.size() && (static_cast<unsigned char>(tip[end]) & 0xC0) == 0x80) ++end;
        ++chars;
    }
    tip.resize(end);
    if (tip == tip_) return;
    tip_ = tip;
    view_.NotifyIcon(TrayOp::Modify, tip_);
}

void TFHaupt::WatchTick() {
    // A look never overlaps an exchange, nor a look that runs already.
    if (!watching_ || busy_) return;
    reading_ = false;
    watchTypes_ = false;
    told_.clear();
    failureTip_.clear();
    automatic_ = true;
    struct Manual {
        bool& automatic;
        ~Manual() { automatic = false; }
    } manual{automatic_};
    RunExchange(&TFHaupt::Look);
    if (!reading_) return;
    if (watchTypes_) TypeAfterWatch();
    failedRead_ = toldKind_ != BoxKind::Plain;
    lastRead_ = failureTip_.empty() ? FirstLine(told_) : failureTip_;
    SetTip(lastRead_);
    if (watching_) IconAendern(failedRead_ ? kIconRed : kIconGreen);
    std::string text = told_;
    for (char& c : text)
        if (c == '\r') c = '\n';
    view_.ShowBalloon(text, failedRead_);
    // The pen is done with and the port closed: a folder out of reach holds
    // up neither.
    Forward();
}

std::optional<TFHaupt::WokenPen> TFHaupt::Woken() {
    const TPenData kept = PenData;
    std::optional<WokenPen> woken;
    if (TDMPen::ExtractPenData()) woken = WokenPen{PenData.UserData, PenData.Firmware};
    PenData = kept;
    return woken;
}

void TFHaupt::Look() {
    activity_ = "Auslesen";
    // A missing station (its adapter pulled out) or one another program
    // holds: looked at again at the next tick. Such a look says nothing
    // about the pen, so the docking stays as it was: a pen that was read
    // and sits in a station plugged back in is not read again.
    if (!pen_.StartCom()) return SetTip("Lesestation " + Einstell.Comport + " nicht erreichbar");
    SetTip(lastRead_);
    pen_.Delay(kSettleMs);
    if (pen_.CommandsStopped() || pen_.PortLost()) return;
    if (!pen_.LookForPen()) {
        if (pen_.CommandsStopped() || pen_.PortLost()) return;
        // One silent look may be an answer that came too late; the pen counts
        // as taken out only after two in a row.
        silentLooks_ = std::min(silentLooks_ + 1, kSilentLooksOut);
        if (silentLooks_ == kSilentLooksOut) docked_ = false;
        return;
    }
    silentLooks_ = 0;
    // A pen that stays in the station is not read again: back to sleep. One
    // swapped for another between two looks is a new docking.
    if (docked_) {
        const std::optional<WokenPen> woken = Woken();
        if (!woken || *woken == dockedPen_) {
            pen_.SleepPen();
            return;
        }
        docked_ = false;
    }
    reading_ = true;
    IconAendern(kIconYellow);
    ReadAwakePen({Einstell.Download, Einstell.DownClip, Einstell.DownDel});
}

}  // namespace ui
