// The COM adapter in process with the COM add-in fixture connected: what the add-in puts in
// place of a call's list, parameter counts that no array can hold, the host calls that a
// thread of the add-in makes while the host's thread goes on, and events that such a thread
// sends after the site has gone.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_com_win.h"
#include "addin_site.h"
#include "com_addins.h"
#include "fixture_library.h"
#include "frame_output.h"
#include "host_exceptions.h"
#include "host_globals.h"
#include "hostile_lists.h"
#include "message_box.h"
#include "object_holder.h"

namespace {

UnicodeString unicode(const std::u16string& text) {
    return UnicodeString(reinterpret_cast<const UnicodeChar*>(text.data()), text.size());
}

CNPVariant list_of(int value) {
    CNPVariant list = CJSArray();
    list.append(JsValue(value));
    return list;
}

// The site's callbacks to the page, written into a file of their own while this lives.
class OutputToFile {
public:
    OutputToFile() : m_saved(output_fd()) {
        wchar_t folder[MAX_PATH] = {};
        wchar_t file[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"out", 0, file);
        m_path = file;
        m_fd = ::_wopen(file, _O_WRONLY | _O_BINARY | _O_TRUNC);
        if (m_fd >= 0) set_output_fd(m_fd);
    }
    ~OutputToFile() {
        restore();
        DeleteFileW(m_path.c_str());
    }
    OutputToFile(const OutputToFile&) = delete;
    OutputToFile& operator=(const OutputToFile&) = delete;

