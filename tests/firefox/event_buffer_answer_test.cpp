// GetEventData makes its answer while the add-in's threads can still add events to the site's
// event buffer, and the oldest record leaves the buffer only with an answer made: when memory
// runs out on the way it stays first.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "failing_allocations.h"
#include "site_fixture.h"

namespace velmor_test {
namespace {

// An add-in's thread that, when told, adds one event and says so. Telling and waiting take no
// memory, so that it can be told from inside an allocation.
class AddingThread {
public:
    AddingThread(IInnerListener& inner, const std::u16string& data)
        : m_thread([this, &inner, data] {
              if (!waitForTurn()) return;
              inner.ExternalEvent(u"w", u"m", data.c_str());
              std::lock_guard<std::mutex> lock(m_lock);
              m_state = eAdded;
              m_changed.notify_all();
          }) {}
    ~AddingThread() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_state == eWaiting) m_state = eQuit;
            m_changed.notify_all();
        }
        m_thread.join();
    }
    // Tells it to add its event; whether it did within the deadline.
    bool add() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_state = eTold;
        m_changed.notify_all();
        return m_changed.wait_for(lock, kDeadline, [this] { return m_state == eAdded; });
    }

private:
    enum State { eWaiting, eTold, eAdded, eQuit };
    bool waitForTurn() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_state != eWaiting; });
        return m_state == eTold;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state = eWaiting;
    std::thread m_thread;
};

std::u16string event_text(unsigned number) {
    // Longer than a string keeps in place, so that a copy of it takes memory.
    return utf16("event " + std::to_string(number) + " of the buffer, long enough to be copied");
}

typedef SiteFixture EventBufferAnswer;

// Each allocation GetEventData makes fails in turn, and while it is being made an add-in's
// thread adds an event: the thread never waits for the answer, the failed call hands out
// nothing, and the buffer then hands out every event once, oldest first.
TEST_F(EventBufferAnswer, TheAnswerIsMadeWithTheBufferFreeAndTheRecordLeavesOnlyWithIt) {
    ASSERT_TRUE(m_inner->SetEventBufferDepth(1000));
    std::vector<std::u16string> added = {event_text(0)};
    offMainThread([&] { m_inner->ExternalEvent(u"w", u"m", added[0].c_str()); });
    const std::thread::id mainThread = std::this_thread::get_id();
    for (unsigned nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const std::u16string text = event_text(nth);
        nsCOMPtr<ICEventData> event;
        nsresult rv = NS_OK;
        bool failed = false, onMainThread = false, addedMeanwhile = false;
        {
            AddingThread adding(*m_inner, text);
            FailingAllocations failing(nth, [&] {
                onMainThread = std::this_thread::get_id() == mainThread;
                addedMeanwhile = adding.add();
            });
            rv = m_site->GetEventData(getter_AddRefs(event));
            failed = failing.failed();
        }
        if (!failed) {
            // Where the component is a module with a heap of its own (Windows), the test
            // program's failing allocations never reach it.
            if (nth == 1) GTEST_SKIP() << "this build cannot make the component's allocations fail";
            // GetEventData made fewer allocations than this: it answered.
            ASSERT_EQ(NS_OK, rv);
            ASSERT_TRUE(event);
            nsString data;
            event->GetData(data);
            EXPECT_EQ(added[0], std::u16string(data.get(), data.Length()));
            break;
        }
        ASSERT_TRUE(onMainThread) << "another thread took the failing allocation";
        EXPECT_TRUE(addedMeanwhile)
            << "an add-in's thread waited on the event buffer while its answer was made";
        EXPECT_TRUE(NS_FAILED(rv));
        EXPECT_FALSE(event);
        added.push_back(text);
        ASSERT_LT(nth, 32u) << "GetEventData never answered";
    }
    for (size_t i = 1; i < added.size(); ++i) {
        nsCOMPtr<ICEventData> event;
        ASSERT_EQ(NS_OK, m_site->GetEventData(getter_AddRefs(event)));
        ASSERT_TRUE(event) << "event " << i;
        nsString data;
        event->GetData(data);
        EXPECT_EQ(added[i], std::u16string(data.get(), data.Length())) << "event " << i;
    }
    nsCOMPtr<ICEventData> none;
    EXPECT_EQ(NS_OK, m_site->GetEventData(getter_AddRefs(none)));
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace velmor_test
