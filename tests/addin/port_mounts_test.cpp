// The walk to a port looks only into devtmpfs, tmpfs and devpts: a name that reaches any other
// file system under /dev is refused without a lookup there, so a user-space file system whose
// server never answers holds up no claim. The file systems are mounted under /dev/shm in a
// forked child's own mount namespace, which ends with it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "claim_report.h"
#include "forked_child.h"
#include "scanner_fixture.h"
#include "temp_folder.h"

namespace velmor_test {
namespace {

constexpr std::chrono::milliseconds kChildDeadline{10000};
constexpr const char* kOtherFileSystem =
    "the name is refused: reaches a file system other than devtmpfs, tmpfs or devpts";

std::u16string to_u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Mounts a user-space file system at `folder` whose server never answers: the descriptor of
// its device is held and never read, so every request the kernel makes of it waits until the
// child ends. "" when mounted, else why not.
std::string mount_silent_fuse(const std::string& folder) {
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) return std::string("no /dev/fuse: ") + std::strerror(errno);
    const std::string options =
        "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("velmor", folder.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return std::string("no fuse mount: ") + std::strerror(errno);
    }
    return std::string();
}

std::string mount_plain(const std::string& type, const std::string& folder) {
    if (::mount(type.c_str(), folder.c_str(), type.c_str(), MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return "no " + type + " mount: " + std::strerror(errno);
    }
    return std::string();
}

TEST_F(ScannerTest, ANameThroughAnotherFileSystemIsRefusedWithoutALookup) {
    attach(PtyScanner::Mode::kCanonical);
    TempFolder shm("/dev/shm");
    ASSERT_TRUE(shm.ok());
    const std::vector<std::string> types = {"tmpfs", "ramfs", "fuse"};
    for (const std::string& type : types) {
        ASSERT_EQ(::mkdir((shm.path() + "/" + type).c_str(), 0700), 0) << type;
    }
    ForkedChild child([&](ForkedChild::Channel& channel) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            channel.say(std::string("skip: no mount namespace of its own: ") +
                        std::strerror(errno));
            return 0;
        }
        for (const std::string& type : types) {
            const std::string folder = shm.path() + "/" + type;
            const std::string unmounted =
                type == "fuse" ? mount_silent_fuse(folder) : mount_plain(type, folder);
            if (!unmounted.empty()) {
                channel.say(type + ": skipped, " + unmounted);
                continue;
            }
            // A link to the scanner on a file system that takes one; the fuse name is walked
            // into a folder nobody answers for.
            const std::string name = folder + "/port";
            if (type != "fuse" && ::symlink(scanner().path().c_str(), name.c_str()) != 0) {
                channel.say(type + ": no link");
                continue;
            }
            component().setText(u"Port", to_u16(name));
            std::string outcome = claim_outcome(component());
            if (outcome == kRefused) {
                outcome = last_refusal(m_host);
            } else {
                scanner().send("OK\n");
                outcome += m_host.waitForEvents(1, kDeadline) ? ", a code came" : ", no code";
            }
            component().call(u"Close");
            channel.say(type + ": " + outcome);
        }
        return 0;
    });
    ASSERT_TRUE(child.started());
    std::string said;
    ASSERT_TRUE(child.heard(&said, kChildDeadline)) << "waited for the tmpfs claim";
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "tmpfs: Claimed false, Claim true, a code came");
    ASSERT_TRUE(child.heard(&said, kChildDeadline)) << "waited for the ramfs claim";
    EXPECT_EQ(said, std::string("ramfs: ") + kOtherFileSystem);
    ASSERT_TRUE(child.heard(&said, kChildDeadline))
        << "waited for the claim through a user-space file system that never answers";
    if (said.rfind("fuse: skipped", 0) == 0) {
        std::printf("not checked here: %s\n", said.c_str());
    } else {
        EXPECT_EQ(said, std::string("fuse: ") + kOtherFileSystem);
    }
    EXPECT_EQ(child.finish(kChildDeadline), "exit 0");
}

}  // namespace
}  // namespace velmor_test
