// The page-thread event queue under floods, as a compiled client: a producer that never
// pauses leaves the page its message loop and the process bounded memory, a burst arrives
// whole and in order, and a page thread that does not run its loop slows no other.
//
// What is measured is counted, not timed, where a busy machine would stretch a time: a page
// whose handler takes at least kHandlerUs per event is handed no more than a slice's worth
// of events in one message of its loop, however slowly the machine runs; and the work a
// stalled page's records cost another page is its processor time, against a baseline taken
// in the same run.

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <thread>

#include "com_ref.h"
#include "fixed_listener.h"
#include "page_delivery.h"
#include "quillon_ie.h"
#include "server_interfaces.h"

namespace {

using velmor_test::create;
using velmor_test::Ref;

// Keeps the calling thread working for `us` microseconds: a page's handler that is slow.
void work_for(LONGLONG us) {
    LARGE_INTEGER frequency, start, t;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG ticks = frequency.QuadPart * us / 1000000;
    do {
        QueryPerformanceCounter(&t);
    } while (t.QuadPart - start.QuadPart < ticks);
}

// What a page's handler spends on each event, by the clock, where a test counts the events of
// one message of the loop.
constexpr LONGLONG kHandlerUs = 20;
// The most events such a handler is given in one drain: a drain ends once its slice is over.
constexpr long kMostInASlice =
    static_cast<long>(std::chrono::microseconds(kDeliverySlice).count() / kHandlerUs) + 1;

// A page's listener that counts the events it is given and checks that their numbers (the
// data text) only grow: nothing reordered, nothing twice. Nothing is kept per event; a slow
// one spends `handlerUs` on each.
class CountingListener : public velmor_test::FixedListener {
public:
    CountingListener() = default;
    explicit CountingListener(LONGLONG handlerUs) : m_handlerUs(handlerUs) {}
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        ids[0] = 1;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (params->cArgs != 3 || params->rgvarg[0].vt != VT_BSTR) return S_OK;
        const unsigned long number = std::wcstoul(params->rgvarg[0].bstrVal, nullptr, 10);
        if (number <= m_last) ++m_outOfOrder;
        m_last = number;
        ++m_delivered;
        if (m_handlerUs > 0) work_for(m_handlerUs);
        return S_OK;
    }
    long m_delivered = 0;
    long m_outOfOrder = 0;
    unsigned long m_last = 0;

private:
    const LONGLONG m_handlerUs = 0;
};

// A page: a service on this thread (its timer drains the queue here) and a site whose
// add-in callbacks reach `listener`.
struct Page {
    explicit Page(CountingListener* listener) {
        if (FAILED(create(CLSID_AddInServiceEx, IID_IDispatch, service.putVoid()))) return;
        Ref<quillon::ISiteEx> site;
        if (FAILED(create(CLSID_AddInSite, quillon::IID_ISiteEx, site.putVoid()))) return;
        site->setListener(listener);
        site->QueryInterface(quillon::IID_IInnerListener, inner.putVoid());
    }
    Ref<IDispatch> service;
    Ref<quillon::IInnerListener> inner;
};

ULONGLONG now_ms() { return GetTickCount64(); }

