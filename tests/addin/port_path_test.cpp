// Which Linux names the add-in opens: a terminal device under /dev, reached through links only
// while they stay inside /dev, named by a path whose bytes are the name's own. Every name here
// leads to the simulated scanner; a refused one is never opened, an accepted one is.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "open_watch.h"
#include "scanner_fixture.h"
#include "temp_folder.h"

namespace velmor_test {
namespace {

const std::string kSharedMemory = "/dev/shm";

std::u16string to_u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// What a name is made of besides the scanner's path: links, and a descriptor of the line held
// by the test; all gone when the case ends.
class NameParts {
public:
    explicit NameParts(const std::string& scanner) : m_scanner(scanner) {}
    ~NameParts() {
        for (const std::string& link : m_links) ::unlink(link.c_str());
        if (m_line >= 0) ::close(m_line);
    }
    NameParts(const NameParts&) = delete;
    NameParts& operator=(const NameParts&) = delete;

    const std::string& scanner() const { return m_scanner; }
    // "N" of /dev/pts/N.
    std::string number() const { return m_scanner.substr(m_scanner.rfind('/') + 1); }

    // A new link to `target` in `folder`; "" when it cannot be made.
    std::string link(const std::string& folder, const std::string& target) {
        const std::string path = folder + "/velmor-port-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(m_links.size());
        if (::symlink(target.c_str(), path.c_str()) != 0) return std::string();
        m_links.push_back(path);
        return path;
    }
    std::string linkInTempFolder(const std::string& target) {
        return m_temp.ok() ? link(m_temp.path(), target) : std::string();
    }

    // The number of a descriptor of the line that this process holds.
    std::string descriptor() {
        if (m_line < 0) m_line = ::open(m_scanner.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        return std::to_string(m_line);
    }

private:
    std::string m_scanner;
    std::vector<std::string> m_links;
    int m_line = -1;
    TempFolder m_temp;
};

struct NameCase {
    const char* what;
    bool opened;
    std::function<std::u16string(NameParts&)> name;  // empty: could not be made
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

std::u16string made(const std::string& path) {
    return path.empty() ? std::u16string() : to_u16(path);
}

const NameCase kNames[] = {
    {"ItsPath", true, [](NameParts& n) { return to_u16(n.scanner()); }},
    {"RelativeLinkInsideDev", true,
     [](NameParts& n) { return made(n.link(kSharedMemory, "../pts/" + n.number())); }},
    {"AbsoluteLinkInsideDev", true,
     [](NameParts& n) { return made(n.link(kSharedMemory, n.scanner())); }},
    {"LinkToALinkInsideDev", true,
     [](NameParts& n) {
         const std::string first = n.link(kSharedMemory, "../pts/" + n.number());
         return first.empty() ? std::u16string() : made(n.link(kSharedMemory, first));
     }},

    {"LinkOutsideDev", false, [](NameParts& n) { return made(n.linkInTempFolder(n.scanner())); }},
    {"DotPart", false, [](NameParts& n) { return to_u16("/dev/pts/./" + n.number()); }},
    {"EmptyPart", false, [](NameParts& n) { return to_u16("/dev//pts/" + n.number()); }},
    {"DotDotPart", false, [](NameParts& n) { return to_u16("/dev/pts/../pts/" + n.number()); }},
    // /dev/fd is a link into /proc, which reopens whatever the process holds.
    {"DevFd", false, [](NameParts& n) { return to_u16("/dev/fd/" + n.descriptor()); }},
    {"LinkIntoProc", false,
     [](NameParts& n) { return made(n.link(kSharedMemory, "/proc/self/fd/" + n.descriptor())); }},
    {"RelativeLinkClimbingOutOfDev", false,
     [](NameParts& n) {
         return made(n.link(kSharedMemory, "../../proc/self/fd/" + n.descriptor()));
     }},
    {"LinkLoop", false,
     [](NameParts& n) {
         const std::string a = kSharedMemory + "/velmor-port-" + std::to_string(::getpid()) + "-1";
         const std::string b = n.link(kSharedMemory, a);  // "-0", leading to "-1"
         return b.empty() || n.link(kSharedMemory, b) != a ? std::u16string() : made(b);
     }},
    // Each wide unit keeps only its low 8 bits when narrowed: U+012F is '/', U+012E '.',
    // U+0100 NUL, which would cut the path short.
    {"UnitsNarrowingToSlashes", false,
     [](NameParts& n) { return u"/dev\u012Fpts\u012F" + to_u16(n.number()); }},
    {"UnitsNarrowingToDots", false,
     [](NameParts& n) { return u"/dev/pts/\u012E\u012E/pts/" + to_u16(n.number()); }},
    {"UnitNarrowingToNul", false, [](NameParts& n) { return to_u16(n.scanner()) + u"\u0100tail"; }},
};

class PortPathTest : public ScannerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PortPathTest, OnlyATerminalReachedInsideDevIsOpened) {
    attach(PtyScanner::Mode::kCanonical);
    NameParts parts(scanner().path());
    const std::u16string name = GetParam().name(parts);
    ASSERT_FALSE(name.empty()) << "could not make the name (is " << kSharedMemory << " there?)";
    OpenWatch watch(scanner().path());
    ASSERT_TRUE(watch.ok());
    ASSERT_TRUE(component().setText(u"Port", name));
    if (GetParam().opened) {
        EXPECT_EQ(claim_outcome(component()), "Claimed false, Claim true");
        EXPECT_TRUE(watch.opened()) << "the watch saw no open";
        scanner().send("OK\n");
        expectCodes({u"OK"});
    } else {
        EXPECT_EQ(claim_outcome(component()), kRefused);
        EXPECT_FALSE(watch.opened()) << "the refused name was opened";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PortPathTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& p) {
                             return std::string(p.param.what);
                         });

}  // namespace
}  // namespace velmor_test
