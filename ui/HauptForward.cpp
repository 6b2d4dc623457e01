// The shared folder: after every read and once a minute the archive's new
// lines go to it, on a thread of their own. A folder out of reach holds up
// nothing: the lines wait in the local archive, the page and the tip say how
// many, and a balloon comes once it has been out of reach for an hour.

#include "Haupt.h"
#include "MainThread.h"
#include "Pen.h"

namespace ui {

namespace {

std::string FolderState(const ForwardState& state) {
    if (state.waiting == 0 && state.error.empty()) return kAllForwarded;
    std::string text = state.waiting == 1 ? "1 Barcode wartet auf den Ordner"
                       : state.waiting > 1
                           ? std::to_string(state.waiting) + " Barcodes warten auf den Ordner"
                           : "Ordner nicht erreichbar";
    if (!state.error.empty()) text += " (" + state.error + ")";
    return text;
}

}  // namespace

TFHaupt::~TFHaupt() {
    EndForward();
}

void TFHaupt::ForwardTick() {
    // The running exchange forwards at its end.
    if (busy_) return;
    Forward();
}

void TFHaupt::Forward() {
    if (forwardClosed_) return;
    if (forwarding_) {
        forwardAgain_ = true;
        return;
    }
    // The last forward's thread has handed over its end and is ending.
    if (forwardThread_.joinable()) forwardThread_.join();
    if (Einstell.ArchivOrdner.empty()) return Forwarded(ForwardState{});
    forwarding_ = true;
    forwardThread_ = std::thread(
        [this, archive = pen_.ArchiveFolder(), folder = Einstell.ArchivOrdner]() mutable {
            for (bool again = true; again;) {
                const ForwardState state = ForwardArchive(archive, folder);
                // The presenter's fields are the main thread's: read and written
                // there, while this thread waits.
                platform::Synchronize([&] {
                    Forwarded(state);
                    again = forwardAgain_ && !forwardClosed_ && !Einstell.ArchivOrdner.empty();
                    forwardAgain_ = false;
                    archive = pen_.ArchiveFolder();
                    folder = Einstell.ArchivOrdner;
                    if (!again) forwarding_ = false;
                });
            }
        });
}

void TFHaupt::EndForward() {
    forwardClosed_ = true;
    if (!forwardThread_.joinable()) return;
    platform::WaitWhileDraining([this] { return !forwarding_; });
    forwardThread_.join();
}

void TFHaupt::Forwarded(const ForwardState& state) {
    if (forwardClosed_) return;
    std::string text;
    if (state.off || (state.waiting == 0 && state.error.empty())) {
        unreachableSince_.reset();
        unreachableTold_ = false;
        if (!state.off) text = FolderState(state);
    } else {
        text = FolderState(state);
        const std::int64_t now = pen_.NowMs();
        if (!unreachableSince_) unreachableSince_ = now;
        if (!unreachableTold_ && now - *unreachableSince_ >= kFolderBalloonMs) {
            unreachableTold_ = true;
            view_.ShowBalloon("Der Archiv-Ordner ist seit einer Stunde nicht erreichbar.\n" + text,
                              true);
        }
    }
    if (text == folderState_) return;
    folderState_ = text;
    view_.SetText(Ctl::LArchivState, text);
    SetTip(tipText_);
}

}  // namespace ui
