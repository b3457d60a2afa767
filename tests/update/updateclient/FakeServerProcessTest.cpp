// ondrix-fake-update-server as a process, the way a user runs it: the client makes one request of
// each kind to it.
#include "support/FakeUpdateServer.h"
#include <updateclient/Connection.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace Ondrix::UpdateClient;

namespace {

// Starts the server with "--port 0" and reads the address it prints.
class ServerProcess {
public:
    // A failure here does not throw. It leaves the address empty, which the test checks before
    // using it.
    ServerProcess() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execl(ONDRIX_FAKE_UPDATE_SERVER, ONDRIX_FAKE_UPDATE_SERVER, "--port", "0",
                  static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and buffered output that
            // the child copied from the test program.
            _exit(127);
        }
        // With this end still open here, the read below would see no end of file if the server
        // died early.
        close(pipeEnds[1]);
        // Stays open until the destructor, since a server that prints to a pipe without a reader
        // gets SIGPIPE.
        m_output = pipeEnds[0];
        std::string line;
        char c = 0;
        pollfd ready{m_output, POLLIN, 0};
        // Waits up to ten seconds for each byte and stops at the line end, at end of file or on an
        // error.
        while (line.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0 &&
               read(m_output, &c, 1) == 1)
            line += c;
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) == 0)
            m_url = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    }
    ~ServerProcess() {
        stop();
        if (m_output >= 0)
            close(m_output);
    }

    const std::string& url() const { return m_url; }

    // SIGTERM, then the exit status (or -1).
    int stop() {
        // Makes a second call harmless, such as the destructor's after the test's own. It also
        // matters for kill, where -1 means every process that may be signalled.
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        // Death by the signal itself gives -1, so a 0 shows that the server ended by its own exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_url;
};

} // namespace

TEST(FakeServerProcessTest, AnswersEachKindOfRequest) {
    ServerProcess process;
    ASSERT_EQ(process.url().rfind("http://127.0.0.1:", 0), 0u) << process.url();
    Connection connection(process.url());
    EXPECT_EQ(connection.getDeviceImageVersionList("OndrixTracker", "2.1", "OndrixTrackerFw", "S"),
              (std::vector<std::string>{"7.4.2", "7.5.0"}));
    const std::string id =
        connection.beginDeviceImageBuild("OndrixTracker", "2.1", "OndrixTrackerFw", "7.4.2", "S");
    BuildStatusReply status;
    for (int poll = 0;
         poll < 10 && status.status.result != Ondrix::UpdateClient::DeviceImageBuildResult::Succeeded; ++poll)
        status = connection.getDeviceImageBuildStatus(id);
    EXPECT_EQ(status.status.result, Ondrix::UpdateClient::DeviceImageBuildResult::Succeeded);
    // The program's images are the library's: the same version gives the same bytes.
    EXPECT_EQ(connection.getDeviceImage(id), Ondrix::TestSupport::FakeUpdateServer().imageFor("7.4.2"));
    EXPECT_EQ(process.stop(), 0);
}
