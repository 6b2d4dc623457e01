// Soak of the shared folder with random faults (not a test; run by
// forward-soak.sh): station processes archive downloads and forward them
// while the folder vanishes and comes back, a month's file cannot be written,
// forwarding stations are killed in the middle, a station's month file is
// deleted or moved away and restored, and its offsets file cannot be read or
// written (a folder in its place, or a link to itself). At the end every
// station forwards until nothing waits, and the shared folder's lines are
// counted. Prints lost, duplicated and torn lines and how many duplicates the
// faults allow (a restored month's file all its lines, a kill or an offsets
// file made unusable the lines its station had not confirmed then); exits 1 when a
// line was lost, a download's lines were torn apart or there were more
// duplicates than that.
//   forward_soak [SECONDS] [STATIONS] [SEED]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveForward.h"
#include "PenArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLinesPerDownload = 7;

std::string Line(const std::string& station, long download, int line) {
    return "2026-12-10 19:20:31;" + station + ";" + std::to_string(download) + ";65;" +
           std::to_string(line) + "\r\n";
}

// A station's program: downloads archived and forwarded, one after the other,
// at a random pace. Each start of it names its lines anew, so that every line
// archived is one of its own.
[[noreturn]] void Station(const fs::path& root, int station, int start, unsigned seed) {
    std::mt19937 random(seed);
    const fs::path archive = root / ("station" + std::to_string(station));
    const std::string name = "S" + std::to_string(station) + "." + std::to_string(start);
    for (long next = 0;; ++next) {
        std::string block;
        for (int l = 0; l < kLinesPerDownload; ++l) block += Line(name, next, l);
        if (!AppendDurably((archive / "2026-12.csv").string(), block).empty()) _exit(2);
        ForwardArchive(archive.string(), (root / "shared").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
    }
}

pid_t Start(const fs::path& root, int station, int start, unsigned seed) {
    const pid_t child = fork();
    if (child == 0) Station(root, station, start, seed);
    return child;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long LinesIn(const fs::path& p) {
    const std::string text = Slurp(p);
    return long(std::count(text.begin(), text.end(), '\n'));
}

// The lines of a station's month after the offset it keeps: at most what a
// forward running now sends.
long Unconfirmed(const fs::path& archive) {
    const std::string month = Slurp(archive / "2026-12.csv");
    const ForwardOffsets offsets = ParseOffsets(Slurp(archive / kForwardOffsetsFile));
    const auto it = offsets.find("2026-12.csv");
    const std::size_t from = it == offsets.end() || it->second.offset > month.size()
                                 ? 0
                                 : std::size_t(it->second.offset);
    return long(std::count(month.begin() + long(from), month.end(), '\n'));
}

// The offsets file made unusable for a while, then given back as it was,
// unless a station replaced it meanwhile (a link it can replace; a folder it
// cannot).
void SpoilOffsets(const fs::path& offsets, bool folder, std::chrono::milliseconds spell) {
    const fs::path away = offsets.string() + ".away";
    std::error_code ec;
    fs::rename(offsets, away, ec);
    if (ec) return;
    if (folder)
        fs::create_directories(offsets / "x", ec);
    else
        fs::create_symlink(offsets.filename(), offsets, ec);
    std::this_thread::sleep_for(spell);
    const bool still = folder ? fs::is_directory(offsets, ec) : fs::is_symlink(offsets, ec);
    if (!ec && still) {
        fs::remove_all(offsets, ec);
        fs::rename(away, offsets, ec);
    } else {
        fs::remove(away, ec);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int stations = argc > 2 ? std::atoi(argv[2]) : 4;
    const unsigned seed = argc > 3 ? unsigned(std::atoi(argv[3])) : unsigned(time(nullptr));
    std::mt19937 random(seed);
    const fs::path root = fs::temp_directory_path() / "stylorix-forward-soak";
    fs::remove_all(root);
    fs::create_directories(root / "shared");
    for (int s = 0; s < stations; ++s)
        fs::create_directories(root / ("station" + std::to_string(s)));

    std::vector<pid_t> children;
    int starts = 0;
    for (int s = 0; s < stations; ++s)
        children.push_back(Start(root, s, starts++, seed + unsigned(s)));

    std::map<std::string, int> faults;
    long allowed = 0;  // duplicates the faults may cause
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
        std::error_code ec;
        const std::size_t s = random() % children.size();
        const fs::path archive = root / ("station" + std::to_string(s));
        const fs::path month = archive / "2026-12.csv";
        const auto spell = std::chrono::milliseconds(random() % 200);
        switch (random() % 8) {
            case 0:  // the share goes away for a while, and comes back as it was
                fs::rename(root / "shared", root / "shared-away", ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
                fs::rename(root / "shared-away", root / "shared", ec);
                ++faults["folder gone and back"];
                break;
            case 1:  // the share's path leads nowhere writable for a while
                fs::rename(root / "shared", root / "shared-away", ec);
                if (ec) break;
                std::ofstream(root / "shared") << "a file where the folder was";
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
                fs::remove(root / "shared", ec);
                fs::rename(root / "shared-away", root / "shared", ec);
                ++faults["folder not writable"];
                break;
            case 2:  // a station killed wherever it is, and started again
                allowed += Unconfirmed(archive);
                kill(children[s], SIGKILL);
                waitpid(children[s], nullptr, 0);
                children[s] = Start(root, int(s), starts++, unsigned(random()));
                ++faults["station killed"];
                break;
            case 3:  // the month's file deleted: the next download starts a new one
                fs::remove(month, ec);
                ++faults["month deleted"];
                break;
            case 4:  // the month's file moved away and restored over the new one
                fs::rename(month, archive / "2026-12.away", ec);
                if (ec) break;
                std::this_thread::sleep_for(spell);
                fs::rename(archive / "2026-12.away", month, ec);
                allowed += LinesIn(month);
                ++faults["month restored"];
                break;
            case 5:  // the offsets file unreadable and unwritable for a while
                allowed += Unconfirmed(archive);
                SpoilOffsets(archive / kForwardOffsetsFile, true, spell);
                ++faults["offsets a folder"];
                break;
            case 6:  // unreadable only
                allowed += Unconfirmed(archive);
                SpoilOffsets(archive / kForwardOffsetsFile, false, spell);
                ++faults["offsets a link to itself"];
                break;
            default:
                break;  // reads only
        }
    }
    for (pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::error_code ec;
    if (fs::exists(root / "shared-away")) fs::rename(root / "shared-away", root / "shared", ec);

    // Every station forwards what waits.
    long expected = 0;
    for (int s = 0; s < stations; ++s) {
        const fs::path archive = root / ("station" + std::to_string(s));
        const ForwardState state = ForwardArchive(archive.string(), (root / "shared").string());
        if (!state.Done()) std::fprintf(stderr, "station %d: %s\n", s, state.error.c_str());
        const std::string local = Slurp(archive / "2026-12.csv");
        expected += long(std::count(local.begin(), local.end(), '\n'));
    }

    // What the shared folder holds against what the stations archived.
    std::map<std::string, int> seen;
    std::istringstream in(Slurp(root / "shared" / "2026-12.csv"));
    long lines = 0, torn = 0;
    int expectLine = 0;
    std::string download;
    for (std::string line; std::getline(in, line); ++lines) {
        line += "\n";
        ++seen[line];
        const std::string key = line.substr(0, line.rfind(";65;"));
        if (expectLine == 0) download = key;
        if (key != download ||
            line.substr(line.rfind(";") + 1) != std::to_string(expectLine) + "\r\n")
            ++torn;
        expectLine = (expectLine + 1) % kLinesPerDownload;
    }
    long lost = 0, duplicated = 0;
    for (int s = 0; s < stations; ++s) {
        std::istringstream local(Slurp(root / ("station" + std::to_string(s)) / "2026-12.csv"));
        for (std::string line; std::getline(local, line);) {
            const auto it = seen.find(line + "\n");
            if (it == seen.end())
                ++lost;
            else
                duplicated += it->second - 1;
        }
    }
    std::printf("seed %u, %d s, %d stations:", seed, seconds, stations);
    for (const auto& [fault, n] : faults) std::printf(" %s %d,", fault.c_str(), n);
    std::printf(
        "\n%ld lines archived, %ld in the shared folder: %ld lost, %ld duplicated (at most %ld "
        "allowed), %ld torn\n",
        expected, lines, lost, duplicated, allowed, torn);
    fs::remove_all(root);
    return lost == 0 && torn == 0 && duplicated <= allowed ? 0 : 1;
}
