// A claim the add-in refuses, on the main thread: the page's addError hears why during the
// call itself, and a page that closes, finishes or lets go of the object from inside that
// report gets the call back whole, with the answer a refused claim has always had.

#include <functional>
#include <string>

#include "component_fixture.h"
#include "nsComponentManagerUtils.h"
#include "nsXPCOM.h"
#include "unclaimable_port.h"

namespace velmor_test {
namespace {

nsCOMPtr<nsIWritableVariant> bool_variant(bool value) {
    nsCOMPtr<nsIWritableVariant> variant = do_CreateInstance(NS_VARIANT_CONTRACTID);
    if (variant) variant->SetAsBool(value);
    return variant;
}

// Reads the site's Claimed property as a bool. If the get fails, the variant is null or the
// conversion fails, it records a test failure and returns false, so the caller's EXPECT_TRUE fails
// as well.
bool reads_claimed(IAddInSiteExt* site) {
    nsCOMPtr<nsIVariant> claimed;
    bool value = false;
    if (site->GetPropertyValue(u"Claimed", getter_AddRefs(claimed)) != NS_OK || !claimed ||
        claimed->GetAsBool(&value) != NS_OK) {
        ADD_FAILURE() << "Claimed could not be read";
    }
    return value;
}

// Each test gets a new service on the fixture's page. TearDown clears the page's error hook before
// dropping the service, so no hook that captured test locals by reference runs after the test.
class RefusedClaim : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        m_service = newService(m_page);
        ASSERT_TRUE(m_service);
    }
    void TearDown() override {
        if (m_page) m_page->m_onError = nullptr;
        m_service = nullptr;
        ComponentFixture::TearDown();
    }
    // Makes a new Scandor site and sets its Port to the port that opens but is refused. It records
    // a failure and returns null when creation fails. The class must already be loaded, which the
    // test does first through loadAndCreate.
    nsCOMPtr<IAddInSiteExt> unclaimableSite() {
        nsCOMPtr<IAddInSiteExt> site;
        EXPECT_EQ(NS_OK, m_service->CreateInstanceExt(u"Scandor", getter_AddRefs(site)));
        if (site) {
            EXPECT_EQ(NS_OK, site->SetPropertyValue(u"Port", string_variant(kUnclaimablePort)));
        }
        return site;
    }

    nsCOMPtr<IAddInServiceEx4> m_service;
};

TEST_F(RefusedClaim, ThePageHearsWhyDuringTheCallAndMayEndTheObjectThere) {
    nsCOMPtr<IAddInSiteExt> probe = loadAndCreate(m_service, u"Scandor");
    ASSERT_TRUE(probe);

    // The method answers the add-in's false as a failure; the property write succeeds.
    struct Route {
        const char* name;
        std::function<nsresult(IAddInSiteExt*)> claim;
        nsresult answer;
    };
    // Every route is tried with every page answer, each on a new site: 2 routes × 4 answers = 8
    // runs.
    const Route kRoutes[] = {
        {"Claim",
         [](IAddInSiteExt* s) {
             nsCOMPtr<nsIVariant> result;
             return s->Call(u"Claim", nullptr, getter_AddRefs(result));
         },
         NS_ERROR_FAILURE},
        {"Claimed = true",
         [](IAddInSiteExt* s) { return s->SetPropertyValue(u"Claimed", bool_variant(true)); },
         NS_OK},
    };
    enum class Answer { eNothing, eClose, eDone, eLetGo };
    const struct {
        const char* name;
        Answer answer;
    } kAnswers[] = {{"nothing", Answer::eNothing},
                    {"Close", Answer::eClose},
                    {"Done", Answer::eDone},
                    {"let go", Answer::eLetGo}};
    const std::u16string start =
        u"Port " + std::u16string(kUnclaimablePort) + u" cannot be claimed: ";

    for (const Route& route : kRoutes) {
        for (const auto& a : kAnswers) {
            SCOPED_TRACE(std::string(route.name) + ", the page answers with " + a.name);
            nsCOMPtr<IAddInSiteExt> site = unclaimableSite();
            ASSERT_TRUE(site);
            // The claim is made through raw, so the call still has its object after the let-go
            // hook sets `site` to null; the method must return into a live object.
            IAddInSiteExt* const raw = site.get();
            m_page->clear();
            // Runs inside the add-in's report, before route.claim returns. A null `site` means
            // this hook has already let go, so any further report does nothing.
            m_page->m_onError = [&] {
                if (!site) return;
                nsCOMPtr<nsIVariant> ignored;
                switch (a.answer) {
                    case Answer::eNothing: break;
                    case Answer::eClose:
                        EXPECT_EQ(NS_OK, site->Call(u"Close", nullptr, getter_AddRefs(ignored)));
                        break;
                    case Answer::eDone:
                        EXPECT_EQ(NS_OK, site->Done());
                        break;
                    case Answer::eLetGo:
                        m_service->ReleaseObject(site);
                        site = nullptr;
                        break;
                }
            };
            EXPECT_EQ(route.answer, route.claim(raw));
            // Cleared before the checks, so reading Claimed below cannot fire the hook.
            m_page->m_onError = nullptr;
            // Heard during the call, before any turn of the main thread's loop.
            const std::vector<PageCall> heard = m_page->calls();
            std::u16string reason = kUnclaimableReason;
            if (reason.empty() && heard.size() == 1 &&
                heard[0].b.compare(0, start.size(), start) == 0) {
                reason = heard[0].b.substr(start.size());
                EXPECT_FALSE(reason.empty()) << "the report gives no reason";
            }
            // Expects exactly one addError, heard on the main thread, carrying the class name, the
            // fixed start plus the reason, and code 1001000.
            expect_heard_on_main_thread(heard,
                                        {{"addError", u"Scandor", start + reason, u"", 1001000}});
            // After letting go, the site is null, so there is nothing left to read or release.
            if (a.answer == Answer::eLetGo) {
                EXPECT_FALSE(site);
                continue;
            }
            // A site finished by Done is not read again. The others must still answer, and reading
            // Claimed must add no second error report.
            if (a.answer != Answer::eDone) {
                m_page->clear();
                EXPECT_TRUE(reads_claimed(site)) << "a port that cannot be opened reads as claimed";
                EXPECT_EQ(0u, m_page->count("addError")) << "reading Claimed reported";
            }
            // Ends the service's record of this site before the next combination starts.
            m_service->ReleaseObject(site);
        }
    }
}

}  // namespace
}  // namespace velmor_test
