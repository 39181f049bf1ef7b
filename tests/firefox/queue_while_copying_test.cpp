// An add-in's thread that is slow to copy its text into a queued callback (a long text, a busy
// allocator) holds nobody else up: the main loop goes on turning and delivers what other threads
// queue meanwhile. The stand-in browser's string copy holds the chosen thread on a latch.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "site_fixture.h"

namespace velmor_test {
namespace {

// Parks the first thread that copies a text of exactly `units` units, in the middle of that
// copy, until the test opens the latch or the deadline passes.
class ParkedCopy final : public xpcom_runtime::StringCopyWatch {
public:
    explicit ParkedCopy(uint32_t units) : m_units(units) {}

    void copying(uint32_t units) override {
        if (units != m_units) return;
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_state != eNone) return;
        m_state = eParked;
        m_changed.notify_all();
        m_changed.wait_for(lock, kDeadline, [this] { return m_state == eOpened; });
        m_state = eGone;
    }
    bool waitUntilParked() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kDeadline, [this] { return m_state != eNone; });
    }
    bool parked() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_state == eParked;
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_state == eParked) m_state = eOpened;
        m_changed.notify_all();
    }

private:
    enum State { eNone, eParked, eOpened, eGone };
    const uint32_t m_units;
    std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state = eNone;
};

typedef SiteFixture QueueWhileCopying;

TEST_F(QueueWhileCopying, AThreadParkedInItsCopyHoldsUpNeitherTheMainLoopNorOtherThreads) {
    const std::u16string longText(20000, u'x');
    const char16_t* const text = longText.c_str();
    struct Case {
        const char* call;
        std::function<void(IInnerListener&)> queue;
    };
    const std::vector<Case> cases = {
        {"setStatusLine", [text](IInnerListener& inner) { inner.SetStatusLine(text); }},
        {"addError", [text](IInnerListener& inner) { inner.AddError(1, text, text, 2); }},
        {"externalEvent", [text](IInnerListener& inner) { inner.ExternalEvent(u"w", u"m", text); }},
    };
    const size_t kOtherThreads = 2, kEachQueues = 3;
    for (const Case& parkedCase : cases) {
        SCOPED_TRACE(parkedCase.call);
        m_page->clear();
        ParkedCopy watch(static_cast<uint32_t>(longText.size()));
        size_t whileParked = 0;
        m_page->m_onCall = [&](const std::string&) {
            if (watch.parked()) ++whileParked;
        };
        m_browser->watch_string_copies(&watch);
        std::thread parkedThread([&] { parkedCase.queue(*m_inner); });
        const bool parked = watch.waitUntilParked();
        std::vector<std::thread> others;
        for (size_t t = 0; parked && t < kOtherThreads; ++t) {
            others.emplace_back([this] {
                m_inner->ExternalEvent(u"w", u"m", u"other");
                m_inner->AddError(3, u"S", u"D", 4);
                m_inner->SetStatusLine(u"other");
            });
        }
        const bool delivered =
            parked && runUntil([&] { return whileParked == kOtherThreads * kEachQueues; },
                               "the other threads' callbacks while one thread copies its text");
        watch.open();
        parkedThread.join();
        for (std::thread& thread : others) thread.join();
        m_browser->watch_string_copies(nullptr);
        m_page->m_onCall = nullptr;
        ASSERT_TRUE(parked) << "no thread came to copy the long text";
        ASSERT_TRUE(delivered);
        // The parked callback follows, whole.
        ASSERT_TRUE(runUntil([&] { return m_page->count(parkedCase.call) == kOtherThreads + 1; },
                             "the parked thread's callback"));
        const PageCall last = m_page->calls(parkedCase.call).back();
        const std::u16string& lastText =
            std::string(parkedCase.call) == "externalEvent" ? last.c : last.a;
        EXPECT_EQ(longText, lastText);
    }
}

}  // namespace
}  // namespace velmor_test
