#pragma once
// A forked copy of the test process that runs a piece of the test as another process would
// (another claimant, another session): the two talk in lines over pipes, and every wait on
// the test's side has a deadline. Fork only while the test process runs no other thread.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace velmor_test {

class ForkedChild {
public:
    // The child's side: what it hears from the test, and what it says back.
    class Channel {
    public:
        Channel(int hearDesc, int sayDesc) : m_hearDesc(hearDesc), m_sayDesc(sayDesc) {}
        void say(const std::string& line);
        // Blocks until the test tells a line; false when the test has closed its side.
        bool hear(std::string* line);

    private:
        int m_hearDesc;
        int m_sayDesc;
    };

    // `body` runs in the child; what it returns is the child's exit status.
    explicit ForkedChild(const std::function<int(Channel&)>& body);
    ~ForkedChild();  // a child still running is killed and reaped
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool started() const { return m_pid > 0; }
    void tell(const std::string& line);
    // The next line the child said; false when none came within `timeout`.
    bool heard(std::string* line, std::chrono::milliseconds timeout);
    // Closes the test's side and waits for the child (and whatever it started that still
    // holds its side) to end: "exit N", "signal N", or why it was killed.
    std::string finish(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    int m_tellDesc = -1;
    int m_hearDesc = -1;
    std::string m_received;
};

}  // namespace velmor_test
