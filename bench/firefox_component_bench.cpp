// The Firefox component's delivery, in the test browser:
//  - a scan to the page's externalEvent on the main thread, over spaced scans, beside the time
//    the same kind of scan takes to reach the add-in's event callback (the add-in under a
//    plain host, alternating with the component so both meet the same load);
//  - a burst of codes: all delivered in order, the largest batch one delivery run handed to
//    the page (the queue's length as the main thread found it), and the main thread's time per
//    delivered event;
//  - a flood of status lines and error reports from four of the add-in's threads: the main
//    loop's longest gap between turns with long texts, against the same flood with short ones;
//  - while the page's loop stands still, sixteen of the add-in's threads offering status lines
//    the queue cannot keep (each one unit past its bound, or long lines to a full queue): the
//    heap's peak above what it held before, as a ratio to the queue's bound.

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "delivery_limits.h"
#include "pending_callback.h"
#include "pty_scanner.h"
#include "service_interfaces.h"
#include "site_interfaces.h"
#include "test_page.h"
#include "timing_host.h"
#include "xpcom_runtime/test_browser.h"

using namespace velmor_test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kScans = 300;
constexpr int kBurst = 10000;
constexpr std::chrono::milliseconds kDeadline{10000};
constexpr int kFloodThreads = 4;
constexpr std::chrono::seconds kFlood{3};
constexpr size_t kLongText = 32768;  // 64 KiB of UTF-16
constexpr size_t kShortText = 64;
constexpr int kOfferThreads = 16;
constexpr std::chrono::seconds kOffers{1};
constexpr size_t kLineToFullQueue = size_t{1} << 20;  // 2 MiB of UTF-16

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

double millis_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The service's first Scandor site, its add-in loaded under `name`.
nsCOMPtr<IAddInSiteExt> first_site(IAddInServiceEx4* service, const char16_t* name) {
    bool loaded = false;
    service->LoadAddIn(u"", name, 0, &loaded);
    nsCOMPtr<IAddInSiteExt> site;
    service->CreateInstanceExt(u"Scandor", getter_AddRefs(site));
    return site;
}

// The component with a claimed Scandor site on `line`.
struct ClaimedComponent {
    ClaimedComponent(xpcom_runtime::TestBrowser& browser, TestPage* page, PtyScanner& line) {
        service = browser.create<IAddInServiceEx4>("@velmor.net/Quillon;1");
        if (!service) return;
        service->Init2(page);
        site = first_site(service, u"bench");
        if (!site) return;
        site->SetPropertyValue(u"Port", string_variant(line.path16()));
        nsCOMPtr<nsIVariant> result;
        site->Call(u"Claim", nullptr, getter_AddRefs(result));
    }
    ~ClaimedComponent() {
        nsCOMPtr<nsIVariant> result;
        if (site) site->Call(u"Close", nullptr, getter_AddRefs(result));
    }
    nsCOMPtr<IAddInServiceEx4> service;
    nsCOMPtr<IAddInSiteExt> site;
};

bool spaced_scans(xpcom_runtime::TestBrowser& browser, std::vector<double>* page,
                  std::vector<double>* callback) {
    AddInLibrary library(addin_path());
    FakeMemoryManager memory;
    TimingHost host;
    Component plain(library, host, memory);
    PtyScanner plainLine;
    plain.setText(u"Port", plainLine.path16());
    plain.call(u"Claim");

    nsCOMPtr<TestPage> listener = new TestPage();
    PtyScanner line;
    ClaimedComponent component(browser, listener, line);
    if (!component.site) return false;
    Clock::time_point delivered;
    listener->m_onEvent = [&](const char16_t*) { delivered = Clock::now(); };

    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(0, 9999);  // microseconds: any phase of the timer
    for (int i = 0; i < kScans; ++i) {
        Clock::time_point sent = Clock::now();
        plainLine.send("4601234567890\r");
        callback->push_back(millis_between(sent, host.waitForArrival(i)));

        // Spacing: the next scan meets the timer at any phase.
        std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
        sent = Clock::now();
        line.send("4601234567890\r");
        const size_t want = static_cast<size_t>(i) + 1;
        if (!browser.run_until([&] { return listener->count("externalEvent") == want; }, kDeadline)) {
            std::fprintf(stderr, "scan %d did not reach the page\n", i);
            return false;
        }
        page->push_back(millis_between(sent, delivered));
    }
    plain.call(u"Close");
    return true;
}

