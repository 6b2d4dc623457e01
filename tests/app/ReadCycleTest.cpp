// The console run's exit code against a simulated station: what a script
// sees must say whether the pen was read whole and cleared.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConsoleMode.h"
#include "FSSystem.h"
#include "PenStation.h"

namespace {

struct CycleCase {
    const char* name;
    void (*setUp)(ui::StationPen& pen, const std::filesystem::path& archive);
    const char* options;
    int exitCode;
    const char* stderrHas;  // empty: nothing on standard error
    bool cleared;
};

void Healthy(ui::StationPen&, const std::filesystem::path&) {}
void NoPen(ui::StationPen& pen, const std::filesystem::path&) {
    pen.present = false;
}
void BadCheck(ui::StationPen& pen, const std::filesystem::path&) {
    pen.badCheck = true;
}
void CodesNeverCome(ui::StationPen& pen, const std::filesystem::path&) {
    pen.answersCodeRead = false;
}
void DeleteRefused(ui::StationPen& pen, const std::filesystem::path&) {
    pen.confirmsDelete = false;
}
// A file where the archive's folder should be: nothing can be archived.
void ArchiveBlocked(ui::StationPen&, const std::filesystem::path& archive) {
    std::ofstream(archive) << "x";
}

const CycleCase kCases[] = {
    {"read and cleared", Healthy, "/D", 0, "", true},
    {"listed", Healthy, "/S", 0, "", false},
    {"no pen answered", NoPen, "/D", 0, "no pen answered", false},
    {"code reply that does not check", BadCheck, "/D", kExitPenFailed,
     "could not be read completely; the pen was not cleared", false},
    {"code reply that does not check, listing", BadCheck, "/S", kExitPenFailed,
     "could not be read completely", false},
    {"code reply that never comes", CodesNeverCome, "/D", kExitPenFailed,
     "could not be read completely", false},
    {"delete not confirmed", DeleteRefused, "/D", kExitPenFailed, "did not confirm the delete",
     false},
    // The framework's failure says more than the pen's: it stays 3.
    {"archive not writable", ArchiveBlocked, "/D", kExitFrameworkError, "were not archived", false},
};

class ReadCycleExit : public ui::StationFixture, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(ReadCycleExit, TellsTheScriptWhatHappened) {
    const CycleCase& c = GetParam();
    station.codes = SomeCodes(3);
    std::filesystem::remove_all(archive);
    c.setUp(station, archive);
    ConsoleOptions options;
    options.Screen = std::string(c.options) == "/S";
    options.Delete = std::string(c.options) == "/D";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Takes the standard handles as they now stand: the captured ones.
    FSSystemStartup();
    const int exitCode = RunReadCycle(*pen, options);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(exitCode, c.exitCode);
    if (*c.stderrHas == '\0')
        EXPECT_EQ(err, "");
    else
        EXPECT_THAT(err, ::testing::HasSubstr(c.stderrHas));
    EXPECT_EQ(station.codes.empty(), c.cleared);
    EXPECT_FALSE(pen->SerialPortNG1->Active()) << "the port stays open";
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadCycleExit, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
