// Program instances, as processes, forwarding into one shared folder at once.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "ForwardTestSupport.h"

namespace {

namespace fs = std::filesystem;

class ForwardProcesses : public forwardtest::Folders {};

TEST_F(ForwardProcesses, EveryLineOnceUnmixed) {
    forwardtest::RunStations(root, [](const std::function<void(int)>& job, int n) {
        std::vector<pid_t> children;
        for (int i = 0; i < n; ++i) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                job(i);
                _exit(HasFailure() ? 1 : 0);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    });
}

// Runs job in a process of its own, as a console run is, and waits for it.
void InProcess(const std::function<void()>& job) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        job();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An offsets file that cannot take the offset (here: the process may write no
// file that long, as on a full disk or quota) sends nothing, in one run after
// the other, rather than the same lines at every run. Writable again: they go
// once.
TEST_F(ForwardProcesses, UnwritableOffsetsSendNothing) {
    Archive("2026-12.csv", "d1\r\n");
    const std::string offsets = (local / kForwardOffsetsFile).string();
    for (int run = 0; run < 3; ++run) {
        InProcess([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            // The month's line fits, and the offsets as they stand ("nothing
            // went"), but not the offsets after the line went.
            const rlimit small{30, 30};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            const ForwardState state = ForwardArchive(local.string(), shared.string());
            EXPECT_EQ(state.sent, 0);
            EXPECT_EQ(state.waiting, 1);
            EXPECT_NE(state.error.find(offsets), std::string::npos) << state.error;
        });
    }
    EXPECT_EQ(forwardtest::Slurp(shared / "2026-12.csv"), "");
    EXPECT_EQ(ForwardArchive(local.string(), shared.string()).sent, 1);
    EXPECT_EQ(forwardtest::Slurp(shared / "2026-12.csv"), "d1\r\n");
}

// One that cannot be read though it could be replaced (a link that leads to
// itself) sends nothing either.
TEST_F(ForwardProcesses, OffsetsLinkedToThemselvesSendNothing) {
    Archive("2026-12.csv", "d1\r\n");
    fs::create_symlink(kForwardOffsetsFile, local / kForwardOffsetsFile);
    const ForwardState state = ForwardArchive(local.string(), shared.string());
    EXPECT_EQ(state.sent, 0);
    EXPECT_NE(state.error.find((local / kForwardOffsetsFile).string() + ": "), std::string::npos)
        << state.error;
    EXPECT_FALSE(fs::exists(shared / "2026-12.csv"));
}

}  // namespace