bool burst(xpcom_runtime::TestBrowser& browser) {
    nsCOMPtr<TestPage> listener = new TestPage();
    PtyScanner line(PtyScanner::Mode::kRaw);
    ClaimedComponent component(browser, listener, line);
    if (!component.site) return false;

    std::vector<std::u16string> codes;
    codes.reserve(kBurst);
    size_t largestBatch = 0, batch = 0, runs = 0;
    uint64_t batchRun = ~0ull;
    listener->m_onEvent = [&](const char16_t* data) {
        codes.emplace_back(data);
        const uint64_t run = browser.events_run();
        if (run != batchRun) ++runs;
        batch = run == batchRun ? batch + 1 : 1;
        batchRun = run;
        largestBatch = std::max(largestBatch, batch);
    };
    std::string bytes;
    for (int i = 0; i < kBurst; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "B%05d\r", i);
        bytes += code;
    }
    const double cpuBefore = thread_cpu_seconds();
    const Clock::time_point start = Clock::now();
    std::thread writer([&] { line.send(bytes); });
    const bool all = browser.run_until([&] { return codes.size() >= kBurst; }, kDeadline);
    const double wall = millis_between(start, Clock::now());
    const double cpu = thread_cpu_seconds() - cpuBefore;
    writer.join();
    if (!all) {
        std::fprintf(stderr, "burst: %zu of %d codes delivered\n", codes.size(), kBurst);
        return false;
    }
    bool inOrder = codes.size() == static_cast<size_t>(kBurst);
    for (int i = 0; inOrder && i < kBurst; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "B%05d", i);
        inOrder = codes[i] == utf16(code);
    }
    // One run goes on while elements remain, so its batch counts what it found queued and
    // what the reader added while it delivered: the longest the queue grew ahead of the page.
    std::printf("burst of %d codes: %s in %.1f ms over %zu delivery runs; queue peak (largest "
                "batch of one run) %zu; main thread %.2f us per delivered event\n",
                kBurst, inOrder ? "all delivered in order" : "NOT ALL IN ORDER", wall, runs,
                largestBatch, cpu * 1e6 / kBurst);
    return inOrder;
}

// A page that only counts what reaches it, so that the flood measures the delivery, not the
// page's own work.
class CountingPage final : public ICListener {
public:
    NS_DECL_THREADSAFE_ISUPPORTS
    NS_IMETHOD addError(uint16_t, const char16_t*, const char16_t*, int32_t, bool*) override {
        return heard();
    }
    NS_IMETHOD readValue(const char16_t*, int32_t*, nsAString&, nsIVariant**) override {
        return NS_ERROR_NOT_IMPLEMENTED;
    }
    NS_IMETHOD writeValue(const char16_t*, nsIVariant*, bool*) override {
        return NS_ERROR_NOT_IMPLEMENTED;
    }
    NS_IMETHOD registerProfileAs(const char16_t*, bool*) override {
        return NS_ERROR_NOT_IMPLEMENTED;
    }
    NS_IMETHOD setStatusLine(const char16_t*) override { return heard(); }
    NS_IMETHOD resetStatusLine() override { return heard(); }
    NS_IMETHOD externalEvent(const char16_t*, const char16_t*, const char16_t*) override {
        return heard();
    }
    NS_IMETHOD messageBox(const char16_t*) override { return NS_OK; }
    NS_IMETHOD queryBox(const char16_t*, bool*) override { return NS_ERROR_NOT_IMPLEMENTED; }
    NS_IMETHOD registerClassName(const char16_t*) override { return NS_OK; }