// Sends numbered events (1, 2, ...) to a site as an add-in's reader thread does, on a thread
// of its own, until `count` were sent, it is stopped, or `limitMs` passed; and, when a flood
// is asked for (`floodMs`), once it has sent for that long and the site has refused one (a
// busy machine sends slowly, so the cap is met when it is met). An event the site refuses
// is counted and its number not used again.
class Producer {
public:
    Producer(quillon::IInnerListener* site, long count, ULONGLONG floodMs = 0,
             ULONGLONG limitMs = ULLONG_MAX)
        : m_thread([this, site, count, floodMs, limitMs] { run(site, count, floodMs, limitMs); }) {}
    ~Producer() { stop(); }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    void stop() {
        m_stop = true;
        finish();
    }
    // Waits until it has sent all it will.
    void finish() {
        if (m_thread.joinable()) m_thread.join();
    }
    std::atomic<long> m_accepted{0};
    std::atomic<long> m_refused{0};
    std::atomic<bool> m_done{false};  // it has sent all it will

private:
    void run(quillon::IInnerListener* site, long count, ULONGLONG floodMs, ULONGLONG limitMs) {
        const ULONGLONG start = now_ms();
        for (long number = 1; number <= count && !m_stop; ++number) {
            const ULONGLONG sent = now_ms() - start;
            if (sent >= limitMs || (floodMs > 0 && m_refused > 0 && sent >= floodMs)) break;
            ++(send(site, number) ? m_accepted : m_refused);
        }
        m_done = true;
    }
    static bool send(quillon::IInnerListener* site, long number) {
        wchar_t data[24] = {};
        std::swprintf(data, 24, L"%ld", number);
        return SUCCEEDED(site->ExternalEvent(SysAllocString(L"Flood"), SysAllocString(L"event"),
                                             SysAllocString(data)));
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The process's resident memory.
SIZE_T resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

// The processor time the process has used, in milliseconds.
ULONGLONG process_cpu_ms() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10000;  // 100 ns units
}

// What a run of the page's loop saw: whether `done` came, the most events `listener` was given
// in one message, the most resident memory the process held, and the processor time used.
struct LoopRun {
    bool done = false;
    long mostInAMessage = 0;
    SIZE_T peakBytes = 0;
    ULONGLONG cpuMs = 0;
};

// Runs this thread's message loop until `done` holds or `ms` passed.
template <class Done>
LoopRun run_loop(const CountingListener& listener, Done done, ULONGLONG ms) {
    LoopRun run;
    const ULONGLONG start = now_ms();
    const ULONGLONG cpuStart = process_cpu_ms();
    while (!(run.done = done()) && now_ms() - start < ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const long before = listener.m_delivered;
            DispatchMessageW(&message);
            run.mostInAMessage = std::max(run.mostInAMessage, listener.m_delivered - before);
            if (now_ms() - start >= ms) break;
        }
        const SIZE_T bytes = resident_bytes();
        if (bytes > run.peakBytes) run.peakBytes = bytes;
    }
    run.cpuMs = process_cpu_ms() - cpuStart;
    return run;
}

// The queue's cap (32 MiB of records per page thread) with room for the allocator's slack.
constexpr SIZE_T kFloodGrowthBytes = 96u << 20;

// A producer without pause for 3 s and until the queue has refused an event, and a page slower
// than it: each drain hands the page no more than its slice's worth, the memory stays within
// the cap, and what was accepted arrives whole and in order.
TEST(EventQueue, AFloodLeavesThePageItsLoopAndBoundedMemory) {
    constexpr ULONGLONG kFloodMs = 3000, kFloodLimitMs = 60000;
    CountingListener listener(kHandlerUs);
    Page page(&listener);
    ASSERT_NE(page.inner.get(), nullptr);
    const SIZE_T before = resident_bytes();
    Producer producer(page.inner.get(), LONG_MAX, kFloodMs, kFloodLimitMs);
    const LoopRun flood =
        run_loop(listener, [&] { return producer.m_done.load(); }, kFloodLimitMs + 30000);
    producer.finish();
    EXPECT_TRUE(flood.done) << "the flood did not end within " << kFloodLimitMs + 30000 << " ms";
    EXPECT_LE(flood.mostInAMessage, kMostInASlice) << "a drain kept the page from its loop";
    EXPECT_LT(flood.peakBytes - before, kFloodGrowthBytes)
        << "the queue grew without bound: " << ((flood.peakBytes - before) >> 20) << " MiB";
    EXPECT_GT(producer.m_refused, 0) << "the flood never met the queue's cap";
    const LoopRun rest =
        run_loop(listener, [&] { return listener.m_delivered >= producer.m_accepted; }, 60000);
    EXPECT_TRUE(rest.done) << listener.m_delivered << " of " << producer.m_accepted.load()
                           << " accepted events delivered within 60 s";
    EXPECT_LE(rest.mostInAMessage, kMostInASlice) << "a drain kept the page from its loop";
    EXPECT_EQ(listener.m_outOfOrder, 0) << "events reordered or delivered twice";
}

