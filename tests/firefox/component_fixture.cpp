/*
 * Gives each test a test browser that has loaded the component, plus a fresh page, and helpers
 * that create services, load the add-in and pump the main thread. SetUp must succeed before the
 * helpers use m_browser. TearDown drops the page, then the browser. The helpers report failures
 * with EXPECT, so a test carries on and may get a null pointer back.
 */
#include "component_fixture.h"

namespace velmor_test {

const char kServiceContract[] = "@velmor.net/Quillon;1";

std::string ComponentFixture::componentPath() const { return VELMOR_FIREFOX_COMPONENT; }

void ComponentFixture::SetUp() {
    m_browser = std::make_unique<xpcom_runtime::TestBrowser>();
    std::string error;
    // ASSERT returns from SetUp on failure, so no page is made when the component fails to load.
    ASSERT_EQ(NS_OK, m_browser->load_component(componentPath(), &error)) << error;
    m_page = new TestPage();
}

void ComponentFixture::TearDown() {
    m_page = nullptr;
    m_browser.reset();
}

nsCOMPtr<IAddInServiceEx4> ComponentFixture::newService(TestPage* page) {
    nsresult rv = NS_OK;
    nsCOMPtr<IAddInServiceEx4> service = m_browser->create<IAddInServiceEx4>(kServiceContract, &rv);
    EXPECT_EQ(NS_OK, rv);
    // With a null page, Init2 is skipped; a failed creation returns null.
    if (service && page != nullptr) {
        EXPECT_EQ(NS_OK, service->Init2(page));
    }
    return service;
}

nsCOMPtr<IAddInSiteExt> ComponentFixture::loadAndCreate(IAddInServiceEx4* service,
                                                        const char16_t* objectName) {
    nsCOMPtr<IAddInSiteExt> site;
    bool loaded = false;
    EXPECT_EQ(NS_OK, service->LoadAddIn(u"", u"scanner", 0, &loaded));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(NS_OK, service->CreateInstanceExt(objectName, getter_AddRefs(site)));
    return site;
}

bool ComponentFixture::runUntil(const std::function<bool()>& done, const char* what,
                                std::chrono::milliseconds timeout) {
    const bool reached = m_browser->run_until(done, timeout);
    EXPECT_TRUE(reached) << "waited " << timeout.count() << " ms for " << what;
    return reached;
}

void expect_heard_on_main_thread(const std::vector<PageCall>& heard,
                                 const std::vector<PageCall>& expected) {
    // ASSERT returns on a count mismatch, so the loop never indexes past either vector.
    ASSERT_EQ(expected.size(), heard.size()) << "calls of the page";
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(expected[i].method, heard[i].method) << "call " << i;
        EXPECT_EQ(expected[i].a, heard[i].a) << heard[i].method;
        EXPECT_EQ(expected[i].b, heard[i].b) << heard[i].method;
        EXPECT_EQ(expected[i].number, heard[i].number) << heard[i].method;
        EXPECT_TRUE(heard[i].onMainThread) << heard[i].method << " came on another thread";
    }
}

}  // namespace velmor_test