    size_t m_heard = 0;  // main thread only

private:
    ~CountingPage() = default;
    nsresult heard() {
        ++m_heard;
        return NS_OK;
    }
};

NS_IMPL_ADDREF(CountingPage)
NS_IMPL_RELEASE(CountingPage)
NS_INTERFACE_MAP_BEGIN(CountingPage)
    NS_INTERFACE_MAP_ENTRY(ICListener)
    NS_INTERFACE_MAP_ENTRY(nsISupports)
NS_INTERFACE_MAP_END

struct FloodResult {
    double longestGapMs = 0;
    size_t queued = 0;
    size_t delivered = 0;
};

// A Scandor site of a new service for `page`, as its adapter calls it (null when it could not
// be made).
struct SiteForThreads {
    SiteForThreads(xpcom_runtime::TestBrowser& browser, ICListener* page) {
        service = browser.create<IAddInServiceEx4>("@velmor.net/Quillon;1");
        if (!service) return;
        service->Init(page);
        site = first_site(service, u"flood");
        inner = do_QueryInterface(site.get());
    }
    nsCOMPtr<IAddInServiceEx4> service;
    nsCOMPtr<IAddInSiteExt> site;
    nsCOMPtr<IInnerListener> inner;
};

// kFloodThreads threads call SetStatusLine and AddError with texts of `units` units as fast as
// they can for kFlood, while the main loop runs; the longest time between two of its turns.
bool flood(xpcom_runtime::TestBrowser& browser, size_t units, FloodResult* result) {
    nsCOMPtr<CountingPage> page = new CountingPage();
    SiteForThreads component(browser, page);
    IInnerListener* const inner = component.inner;
    if (!inner) return false;

    const std::u16string text(units, u'x');
    std::atomic<bool> stop{false};
    std::atomic<size_t> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kFloodThreads; ++t) {
        threads.emplace_back([&] {
            size_t made = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                inner->SetStatusLine(text.c_str());
                inner->AddError(1, u"flood", text.c_str(), 0);
                made += 2;
            }
            calls += made;
        });
    }
    const Clock::time_point end = Clock::now() + kFlood;
    Clock::time_point last = Clock::now();
    double longest = 0;
    browser.run_until(
        [&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, millis_between(last, now));
            last = now;
            return now >= end;
        },
        kFlood + std::chrono::seconds(1));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    result->longestGapMs = longest;
    result->queued = calls.load();
    result->delivered = page->m_heard;
    return true;
}

bool flood_gaps(xpcom_runtime::TestBrowser& browser) {
    FloodResult shortTexts, longTexts;
    if (!flood(browser, kShortText, &shortTexts) || !flood(browser, kLongText, &longTexts)) {
        std::fprintf(stderr, "flood: the component's site could not be made\n");
        return false;
    }
    std::printf("flood of %d threads calling SetStatusLine and AddError for %lld s: the main "
                "loop's longest gap %.1f ms with %zu-unit texts (%zu calls, %zu delivered), "
                "%.1f ms with %zu-unit texts (%zu calls, %zu delivered): ratio %.2f\n",
                kFloodThreads, static_cast<long long>(kFlood.count()), longTexts.longestGapMs,
                kLongText, longTexts.queued, longTexts.delivered, shortTexts.longestGapMs,
                kShortText, shortTexts.queued, shortTexts.delivered,
                longTexts.longestGapMs / shortTexts.longestGapMs);
    return true;
}

