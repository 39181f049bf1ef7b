// A callback that the delivery queue cannot keep costs its add-in thread no copy: one larger
// than the queue's bound, or one that cannot fit beside what waits for a page whose loop has
// stopped, is refused before its texts are copied; what is kept, and the add-in's answers,
// are as they were. The test browser's string functions tell of every copy they make.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "delivery_limits.h"
#include "pending_callback.h"
#include "site_fixture.h"

namespace velmor_test {
namespace {

// Counts the string copies of at least `units` units, on any thread, while it is installed.
class LongCopies final : public xpcom_runtime::StringCopyWatch {
public:
    LongCopies(xpcom_runtime::TestBrowser& browser, size_t units)
        : m_browser(browser), m_units(units) {
        m_browser.watch_string_copies(this);
    }
    ~LongCopies() { m_browser.watch_string_copies(nullptr); }
    void copying(uint32_t units) override {
        if (units >= m_units) ++m_count;
    }
    size_t count() const { return m_count.load(); }

private:
    xpcom_runtime::TestBrowser& m_browser;
    const size_t m_units;
    std::atomic<size_t> m_count{0};
};

// One kind of queued callback, carrying one long text.
struct Kind {
    const char* call;
    // Offers `text` from the add-in's thread; the add-in's answer.
    std::function<bool(IInnerListener&, const char16_t*)> offer;
    // Whether that answer tells if the callback was kept (the others answer false when queued).
    bool answersKept;
    // Where the page hears the text.
    std::u16string PageCall::*heard;
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> kKinds = {
        {"setStatusLine", [](IInnerListener& inner, const char16_t* text) {
             return inner.SetStatusLine(text);
         }, false, &PageCall::a},
        {"addError", [](IInnerListener& inner, const char16_t* text) {
             return inner.AddError(1, u"", text, 2);
         }, false, &PageCall::b},
        {"externalEvent", [](IInnerListener& inner, const char16_t* text) {
             return inner.ExternalEvent(u"", u"", text);
         }, true, &PageCall::c},
    };
    return kKinds;
}

// What a callback with one text of `units` units counts against the queue's bound.
size_t record_bytes(size_t units) {
    CallbackOffer offer{};
    offer.name.length = units;
    return offer.bytes();
}

class QueueRoom : public SiteFixture {
protected:
    // Runs the page's loop until what was queued so far has reached the page: a last event
    // from the add-in's thread comes after it.
    bool deliverQueued() {
        bool queued = false;
        offMainThread([&] { queued = m_inner->ExternalEvent(u"w", u"m", u"drained"); });
        const size_t heard = m_page->count("externalEvent");
        return queued && runUntil([&] { return m_page->count("externalEvent") > heard; },
                                  "what was queued");
    }
    // The same, then forgets what the page heard.
    void drainQueue() {
        ASSERT_TRUE(deliverQueued());
        m_page->clear();
    }
    // The texts of `kind` the page heard that are at least `units` long.
    std::vector<std::u16string> longHeard(const Kind& kind, size_t units) {
        std::vector<std::u16string> texts;
        for (const PageCall& call : m_page->calls(kind.call)) {
            if ((call.*kind.heard).size() >= units) texts.push_back(call.*kind.heard);
        }
        return texts;
    }
};

TEST_F(QueueRoom, ARecordPastTheBoundIsRefusedUncopiedAndOneThatFitsExactlyIsKept) {
    const size_t longest = (kDeliveryQueueBytes - record_bytes(0)) / sizeof(char16_t);
    ASSERT_EQ(kDeliveryQueueBytes, record_bytes(longest)) << "no text fits the bound exactly";
    ASSERT_GT(record_bytes(longest + 1), kDeliveryQueueBytes);
    std::u16string text(longest + 1, u'x');
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.call);
        drainQueue();
        bool pastAnswer = true, fitAnswer = false;
        size_t pastCopies = 0, fitCopies = 0;
        {
            LongCopies copies(*m_browser, longest);
            offMainThread([&] {
                text[longest] = u'x';
                pastAnswer = kind.offer(*m_inner, text.c_str());
                pastCopies = copies.count();
                text[longest] = 0;  // now one unit shorter: the longest that fits
                fitAnswer = kind.offer(*m_inner, text.c_str());
                fitCopies = copies.count() - pastCopies;
            });
        }
        EXPECT_EQ(0u, pastCopies) << "the record one unit past the bound was copied";
        EXPECT_EQ(1u, fitCopies) << "copies of the record that fits exactly";
        if (kind.answersKept) {
            EXPECT_FALSE(pastAnswer);
            EXPECT_TRUE(fitAnswer);
        }
        // The queue it fills must empty before anything else fits.
        ASSERT_TRUE(runUntil([&] { return m_page->count(kind.call) == 1; }, "the record"));
        ASSERT_TRUE(deliverQueued());
        const std::vector<std::u16string> heard = longHeard(kind, longest);
        ASSERT_EQ(1u, heard.size()) << "long texts the page heard";
        EXPECT_EQ(longest, heard[0].size());
        m_page->clear();
    }
}

// The page's loop stands still while an add-in's thread fills the queue with long events until
// it refuses one, then offers a long text of every kind: none of the refused records is
// copied, a short event that still fits beside is kept, and the page later hears exactly what
// was kept, in order.
TEST_F(QueueRoom, WithThePageStoppedAFullQueueRefusesOfferedRecordsUncopied) {
    const size_t kUnits = size_t{1} << 18;
    const size_t kMostKept = kDeliveryQueueBytes / (kUnits * sizeof(char16_t));
    const std::u16string text(kUnits, u'b');
    drainQueue();
    size_t kept = 0, copiesWhenFull = 0, copiesAfter = 0;
    std::vector<bool> answers;
    bool shortKept = false;
    {
        LongCopies copies(*m_browser, kUnits);
        offMainThread([&] {
            while (kept <= kMostKept && m_inner->ExternalEvent(u"", u"", text.c_str())) ++kept;
            copiesWhenFull = copies.count();
            for (const Kind& kind : kinds()) answers.push_back(kind.offer(*m_inner, text.c_str()));
            copiesAfter = copies.count();
            shortKept = m_inner->ExternalEvent(u"w", u"m", u"short");
        });
    }
    ASSERT_GT(kept, 0u);
    ASSERT_LE(kept, kMostKept) << "the queue took more than its bound";
    EXPECT_EQ(kept, copiesWhenFull) << "copies made while the queue filled, one refused";
    EXPECT_EQ(copiesWhenFull, copiesAfter) << "records offered to the full queue were copied";
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_FALSE(answers[i]) << kinds()[i].call;
    }
    EXPECT_TRUE(shortKept) << "a short event that fits beside was refused";

    ASSERT_TRUE(runUntil([&] { return m_page->count("externalEvent") == kept + 1; },
                         "what was kept"));
    const std::vector<PageCall> events = m_page->calls("externalEvent");
    for (size_t i = 0; i < kept; ++i) ASSERT_EQ(text, events[i].c) << "event " << i;
    EXPECT_EQ(u"short", events[kept].c);
    for (const Kind& kind : kinds()) {
        if (!kind.answersKept) {
            EXPECT_TRUE(longHeard(kind, kUnits).empty()) << kind.call;
        }
    }
}

}  // namespace
}  // namespace velmor_test
