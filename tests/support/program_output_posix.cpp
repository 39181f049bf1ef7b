#include "program_output.h"

#include "read_before.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace velmor_test {

namespace {

// As long as a program of the tests may take to end, as on Windows.
const std::chrono::seconds kDeadline(30);

#ifndef VELMOR_PROGRAM_RUNNER
#define VELMOR_PROGRAM_RUNNER ""
#endif
// The program that starts this build's programs, or "" where they start by themselves.
const char* const kRunner = VELMOR_PROGRAM_RUNNER;

// Reads `fd` until the writer closes it; false when the deadline passes first.
bool read_until_closed(int fd, std::string& output) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
        const ReadResult result = read_before(fd, &output, deadline);
        if (result != ReadResult::eData) return result == ReadResult::eEnd;
    }
}

}  // namespace

// Both output streams go to one pipe, read until the program has closed it; one that does not
// close it within the deadline is killed.
std::string program_output(const std::string& program, const std::string& argument) {
    int ends[2];
    if (::pipe(ends) != 0) return "cannot make a pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return "cannot run " + program;
    }
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        if (std::strlen(kRunner) == 0) {
            ::execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl(kRunner, kRunner, program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string output;
    const bool closed = read_until_closed(ends[0], output);
    ::close(ends[0]);
    if (!closed) {
        ::kill(child, SIGKILL);
        output += "\n(the program did not end within 30 s)";
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && closed) {
        output += "\n(the program ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return output;
}

}  // namespace velmor_test
