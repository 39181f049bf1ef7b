/*
 * Runs a test function in a forked child and talks to it in newline-ended lines over two
 * close-on-exec pipes, one for each direction. The child blocks in Channel::hear, reading one byte
 * at a time. The parent reads through read_before with a deadline and keeps partial lines in
 * m_received between calls to heard. finish closes the parent's writing end so the child's hear
 * returns false, drains output until it ends or the deadline passes, and kills a late child. The
 * destructor kills and reaps any child still running.
 */
#include "forked_child.h"

#include "read_before.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace velmor_test {

namespace {

void write_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that fails or takes nothing drops the rest of the line without a report.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void close_desc(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

void ForkedChild::Channel::say(const std::string& line) { write_line(m_sayDesc, line); }

bool ForkedChild::Channel::hear(std::string* line) {
    line->clear();
    for (;;) {
        char c = 0;
        // Reading one byte at a time takes nothing past the newline from the pipe, so the next
        // hear starts exactly at the next line.
        const ssize_t got = ::read(m_hearDesc, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (c == '\n') return true;
        line->push_back(c);
    }
}

ForkedChild::ForkedChild(const std::function<int(Channel&)>& body) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these ends out of any program started with exec; only processes forked
    // from here hold them.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        Channel channel(toChild[0], fromChild[1]);
        ::_exit(body(channel));  // nothing of the test process's own ending runs twice
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_tellDesc = toChild[1];
    m_hearDesc = fromChild[0];
    // When fork fails, both ends are closed and m_pid stays negative, so started() is false and
    // tell and heard do nothing.
    if (m_pid < 0) {
        close_desc(&m_tellDesc);
        close_desc(&m_hearDesc);
    }
}

ForkedChild::~ForkedChild() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close_desc(&m_tellDesc);
    close_desc(&m_hearDesc);
}

void ForkedChild::tell(const std::string& line) {
    if (m_tellDesc >= 0) write_line(m_tellDesc, line);
}

bool ForkedChild::heard(std::string* line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t end = m_received.find('\n');
        if (end != std::string::npos) {
            *line = m_received.substr(0, end);
            // The newline goes with the line, and bytes after it stay buffered for the next call.
            m_received.erase(0, end + 1);
            return true;
        }
        if (m_hearDesc < 0 ||
            read_before(m_hearDesc, &m_received, deadline) != ReadResult::eData) {
            return false;
        }
    }
}

std::string ForkedChild::finish(std::chrono::milliseconds timeout) {
    if (m_pid <= 0) return "not started";
    // Closing our telling end gives the child's hear an end of input, which lets a body that loops
    // on hear return.
    close_desc(&m_tellDesc);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string ignored;
    ReadResult result = ReadResult::eData;
    while (result == ReadResult::eData) {
        ignored.clear();
        result = read_before(m_hearDesc, &ignored, deadline);
    }
    // The output ends only when every holder of the child's writing end has closed it, so
    // processes the child started that still hold it are waited for too.
    const bool ended = result == ReadResult::eEnd;
    if (!ended) ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    close_desc(&m_hearDesc);
    return ended ? describe(status) : "killed: it did not end in time";
}

}  // namespace velmor_test