    // The output back where it was; what was written meanwhile.
    std::string finish() {
        restore();
        std::ifstream in(m_path.c_str(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void restore() {
        if (m_fd < 0) return;
        set_output_fd(m_saved);
        ::_close(m_fd);
        m_fd = -1;
    }

    int m_saved;
    int m_fd = -1;
    std::wstring m_path;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Boxes answered here, counted by the thread that asked.
std::atomic<int> g_boxesOnHome{0};
std::atomic<int> g_boxesElsewhere{0};
DWORD g_homeThread = 0;
int count_box(const UnicodeString&, MessageBoxKind kind) {
    ++(GetCurrentThreadId() == g_homeThread ? g_boxesOnHome : g_boxesElsewhere);
    return kind == eMessageBoxOk ? IDOK : IDYES;
}

std::string narrow(const CNPVariant& value) {
    return value.isString() ? value.asString() : std::string();
}

// The callback methods of the messages written, in order.
std::vector<std::string> methods_in(const std::string& written) {
    static const std::regex kMethod("\"method\":\"([A-Za-z]+)\"");
    std::vector<std::string> methods;
    for (std::sregex_iterator at(written.begin(), written.end(), kMethod), end; at != end; ++at) {
        methods.push_back((*at)[1]);
    }
    return methods;
}

// What the fixture's own thread hears from each host operation (host_exercise.cpp), as the
// host's thread would: everything reaches the site at once, but the object is not driven from
// there (the late-bound call). The depth read back is the site's, which the host's thread sets
// as well: shown as "depth".
const char* const kHeardOnItsThread[] = {
    "status=00000000,00000000;",
    "profile=00000000,00000000,00000000:1:,00000000:1:;",
    "error=00000000;",
    "events=00000000,00000000:depth,00000000,00000000;",
    "boxes=00000000:11:1,00000000;",
    "windows=80004001;",
    "|late:profile=00000000,00000000,00000000:1:;",
    "events=00000000,00000000:depth,00000000,00000000;",
    "status=00000000,00000000,00000000,80004001;",
    "context=00000000,00000000:1:,80004005:3:1:8:two;",
};

// The fixture's rounds, one a line, as their one report with the depth shown as "depth": each
// round reads back 7 or 9, whichever the host's thread or its own set last, so the depth is
// made neutral in each round before they are compared. Empty when they differ in anything else.
std::string one_round(const std::string& reports) {
    static const std::regex kDepth("(events=00000000,00000000:)[79],");
    std::istringstream lines(reports);
    std::string line, first;
    for (bool any = false; std::getline(lines, line); any = true) {
        line = std::regex_replace(line, kDepth, "$1depth,");
        if (!any) {
            first = line;
        } else if (line != first) {
            return std::string();
        }
    }
    return first;
}

TEST(ExerciseRounds, RoundsDifferingOnlyInTheDepthReadBackAreOneRound) {
    const auto round = [](char early, char late, const char* status) {
        return std::string("early:events=00000000,00000000:") + early + ",0;|late:" +
               "events=00000000,00000000:" + late + ",0;status=" + status + ";\n";
    };
    const std::string one = "early:events=00000000,00000000:depth,0;|late:"
                            "events=00000000,00000000:depth,0;status=0;";
    const struct {
        std::string reports;
        std::string expected;
    } cases[] = {
        {round('7', '9', "0"), one},
        {round('7', '9', "0") + round('7', '7', "0") + round('9', '9', "0"), one},
        {round('7', '9', "0") + round('7', '9', "1"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, one_round(c.reports)) << c.reports;
}

class ComAdapterWithAddIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        s_registered = com_test::register_fixture();
    }
    void SetUp() override {
        ASSERT_TRUE(s_registered) << "the fixture registers itself and Wine sees it";
        library().reset();
        connectProbe();
    }
    void TearDown() override {
        endSite();
        EXPECT_EQ(0, AdapterCOM::liveObjects()) << "the adapter outlived every reference";
    }

    void connectProbe() {
        adapter = static_cast<AdapterCOM*>(create_com_adapter());
        site = new AddInSite();  // the registry owns it
        adapter->initialize(site);
        adapter->connect(unicode(u"AddIn.Probe"), UnicodeString());
        ASSERT_TRUE(adapter->isComponentLoaded());
    }
    // The site gives its adapter back and goes, as when the page releases it.
    void endSite() {
        if (adapter != nullptr) adapter->destroy();
        adapter = nullptr;
        if (site != nullptr) ObjectHolder::get().remove(site->get_id());
        site = nullptr;
    }
    static const com_test::FixtureLibrary& library() {
        return com_test::FixtureLibrary::instance();
    }

    // The fixture's thread run `rounds` times; its one report (every round the same).
    std::string exerciseOnItsThread(int rounds, int homeRounds) {
        CNPVariant params = list_of(rounds);
        CNPVariant result;
        adapter->call(unicode(u"StartExercise"), params, result);
        for (int i = 0; i < homeRounds; ++i) {
            CNPVariant none = CJSArray();
            adapter->call(unicode(u"Exercise"), none, result);
        }
        CNPVariant none = CJSArray();
        adapter->call(unicode(u"AwaitExercise"), none, result);
        const std::string reports = narrow(result);
        const std::string round = one_round(reports);
        EXPECT_NE("", round) << "the rounds differ: " << reports;
        return round;
    }

    AdapterCOM* adapter = nullptr;
    AddInSite* site = nullptr;

private:
    static inline bool s_registered = false;
};

// Nothing of an array that is no list of VARIANTs is read: the call fails, and the page's
// values stay as they were.
TEST_F(ComAdapterWithAddIn, AHostileListFailsTheCallUnread) {
    for (int kind = 0; kind < fixture::kHostileListCount; ++kind) {
        CNPVariant params = list_of(kind);
        CNPVariant result;
        EXPECT_THROW(adapter->call(unicode(u"HandBack"), params, result), lib_exception)
            << "hostile list " << kind;
        EXPECT_EQ(list_of(kind), params) << "hostile list " << kind;
        EXPECT_EQ(0, library().counters().tripwireReleases) << "hostile list " << kind;
    }
}

// The add-in leaves the first value and its result referring to the second, inside its own
// list, which goes after the call: the page gets the value referred to.
TEST_F(ComAdapterWithAddIn, ValuesByReferenceReachThePageAsTheirValue) {
    CNPVariant params = CJSArray();
    params.append(JsValue(1));
    params.append(JsValue(2));
    CNPVariant result;
    adapter->call(unicode(u"Refer"), params, result);
    EXPECT_EQ("referred", narrow(result));
    ASSERT_EQ(2u, params.size());
    EXPECT_EQ("referred", narrow(CNPVariant(params[0u])));
    EXPECT_EQ("referred", narrow(CNPVariant(params[1u])));
}

TEST_F(ComAdapterWithAddIn, AParameterCountBeyondAnyArrayFailsTheCall) {
    for (const char16_t* method : {u"ManyParams", u"MostParams"}) {
        CNPVariant params = list_of(1);
        CNPVariant result;
        EXPECT_THROW(adapter->call(unicode(method), params, result), std::bad_alloc);
        EXPECT_EQ(list_of(1), params);
        EXPECT_EQ(std::wstring::npos, library().journal().find(L"called"))
            << "the add-in was called";
    }
}

// One round of the add-in's own thread before the host's thread made a platform record: it is
// heard as the host's thread is, its callback messages written at once in the order it
// called, its boxes shown on its own thread, and it finds no platform record to read.
TEST_F(ComAdapterWithAddIn, TheAddInsOwnThreadIsHeardAtOnceByItsCallbackMessages) {
    g_homeThread = GetCurrentThreadId();
    g_boxesOnHome = g_boxesElsewhere = 0;
    set_message_box_answerer(count_box);
    OutputToFile output;
    const std::string report = exerciseOnItsThread(1, 0);
    for (const char* heard : kHeardOnItsThread) {
        EXPECT_NE(std::string::npos, report.find(heard)) << heard << " in " << report;
    }
    EXPECT_NE(std::string::npos, report.find("platform=80004005;")) << report;
    const std::vector<std::string> expected = {
        "setStatusLine", "resetStatusLine", "registerProfileAs", "writeValue", "readValue",
        "readValue", "addError", "externalEvent",
        // late-bound
        "registerProfileAs", "writeValue", "readValue", "externalEvent", "setStatusLine",
        "resetStatusLine", "addError", "writeValue", "readValue"};
    EXPECT_EQ(expected, methods_in(output.finish()));
    EXPECT_EQ(0, g_boxesOnHome.load());
    EXPECT_EQ(2, g_boxesElsewhere.load()) << "the thread's boxes on its own thread";
    set_message_box_answerer(nullptr);
}

// The thread's rounds while the host's thread makes its own: every round hears the same, and
// the platform information it reads is the record the host's thread made, which it makes
// before the thread starts.
TEST_F(ComAdapterWithAddIn, TheAddInsOwnThreadAndTheHostsThreadCallTogether) {
    g_version = "8.3.1";
    g_userAgent = "Agent";
    g_homeThread = GetCurrentThreadId();
    g_boxesOnHome = g_boxesElsewhere = 0;
    set_message_box_answerer(count_box);
    OutputToFile output;
    CNPVariant none = CJSArray();
    CNPVariant result;
    adapter->call(unicode(u"Exercise"), none, result);  // the platform record, first
    const int kRounds = 20;
    const int kHomeRounds = 5;
    const std::string report = exerciseOnItsThread(kRounds, kHomeRounds);
    for (const char* heard : kHeardOnItsThread) {
        EXPECT_NE(std::string::npos, report.find(heard)) << heard << " in " << report;
    }
    EXPECT_NE(std::string::npos, report.find("platform=00000000:8.3.1|Agent|-1;")) << report;
    const std::string written = output.finish();
    const int homeRounds = kHomeRounds + 1;
    const struct {
        const char* callback;
        int perRound;      // of the thread's
        int perHomeRound;  // of the host's thread
    } expected[] = {
        {"\"externalEvent\"", 2, 1},   {"\"setStatusLine\"", 2, 1},
        {"\"resetStatusLine\"", 2, 1}, {"\"registerProfileAs\"", 2, 1},
        {"\"writeValue\"", 3, 1},      {"\"readValue\"", 4, 2},
        {"\"addError\"", 2, 1},
    };
    for (const auto& callback : expected) {
        EXPECT_EQ(static_cast<size_t>(kRounds * callback.perRound +
                                      homeRounds * callback.perHomeRound),
                  occurrences(written, callback.callback))
            << callback.callback;
    }
    EXPECT_EQ(2 * homeRounds, g_boxesOnHome.load());
    EXPECT_EQ(2 * kRounds, g_boxesElsewhere.load());
    set_message_box_answerer(nullptr);
    g_version.clear();
    g_userAgent.clear();
}

// A thread of the add-in that outlives Done, whether Done succeeds or fails, reaches no site
// once the site has gone; the adapter ends with the thread's last reference.
TEST_F(ComAdapterWithAddIn, EventsAfterTheSiteHasGoneReachNothing) {
    for (int fails : {0, 1}) {
        if (adapter == nullptr) connectProbe();
        CNPVariant params = list_of(fails);
        CNPVariant result;
        adapter->call(unicode(u"OutliveDone"), params, result);
        endSite();
        EXPECT_EQ(0, library().sendLateEvents(3)) << "Done failing: " << fails;
        EXPECT_EQ(0, AdapterCOM::liveObjects()) << "Done failing: " << fails;
    }
}

}  // namespace
