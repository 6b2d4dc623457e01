// The shared folder: after every read and once a minute the archive's new
// lines go to it, on a thread of their own. A folder out of reach holds up
// nothing: the lines wait in the local archive, the page and the tip say how
// many, and a balloon comes once it has been out of reach for an hour.

#include <chrono>
#include <mutex>

#include "Haupt.h"
#include "MainThread.h"
#include "Pen.h"

// The tie between the window and its forward's thread, owned by both: the
// window may let go of a thread that a share holds up.
struct ForwardLink {
    // Held by the thread from its look at `left` to the end of its hand-over,
    // so the window's letting go falls before or after a hand-over, never in it.
    std::mutex handOver;
    bool left = false;  // the window let go: the thread touches it no more
};

namespace ui {

namespace {

// How long the window's end waits for a running forward: one to a share that
// answers is done by then, and its append is not cut off; one that a share
// holds up is left to the process's end, its lines waiting for the next.
constexpr std::chrono::milliseconds kForwardGrace{1000};

std::string FolderState(const ForwardState& state) {
    if (state.waiting == 0 && state.error.empty()) return kAllForwarded;
    // The number first: the tip holds 63 characters.
    const std::string waiting = state.waiting == 1 ? "1 Barcode wartet"
                                : state.waiting > 1
                                    ? std::to_string(state.waiting) + " Barcodes warten"
                                    : "";
    std::string text = state.held
                           ? (waiting.empty() ? "" : waiting + ", ") + "Weitergabe angehalten"
                       : !waiting.empty() ? waiting + " auf den Ordner"
                                          : "Ordner nicht erreichbar";
    if (!state.error.empty()) text += " (" + state.error + ")";
    return text;
}

}  // namespace

TFHaupt::~TFHaupt() {
    EndForward();
    EndSearch();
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
    forwardLink_ = std::make_shared<ForwardLink>();
    forwardThread_ = std::thread([this, link = forwardLink_, archive = pen_.ArchiveFolder(),
                                  folder = Einstell.ArchivOrdner]() mutable {
        for (bool again = true; again;) {
            const ForwardState state = ForwardArchive(archive, folder);
            // Once the window has let go of this thread it may be gone:
            // nothing of it is touched, the lines wait for the next forward.
            const std::lock_guard held(link->handOver);
            if (link->left) return;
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
    // A share that does not answer must not hold up the window's end (a
    // log-off waits for it, and a new start meanwhile finds a window that
    // does not answer).
    const auto until = std::chrono::steady_clock::now() + kForwardGrace;
    platform::WaitWhileDraining(
        [&] { return !forwarding_ || std::chrono::steady_clock::now() >= until; });
    if (forwarding_) {
        // A hand-over under way is run first, so the thread never waits for
        // one that nobody runs.
        ForwardLink& link = *forwardLink_;
        platform::WaitWhileDraining([&] { return link.handOver.try_lock(); });
        link.left = true;
        link.handOver.unlock();
    }
    // Handed over its end: it only returns. Else it is left running; the
    // process's end takes it.
    if (forwarding_) {
        forwardThread_.detach();
    } else {
        forwardThread_.join();
    }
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
            view_.ShowBalloon((state.held ? "Die Weitergabe an den Archiv-Ordner steht seit "
                                            "einer Stunde still.\n"
                                          : "Der Archiv-Ordner ist seit einer Stunde nicht "
                                            "erreichbar.\n") +
                                  text,
                              true);
        }
    }
    if (text == folderState_) return;
    folderState_ = text;
    view_.SetText(Ctl::LArchivState, text);
    SetTip(tipText_);
}

}  // namespace ui