// The live heap blocks, as the C library counts them (the benchmark runs in the plain Linux
// builds only).
size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Samples the heap on a thread of its own until stopped: the highest figure it saw.
class HeapPeak {
public:
    HeapPeak() : m_peak(heap_in_use()), m_thread([this] { sample(); }) {}
    size_t stop() {
        m_stop = true;
        m_thread.join();
        return m_peak;
    }

private:
    void sample() {
        while (!m_stop.load()) {
            m_peak = std::max(m_peak, heap_in_use());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    size_t m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// kOfferThreads threads offer `text` as status lines for kOffers, none of which the queue can
// keep, while the page's loop stands still: the heap's peak above `before`, in bounds.
double refused_offers_peak(IInnerListener* inner, const std::u16string& text, size_t before,
                           size_t* offers) {
    std::atomic<size_t> made{0};
    const Clock::time_point end = Clock::now() + kOffers;
    HeapPeak peak;
    std::vector<std::thread> threads;
    for (int t = 0; t < kOfferThreads; ++t) {
        threads.emplace_back([&] {
            size_t mine = 0;
            for (; Clock::now() < end; ++mine) inner->SetStatusLine(text.c_str());
            made += mine;
        });
    }
    for (std::thread& thread : threads) thread.join();
    const size_t highest = peak.stop();
    *offers = made.load();
    return highest > before ? static_cast<double>(highest - before) / kDeliveryQueueBytes : 0;
}

// Runs the page's loop until what earlier parts left in the queue is delivered: an event of
// this site's thread has reached the page.
bool empty_queue(xpcom_runtime::TestBrowser& browser, IInnerListener* inner, CountingPage* page) {
    bool queued = false;
    return browser.run_until(
        [&] {
            if (!queued) std::thread([&] { queued = inner->ExternalEvent(u"", u"", u"e"); }).join();
            return page->m_heard > 0;
        },
        kDeadline);
}

bool refused_offers(xpcom_runtime::TestBrowser& browser) {
    nsCOMPtr<CountingPage> page = new CountingPage();
    SiteForThreads component(browser, page);
    IInnerListener* const inner = component.inner;
    if (!inner || !empty_queue(browser, inner, page)) {
        std::fprintf(stderr, "refused offers: the component's site could not be made\n");
        return false;
    }
    // The page's loop does not run from here on: nothing leaves the queue.
    CallbackOffer longest{};
    longest.name.length = (kDeliveryQueueBytes - longest.bytes()) / sizeof(char16_t);
    const std::u16string pastBound(longest.name.length + 1, u'x');
    size_t pastOffers = 0;
    const double pastPeak = refused_offers_peak(inner, pastBound, heap_in_use(), &pastOffers);

    const std::u16string line(kLineToFullQueue, u'f');
    size_t kept = 0;
    std::thread([&] {
        while (inner->ExternalEvent(u"", u"", line.c_str())) ++kept;
    }).join();
    size_t fullOffers = 0;
    const double fullPeak = refused_offers_peak(inner, line, heap_in_use(), &fullOffers);
    std::printf("%d threads offering status lines the queue cannot keep for %lld s, the page's "
                "loop stopped: heap peak above before, in queue bounds (%zu MiB): %.3f for "
                "lines one unit past the bound (%zu offers), %.3f for %zu-unit lines to a "
                "full queue of %zu (%zu offers)\n",
                kOfferThreads, static_cast<long long>(kOffers.count()),
                kDeliveryQueueBytes >> 20, pastPeak, pastOffers, fullPeak, kLineToFullQueue,
                kept, fullOffers);
    return true;
}

}  // namespace

int main() {
    xpcom_runtime::TestBrowser browser;
    std::string error;
    if (browser.load_component(VELMOR_FIREFOX_COMPONENT, &error) != NS_OK) {
        std::fprintf(stderr, "cannot load the component: %s\n", error.c_str());
        return 1;
    }
    std::vector<double> page, callback;
    if (!spaced_scans(browser, &page, &callback)) return 1;
    const double median = percentile(page, 0.5), p99 = percentile(page, 0.99);
    std::printf("scan to the page's externalEvent on the main thread, %d spaced scans: median "
                "%.2f ms (bound 6), p99 %.2f ms (bound 12); to the add-in's event callback: "
                "median %.3f ms, p99 %.3f ms\n",
                kScans, median, p99, percentile(callback, 0.5), percentile(callback, 0.99));
    if (!burst(browser)) return 1;
    if (!flood_gaps(browser)) return 1;
    return refused_offers(browser) ? 0 : 1;
}
