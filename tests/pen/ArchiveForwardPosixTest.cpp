// Program instances, as processes, forwarding into one shared folder at once.

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "ForwardTestSupport.h"

namespace {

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

}  // namespace
