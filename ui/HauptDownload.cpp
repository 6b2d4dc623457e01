// Download and clear: one exchange with the pen each.

#include "Errors.h"
#include "Haupt.h"
#include "Pen.h"
#include "ViewText.h"

namespace ui {

namespace {

constexpr std::int32_t kSettleMs = 500;  // the station's lines settle after opening

// The commands that talk to the pen or change the code list.
constexpr Ctl kCommands[] = {Ctl::BDownload, Ctl::BUpload, Ctl::BClear,     Ctl::BLoad,
                             Ctl::BSave,     Ctl::BClip,   Ctl::BEintippen, Ctl::BVerlaufEintippen};

// "1 Code blieb", "30 Codes blieben": the codes a read could not keep.
std::string CodesLeftText(const PenClearCheck& check) {
    const std::int32_t left = check.held - check.read;
    return left == 1 ? "1 Code blieb" : std::to_string(left) + " Codes blieben";
}

// The lines the download's closing box adds, each after a line break: where
// the codes are when the list cannot hold them all, that the pen was cleared
// (the watch says it), what stayed in the pen and why, and what failed beside
// the read.
std::string DownloadNotes(const PenClearCheck& check, bool deleteAsked, bool cleared,
                          bool deleteFailed, bool clipped) {
    std::string notes;
    auto line = [&notes](const std::string& text) { notes += "\r" + text; };
    if (check.read > check.listed)
        line("Die ersten " + std::to_string(check.listed) + " stehen in der Liste" +
             (check.archived ? ", alle " + std::to_string(check.read) + " im Archiv." : "."));
    if (cleared) line("Der Pen wurde gelöscht.");
    if (!check.archiveError.empty())
        line("Die Barcodes konnten nicht im Archiv gesichert werden (" + check.archiveError + ").");
    const std::string notCleared = deleteAsked ? "Der Pen wurde nicht gelöscht: " : "";
    if (check.reason == PenClearCheck::kCodesLeft) {
        line(notCleared + CodesLeftText(check) + " ungelesen im Pen.");
    } else if (deleteAsked && check.reason == PenClearCheck::kReadFailed) {
        line("Der Pen wurde nicht gelöscht.");
    } else if (deleteAsked && !check.archiveError.empty()) {
        line(notCleared + "die Barcodes sind nicht im Archiv.");
    }
    if (deleteFailed) line("Der Pen hat das Löschen nicht bestätigt.");
    if (!clipped) line("Die Barcodes konnten nicht in die Zwischenablage kopiert werden.");
    return notes;
}

// What went wrong in a read that brought codes, for the watch's tip: empty
// when nothing did.
std::string FailureTip(const PenClearCheck& check, bool deleteFailed) {
    if (!check.archiveError.empty()) return "Barcodes nicht im Archiv gesichert";
    if (check.reason == PenClearCheck::kCodesLeft) return CodesLeftText(check) + " im Pen";
    if (deleteFailed) return "Pen hat das Löschen nicht bestätigt";
    return {};
}

}  // namespace

void TFHaupt::EnableCommands(bool enabled) {
    for (Ctl id : kCommands) view_.SetEnabled(id, enabled);
}

void TFHaupt::RunExchange(void (TFHaupt::*exchange)()) {
    // The pen's waits handle window messages, so a second click or a close
    // can arrive in the middle of an exchange.
    if (busy_) return;
    busy_ = true;
    penCleared_ = false;
    pen_.ResumeCommands();
    EnableCommands(false);
    pen_.OnReceiveProgress = [this](std::int32_t received) {
        view_.SetStatusText(1, ReceivedText(received));
    };
    // The one clean-up of every exchange, however it ended: the port is
    // never left open.
    auto end = [this] {
        ShowWait(0);
        pen_.CloseCom();
        pen_.OnReceiveProgress = nullptr;
        view_.SetStatusText(1, "");
        EnableCommands(true);
        busy_ = false;
        pen_.ResumeCommands();
        if (closePending_) {
            closePending_ = false;
            view_.RequestClose();
        }
    };
    try {
        (this->*exchange)();
    } catch (...) {
        end();
        throw;
    }
    end();
}

void TFHaupt::Status(const std::string& text) {
    view_.SetStatusText(0, text);
}

bool TFHaupt::Ended() {
    // The window is closing: no further command, no box.
    if (pen_.CommandsStopped()) return true;
    if (!pen_.PortLost()) return false;
    // The station went away, not the pen: once it is back, the pen in it is
    // read as a new docking.
    docked_ = false;
    Status("Lesestation nicht erreichbar");
    ShowWait(0);
    Tell(BoxKind::Error, "Die Verbindung zur Lesestation (" + Einstell.Comport +
                             ") ist abgebrochen: " + activity_ + " fehlgeschlagen." +
                             (penCleared_ ? "" : "\rDer Pen wurde nicht gelöscht."));
    return true;
}

void TFHaupt::Finish(const std::string& status, BoxKind kind, const std::string& text) {
    if (Ended()) return;
    Status(status);
    ShowWait(0);
    if (!text.empty()) Tell(kind, text);
}

void TFHaupt::Tell(BoxKind kind, const std::string& text) {
    if (!automatic_) return Box(kind, text);
    toldKind_ = kind;
    told_ = text;
}

bool TFHaupt::OpenStation() {
    if (!pen_.StartCom()) {
        Status("COM-Port Fehler!");
        Box(BoxKind::Error, "Kann COM-Port nicht öffnen.");
        return false;
    }
    pen_.Delay(kSettleMs);
    return !Ended();
}

void TFHaupt::BDownloadClick() {
    // A click that came during an exchange is refused, and forwards nothing
    // in the middle of it either.
    const bool idle = !busy_;
    RunExchange(&TFHaupt::Download);
    // The pen is done with and the port closed: a folder out of reach holds
    // up neither.
    if (idle) Forward();
}

void TFHaupt::BClearClick() {
    RunExchange(&TFHaupt::Clear);
}

void TFHaupt::Download() {
    // The settings as they were when the button was pressed, whatever the
    // user changes while the pen is read.
    const DownloadChoice choice{Einstell.Download, Einstell.DownClip, Einstell.DownDel};
    activity_ = "Auslesen";
    view_.ClearRows();
    view_.SetStatusText(2, "");  // the emptied list's count of codes read before
    ShowParam(0);
    if (!OpenStation()) return;
    Status("Warte auf Scanner");
    ShowWait(1);
    if (!pen_.WakeUpPen()) {
        StationSilent();
        return Finish("Scanner nicht erkannt", BoxKind::Plain, "Kein Download erfolgt.");
    }
    ReadAwakePen(choice);
}

void TFHaupt::StationSilent() {
    // Silent for a whole time-out: whatever pen was docked has been taken
    // out. A stopped exchange or a lost port says nothing about the pen.
    if (pen_.CommandsStopped() || pen_.PortLost()) return;
    docked_ = false;
}

void TFHaupt::ReadAwakePen(const DownloadChoice& choice) {
    const auto [mode, toClipboard, deleteAsked] = choice;
    // This docking is read, by the button or the watch: the watch leaves the
    // pen alone until it has been taken out.
    docked_ = true;
    silentLooks_ = 0;
    batteryNote_.clear();
    // The button's download emptied the list at its start; the watch keeps
    // the last read's until this one has something to show instead.
    auto newList = [this] {
        if (!automatic_) return;
        view_.ClearRows();
        ShowParam(0);
    };
    TDMPen::ExtractPenData();
    dockedPen_ = {PenData.UserData, PenData.Firmware};
    if (PenData.ProtoVersion != 0x31) {
        newList();
        return Finish("Auslesen abgebrochen.", BoxKind::Warning,
                      "Falsche Protokollversion! (0x" + HexByte(PenData.ProtoVersion) +
                          ")\rAuslesen wird abgebrochen.");
    }
    if (PenData.Status != 0 && !AskBattery()) return Finish("Auslesen abgebrochen.");
    ShowWait(2);

    // Parameters only: no codes read, nothing to clear.
    PenClearCheck check;
    if (mode != 2) {
        Status("Code-Download aktiv");
        const std::int32_t listed = CodeCount;
        const bool read = pen_.ReadPenCodes();
        TDMPen::ExtractCodes();
        // On disk before anything may clear the pen.
        check = pen_.SecureCodes(read);
        // The watch found a pen with nothing in it: nothing to list, archive,
        // copy or clear, and the list keeps what it showed.
        const bool nothingNew =
            automatic_ && check.reason == PenClearCheck::kAllRead && check.held == 0;
        if (nothingNew) {
            CodeCount = listed;
        } else {
            codesUntyped_ = false;
            weights_.clear();
            // Before the list shows them: when each was read before this download.
            LookUpArchive(PackStamp(check.stamp));
            newList();
        }
        if (Ended()) {
            if (!nothingNew) ShowCodes();
            return;
        }
        if (nothingNew) {
            pen_.SleepPen();
            return Finish("Download komplett", BoxKind::Plain, "Der Pen ist leer." + batteryNote_);
        }
        // The watch does not wait out a pen that was taken out again: the
        // next look finds out, and sends a pen that stayed back to sleep.
        if (automatic_ && check.reason == PenClearCheck::kReadFailed)
            return Finish("Barcodes nicht gelesen", BoxKind::Warning,
                          "Die Barcodes konnten nicht gelesen werden." +
                              DownloadNotes(check, deleteAsked, false, false, true));
    } else {
        newList();
    }
    const bool clipped = !toClipboard || CodeClip();
    bool paramsRead = true;
    if (mode != 1) {
        Status("Parameter-Download aktiv");
        paramsRead = pen_.ReadPenParamMulti(1, 16) && TDMPen::ExtractPenParamMulti();
        paramsRead = pen_.ReadPenParamMulti(17, 30) && TDMPen::ExtractPenParamMulti() && paramsRead;
        if (Ended()) return ShowCodes();
        try {
            // Parameters that did not come are not converted: what the
            // records hold is an earlier pen's, or nothing.
            if (paramsRead) TDMPen::PenParamToRec();
        } catch (const platform::ConvertError& e) {
            // The codes were read all the same: the pen goes to sleep
            // uncleared, and the user sees the codes.
            Tell(BoxKind::AppError, e.what());
            pen_.SleepPen();
            Status("Auslesen abgebrochen.");
            return ShowCodes();
        }
    }

    // Clearing drops whatever was not read, so only a complete, archived read
    // may clear.
    bool deleteFailed = false;
    if (mode != 2 && deleteAsked && check.Safe()) {
        penCleared_ = pen_.DeletePenCodes();
        deleteFailed = !penCleared_;
    }
    pen_.SleepPen();
    if (Ended()) return ShowCodes();
    // The watch's balloon also says that the pen was cleared, and what it
    // went on despite.
    std::string notes = mode == 2 ? std::string()
                                  : DownloadNotes(check, deleteAsked, automatic_ && penCleared_,
                                                  deleteFailed, clipped);
    if (!paramsRead) notes += "\rDie Parameter konnten nicht gelesen werden.";
    notes += batteryNote_;
    ShowCodes();
    ShowParam(mode == 2 ? 2 : 1);
    if (mode == 2) {
        Finish("Download komplett", BoxKind::Plain,
               (automatic_ ? "Parameter gelesen." : "Parameter-Download erfolgt.") + notes);
    } else if (check.reason == PenClearCheck::kReadFailed) {
        Finish("Barcodes nicht gelesen", BoxKind::Warning,
               "Die Barcodes konnten nicht gelesen werden." + notes);
    } else {
        // Codes that could not be archived or stayed in the pen, and a delete
        // the pen did not confirm, are failures, told as such.
        failureTip_ = FailureTip(check, deleteFailed);
        // The watch types what it read once the read is over, and only codes
        // that are safe in the archive.
        if (automatic_ && Einstell.Tastatur && check.read > 0) {
            watchTypes_ = true;
            watchTyping_ = check.archiveError.empty()
                               ? ""
                               : "Die Barcodes wurden nicht eingetippt: sie sind nicht im Archiv.";
        }
        Finish("Download komplett", failureTip_.empty() ? BoxKind::Plain : BoxKind::Warning,
               (automatic_ ? std::to_string(check.read) + " Barcodes gelesen."
                           : "Download erfolgt, " + std::to_string(check.read) + " Codes im Pen.") +
                   notes);
    }
}

bool TFHaupt::AskBattery() {
    if (automatic_) {
        batteryNote_ = "\rPen-Status fehlerhaft, möglicherweise Batterie leer! (0x" +
                       HexByte(PenData.Status) + ")";
        return true;
    }
    const Answer answer = view_.ShowBox(BoxKind::Warning,
                                        "Pen-Status fehlerhaft, möglicherweise Batterie leer! (0x" +
                                            HexByte(PenData.Status) + ")\rTrotzdem auslesen?",
                                        Buttons::YesNo);
    // A close that came meanwhile ends the exchange too, without a word.
    return answer != Answer::No && !pen_.CommandsStopped();
}

void TFHaupt::Clear() {
    activity_ = "Löschen";
    view_.ClearRows();
    view_.SetStatusText(2, "");
    if (!OpenStation()) return;
    Status("Warte auf Scanner");
    ShowWait(1);
    if (!pen_.WakeUpPen()) {
        StationSilent();
        return Finish("Scanner nicht erkannt", BoxKind::Plain, "Kein Scanner gefunden.");
    }
    ShowWait(2);
    penCleared_ = pen_.DeletePenCodes();
    pen_.SleepPen();
    if (!penCleared_)
        return Finish("Pen nicht gelöscht", BoxKind::Warning,
                      "Der Pen hat das Löschen nicht bestätigt:\rdie Barcodes sind womöglich "
                      "noch im Pen.");
    Finish("Codes gelöscht", BoxKind::Plain, "Barcodes gelöscht.");
}

}  // namespace ui
