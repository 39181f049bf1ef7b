// Which Linux names the add-in opens: a terminal device under /dev, reached through links only
// while they stay inside /dev and through a few folders at most, named by a path no longer
// than the system's limit whose bytes are the name's own. Every name here but the overlong ones
// leads to the simulated scanner; a refused one is never opened and its report says why, an
// accepted one is opened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "claim_report.h"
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

    // A link to the scanner at the bottom of `depth` nested folders in a folder of its own under
    // /dev/shm, as a path relative to /dev/shm; "" when it cannot be made.
    std::string deepLink(int depth) {
        if (!m_shm.ok()) return std::string();
        std::string relative = m_shm.path().substr(kSharedMemory.size() + 1);
        for (int i = 0; i < depth; ++i) {
            relative += "/" + std::string(1, static_cast<char>('a' + i));
            if (::mkdir((kSharedMemory + "/" + relative).c_str(), 0700) != 0) return std::string();
        }
        relative += "/port";
        const std::string link = kSharedMemory + "/" + relative;
        return ::symlink(m_scanner.c_str(), link.c_str()) == 0 ? relative : std::string();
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
    TempFolder m_shm{kSharedMemory};
};

struct NameCase {
    const char* what;
    const char* refusal;  // the end of the refusal's report; null: the name is opened
    std::function<std::u16string(NameParts&)> name;  // empty: could not be made
};

constexpr const char* kOpened = nullptr;
constexpr const char* kLeavesDev = "the name is refused: a link leads out of /dev";
constexpr const char* kBadPart = "the name is refused: an empty, . or .. part";
constexpr const char* kNotAscii = "the name is refused: not plain ASCII";
constexpr const char* kTooLong = "the name is refused: longer than the path limit";
constexpr const char* kTooManyFolders = "the name is refused: holds too many folders";

// Folders held on the way to the scanner through a deep link: /dev, /dev/shm, the test's own.
constexpr int kFoldersAboveDeepLink = 3;
constexpr int kMaxFolders = 8;

// A name of `size` units that names nothing: every unit after "/dev/" is `fill`.
std::u16string name_of_size(size_t size, char16_t fill) {
    return u"/dev/" + std::u16string(size - 5, fill);
}

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

std::u16string made(const std::string& path) {
    return path.empty() ? std::u16string() : to_u16(path);
}

const NameCase kNames[] = {
    {"ItsPath", kOpened, [](NameParts& n) { return to_u16(n.scanner()); }},
    {"RelativeLinkInsideDev", kOpened,
     [](NameParts& n) { return made(n.link(kSharedMemory, "../pts/" + n.number())); }},
    {"AbsoluteLinkInsideDev", kOpened,
     [](NameParts& n) { return made(n.link(kSharedMemory, n.scanner())); }},
    {"LinkToALinkInsideDev", kOpened,
     [](NameParts& n) {
         const std::string first = n.link(kSharedMemory, "../pts/" + n.number());
         return first.empty() ? std::u16string() : made(n.link(kSharedMemory, first));
     }},
    {"AsManyFoldersAsAllowed", kOpened,
     [](NameParts& n) {
         const std::string deep = n.deepLink(kMaxFolders - kFoldersAboveDeepLink);
         return deep.empty() ? std::u16string() : made(kSharedMemory + "/" + deep);
     }},

    {"LinkOutsideDev", "the name is refused: not a path under /dev/",
     [](NameParts& n) { return made(n.linkInTempFolder(n.scanner())); }},
    {"DotPart", kBadPart, [](NameParts& n) { return to_u16("/dev/pts/./" + n.number()); }},
    {"EmptyPart", kBadPart, [](NameParts& n) { return to_u16("/dev//pts/" + n.number()); }},
    {"DotDotPart", kBadPart,
     [](NameParts& n) { return to_u16("/dev/pts/../pts/" + n.number()); }},
    // /dev/fd is a link into /proc, which reopens whatever the process holds.
    {"DevFd", kLeavesDev, [](NameParts& n) { return to_u16("/dev/fd/" + n.descriptor()); }},
    {"LinkIntoProc", kLeavesDev,
     [](NameParts& n) { return made(n.link(kSharedMemory, "/proc/self/fd/" + n.descriptor())); }},
    {"RelativeLinkClimbingOutOfDev", kLeavesDev,
     [](NameParts& n) {
         return made(n.link(kSharedMemory, "../../proc/self/fd/" + n.descriptor()));
     }},
    {"LinkLoop", "the name is refused: too many links",
     [](NameParts& n) {
         const std::string a = kSharedMemory + "/velmor-port-" + std::to_string(::getpid()) + "-1";
         const std::string b = n.link(kSharedMemory, a);  // "-0", leading to "-1"
         return b.empty() || n.link(kSharedMemory, b) != a ? std::u16string() : made(b);
     }},
    // Each wide unit keeps only its low 8 bits when narrowed: U+012F is '/', U+012E '.',
    // U+0100 NUL, which would cut the path short.
    {"UnitsNarrowingToSlashes", kNotAscii,
     [](NameParts& n) { return u"/dev\u012Fpts\u012F" + to_u16(n.number()); }},
    {"UnitsNarrowingToDots", kNotAscii,
     [](NameParts& n) { return u"/dev/pts/\u012E\u012E/pts/" + to_u16(n.number()); }},
    {"UnitNarrowingToNul", kNotAscii,
     [](NameParts& n) { return to_u16(n.scanner()) + u"\u0100tail"; }},
    {"MoreFoldersThanAllowed", kTooManyFolders,
     [](NameParts& n) {
         const std::string deep = n.deepLink(kMaxFolders - kFoldersAboveDeepLink + 1);
         return deep.empty() ? std::u16string() : made(kSharedMemory + "/" + deep);
     }},
    // A short name whose link leads through the folders.
    {"LinkThroughMoreFoldersThanAllowed", kTooManyFolders,
     [](NameParts& n) {
         const std::string deep = n.deepLink(kMaxFolders - kFoldersAboveDeepLink + 1);
         return deep.empty() ? std::u16string() : made(n.link(kSharedMemory, deep));
     }},

    // The system's path limit counts the terminator: a name of PATH_MAX - 1 units is looked
    // for (its one part names nothing), one unit more is refused as it is. So is a far longer
    // one, before its units are judged.
    {"AtThePathLimit", "no such device",
     [](NameParts&) { return name_of_size(PATH_MAX - 1, u'x'); }},
    {"OverThePathLimit", kTooLong, [](NameParts&) { return name_of_size(PATH_MAX, u'x'); }},
    {"FarOverThePathLimit", kTooLong,
     [](NameParts&) { return name_of_size(1 << 20, u'\u012F'); }},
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
    if (GetParam().refusal == kOpened) {
        EXPECT_EQ(claim_outcome(component()), "Claimed false, Claim true");
        EXPECT_TRUE(watch.opened()) << "the watch saw no open";
        EXPECT_TRUE(m_host.errors().empty()) << "a report of a claim that holds";
        scanner().send("OK\n");
        expectCodes({u"OK"});
    } else {
        EXPECT_EQ(claim_outcome(component()), kRefused);
        EXPECT_FALSE(watch.opened()) << "the refused name was opened";
        EXPECT_EQ(m_host.errors().size(), 1U);
        EXPECT_EQ(last_refusal(m_host), GetParam().refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PortPathTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& p) {
                             return std::string(p.param.what);
                         });

}  // namespace
}  // namespace velmor_test
