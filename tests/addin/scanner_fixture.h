#pragma once
// A component connected to a fake host, with a simulated scanner on its Port.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "component_fixture.h"
#include "pty_scanner.h"

namespace velmor_test {

constexpr std::chrono::milliseconds kDeadline{5000};

class ScannerTest : public ComponentFixture {
protected:
    std::unique_ptr<PtyScanner> m_scanner;

    void attach(PtyScanner::Mode mode) {
        m_scanner = std::make_unique<PtyScanner>(mode);
        ASSERT_TRUE(m_component->setText(u"Port", m_scanner->path16()));
    }

    PtyScanner& scanner() { return *m_scanner; }

    // The line's exclusive mode is `expected`. Where the system running the test cannot tell
    // (qemu-user lacks the request), the check is said to be not made rather than passed.
    void expectExclusive(bool expected, const char* what) {
        const std::optional<bool> exclusive = m_scanner->exclusive();
        if (!exclusive) {
            std::printf("not checked here (the line's exclusive mode cannot be read): %s\n", what);
            return;
        }
        EXPECT_EQ(*exclusive, expected) << what;
    }

    std::vector<std::u16string> codes() const {
        std::vector<std::u16string> out;
        for (const RecordedEvent& e : m_host.events()) out.push_back(e.data);
        return out;
    }

    void expectCodes(const std::vector<std::u16string>& expected) {
        ASSERT_TRUE(m_host.waitForEvents(expected.size(), kDeadline))
            << "waited for " << expected.size() << " codes, got " << m_host.events().size();
        EXPECT_EQ(codes(), expected);
    }
};

}  // namespace velmor_test