TEST(EventQueue, ABurstOfTenThousandArrivesWholeAndInOrder) {
    constexpr long kBurst = 10000;
    CountingListener listener(kHandlerUs);
    Page page(&listener);
    ASSERT_NE(page.inner.get(), nullptr);
    Producer producer(page.inner.get(), kBurst);
    const LoopRun run = run_loop(listener, [&] { return listener.m_delivered >= kBurst; }, 30000);
    producer.stop();
    EXPECT_EQ(producer.m_accepted, kBurst) << "the queue refused part of the burst";
    EXPECT_TRUE(run.done) << listener.m_delivered << " of " << kBurst << " within 30 s";
    EXPECT_EQ(listener.m_delivered, kBurst);
    EXPECT_EQ(listener.m_outOfOrder, 0) << "events reordered or delivered twice";
    EXPECT_EQ(listener.m_last, static_cast<unsigned long>(kBurst));
    EXPECT_LE(run.mostInAMessage, kMostInASlice) << "a drain kept the page from its loop";
}

// Another page's thread that never runs its loop while the test runs: its site is handed
// out, and the page goes away (its records with it) once `release` is set.
class StalledPage {
public:
    explicit StalledPage(CountingListener* listener)
        : m_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_thread([this, listener] { run(listener); }) {
        WaitForSingleObject(m_ready, 10000);
    }
    ~StalledPage() {
        SetEvent(m_release);
        m_thread.join();
        CloseHandle(m_ready);
        CloseHandle(m_release);
    }
    StalledPage(const StalledPage&) = delete;
    StalledPage& operator=(const StalledPage&) = delete;
    quillon::IInnerListener* site() const { return m_site; }

private:
    void run(CountingListener* listener) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            Page page(listener);
            m_site = page.inner.get();
            SetEvent(m_ready);
            WaitForSingleObject(m_release, INFINITE);
        }
        CoUninitialize();
    }

    HANDLE m_ready;
    HANDLE m_release;
    quillon::IInnerListener* m_site = nullptr;
    std::thread m_thread;
};

// A live page's events queued and delivered, with what the run cost.
LoopRun deliver_to_a_live_page(long events) {
    CountingListener listener;
    Page page(&listener);
    if (page.inner.get() == nullptr) return LoopRun();
    Producer(page.inner.get(), events).finish();
    LoopRun run = run_loop(listener, [&] { return listener.m_delivered >= events; }, 30000);
    EXPECT_EQ(listener.m_outOfOrder, 0);
    return run;
}

// The live page's delivery costs about what it costs with no stalled page, measured in
// processor time, which a busy machine does not stretch; records of the stalled page looked
// through for every delivery would cost seconds.
TEST(EventQueue, AStalledPageThreadDoesNotSlowALiveOne) {
    constexpr long kStalledEvents = 400000, kLiveEvents = 2000;
    constexpr ULONGLONG kSlackMs = 500;  // the clock's steps and a busy machine's caches
    const LoopRun baseline = deliver_to_a_live_page(kLiveEvents);
    ASSERT_TRUE(baseline.done) << kLiveEvents << " events not delivered within 30 s";
    CountingListener stalledListener;
    StalledPage stalled(&stalledListener);
    ASSERT_NE(stalled.site(), nullptr) << "the stalled page did not start within 10 s";
    Producer(stalled.site(), kStalledEvents).finish();  // queued, never delivered
    const LoopRun run = deliver_to_a_live_page(kLiveEvents);
    EXPECT_TRUE(run.done) << kLiveEvents << " events beside a stalled page not delivered "
                          << "within 30 s";
    EXPECT_LT(run.cpuMs, 2 * baseline.cpuMs + kSlackMs)
        << "the stalled page's records slowed this page's: " << run.cpuMs << " ms against "
        << baseline.cpuMs << " ms alone";
    EXPECT_EQ(stalledListener.m_delivered, 0) << "delivered on another page's thread";
}

}  // namespace
