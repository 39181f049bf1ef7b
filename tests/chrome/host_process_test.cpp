// The Chrome host as a process: origin check, read loop and dispatch, the service's and the
// sites' replies and errors, framing faults and chunking, all compared byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <ostream>

#include "host_test_support.h"

using chrome_test::Host;
using chrome_test::error_text;
using chrome_test::init_call;
using chrome_test::init_call_reply;
using chrome_test::kInitReply;
using chrome_test::parse;
using velmor_test::FrameDriver;
using velmor_test::length_prefix;
using chrome_test::wire_frame;

namespace {

// Upper-cases every byte through unsigned char, since std::toupper on a negative char value is
// undefined; OtherCase uses it to build an origin that differs from the allowed one only in letter
// case.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// ---- Origin check

struct OriginCase {
    // Case label, printed by PrintTo and used by the table's lambda as the generated test name.
    const char* name;
    // Command-line arguments given to the host after its program name.
    std::vector<std::string> args;
    // Program name to give the host as argv[0]; empty keeps the default, and the test skips
    // non-empty ones when the host is started through a runner.
    std::string argv0;
    // True when the host must answer the one init with its framed reply and exit 0; false when it
    // must write nothing and exit 1.
    bool accepted;
};
// Lets gtest print only the case name, not the struct's bytes, when a case fails.
void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

class OriginCheck : public ::testing::TestWithParam<OriginCase> {};

// Each case sends one init frame and closes the input, so the whole output can be compared: an
// accepted host writes exactly one framed kInitReply, a refused one writes nothing at all.
TEST_P(OriginCheck, AcceptsOnlyTheAllowedOriginTrimmedOfSpaces) {
    const OriginCase& c = GetParam();
    // Through a runner, argv[0] is the runner's choice, so the cases that set the program name
    // cannot be tested there.
    if (!c.argv0.empty() && !chrome_test::host_runner().empty()) {
        GTEST_SKIP() << "the runner gives the host its own name as argv[0]";
    }
    FrameDriver driver;
    ASSERT_TRUE(chrome_test::start_host(driver, chrome_test::host_path(), c.args, {}, c.argv0));
    driver.writeFrame("{\"type\":0}");
    driver.closeInput();
    std::string out;
    ASSERT_TRUE(driver.readToEnd(out)) << driver.lastError();
    if (c.accepted) {
        EXPECT_EQ(wire_frame(kInitReply), out);
        EXPECT_EQ(0, driver.waitExit());
    } else {
        EXPECT_EQ("", out);
        EXPECT_EQ(1, driver.waitExit());
    }
}

// The allowed origin comes from a build-time macro, so the table below follows whatever origin the
// build accepts.
const std::string kOrigin = VELMOR_ALLOWED_ORIGIN;

// Only plain spaces around the origin are trimmed: a tab before or a line feed after is refused,
// the match is case-sensitive, dropping the last character is refused, and no argument at all is
// refused; the origin may also follow other arguments or stand as argv[0].
INSTANTIATE_TEST_SUITE_P(
    Table, OriginCheck,
    ::testing::Values(
        OriginCase{"Exact", {kOrigin}, "", true},
        OriginCase{"SpacesAround", {"  " + kOrigin + " "}, "", true},
        OriginCase{"AfterOtherArguments", {"--parent-window=0", "x", kOrigin}, "", true},
        OriginCase{"AsProgramName", {}, kOrigin, true},
        OriginCase{"TabBefore", {"\t" + kOrigin}, "", false},
        OriginCase{"LineFeedAfter", {kOrigin + "\n"}, "", false},
        OriginCase{"OtherCase", {upper(kOrigin)}, "", false},
        OriginCase{"WithoutSlash", {kOrigin.substr(0, kOrigin.size() - 1)}, "", false},
        OriginCase{"OtherExtension", {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, "",
                   false},
        OriginCase{"NoArguments", {}, "", false}),
    [](const ::testing::TestParamInfo<OriginCase>& p) { return std::string(p.param.name); });

// ---- Read loop, init, create, release, quit

TEST(HostLoop, EmptyInputEndsWithStatusZeroAndNoOutput) {
    // Closing the input before any frame must end the host with no output and status 0.
    Host host;
    ASSERT_TRUE(host.started);
    host.driver.closeInput();
    std::string extra;
    EXPECT_TRUE(host.driver.outputEnds(extra)) << host.driver.lastError();
    EXPECT_EQ(0, host.driver.waitExit());
}

// Only two of the four prefix bytes arrive before the input ends: a partial prefix counts as a
// normal end, not a failure.
TEST(HostLoop, InputEndingInsideALengthPrefixEndsNormally) {
    Host host;
    host.driver.writeRaw(std::string("\x05\x00", 2));
    host.driver.closeInput();
    std::string extra;
    EXPECT_TRUE(host.driver.outputEnds(extra)) << host.driver.lastError();
    EXPECT_EQ(0, host.driver.waitExit());
}

TEST(HostLoop, InitIsAnsweredWith24BytesAndALineEndCountedByThePrefix) {
    Host host;
    host.send("{\"type\":0,\"version\":\"8.3.10\",\"userAgent\":\"Chrome\"}");
    host.driver.closeInput();
    std::string out;
    ASSERT_TRUE(host.driver.readToEnd(out)) << host.driver.lastError();
    // 25 with a line feed; 26 (0x1A, which must not read as an end of file) with CR LF.
    const char length = static_cast<char>(24 + chrome_test::line_end().size());
    // The length fits one byte, so the expected prefix is that byte followed by three zero bytes,
    // the low byte first.
    EXPECT_EQ(std::string(1, length) + std::string("\x00\x00\x00", 3) +
                  "{\"retVal\":true,\"type\":1}" + chrome_test::line_end(),
              out);
    EXPECT_EQ(0, host.driver.waitExit());
}

TEST(HostLoop, PrefixesHoldingLineFeedOrEndOfFileBytesPassUnaltered) {
    Host host;
    // A request of 26 bytes: its prefix starts with 0x1A.
    const std::string request = "{\"type\":0,\"version\":\"abc\"}";
    // Guards the premise: a request of any other size would not give a prefix starting with 0x1A.
    ASSERT_EQ(26u, request.size());
    host.send(request);
    EXPECT_EQ(kInitReply, host.next("the reply to a request of 26 bytes"));
    // A reply of 0x10A bytes on the wire: its prefix starts with 0x0A.
    const size_t overhead = chrome_test::wire(init_call_reply(1)).size() + 9;  // "pad":"...",
    // Worked: the reply's wire size is overhead plus the pad, so a pad of 0x10A minus overhead
    // makes it exactly 0x10A (266) bytes; the nine bytes added to overhead are the text "pad":"",
    // that the echoed member contributes besides the pad itself.
    const std::string pad(0x10A - overhead, 'p');
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":1,\"method\":\"init\",\"params\":[],\"pad\":\"" +
              pad + "\"}");
    std::string raw;
    ASSERT_TRUE(host.driver.readFrame(raw)) << host.driver.lastError();
    // Reading exactly 0x10A raw bytes shows the prefix whose first byte is 0x0A reached the reader
    // unaltered.
    EXPECT_EQ(0x10Au, raw.size());
    host.quit();
}

TEST(HostLoop, ServiceAnswersACallOfInitByteForByte) {
    Host host;
    host.send("{\"type\":0}");
    EXPECT_EQ(kInitReply, host.next("init reply"));
    // The reply lists the request's members in sorted order and adds properties, retVal and
    // writable_properties; params comes back null although the request sent [].
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":7,\"method\":\"init\",\"params\":[]}");
    EXPECT_EQ("{\"cls_id\":0,\"method\":\"init\",\"params\":null,\"properties\":{},\"query_id\":7,"
              "\"retVal\":null,\"type\":2,\"writable_properties\":[]}\n",
              host.next("the reply to init"));
    host.quit();
}

TEST(HostLoop, CreateAnswersTheServiceDescription) {
    Host host;
    // Each create of AddInServiceEx makes a new service under the next cls_id: 0 here, 1 below.
    host.send("{\"type\":4,\"create\":\"AddInServiceEx\"}");
    EXPECT_EQ("{\"cls_id\":0,\"cls_name\":\"AddInServiceEx\",\"methods\":[\"createInstance\","
              "\"init\",\"loadAddIn\",\"releaseObject\",\"setLocale\"],\"properties\":{},"
              "\"type\":5,\"writable_properties\":[]}\n",
              host.next("the description"));
    // A query_id, even a string one, is copied into the description as it was sent.
    host.send("{\"type\":4,\"create\":\"AddInServiceEx\",\"query_id\":\"q-1\"}");
    EXPECT_EQ("{\"cls_id\":1,\"cls_name\":\"AddInServiceEx\",\"methods\":[\"createInstance\","
              "\"init\",\"loadAddIn\",\"releaseObject\",\"setLocale\"],\"properties\":{},"
              "\"query_id\":\"q-1\",\"type\":5,\"writable_properties\":[]}\n",
              host.next("the description with query_id"));
    // Another class name, or none, creates nothing.
    host.send("{\"type\":4,\"create\":\"AddInSite\"}");
    host.send("{\"type\":4}");
    // Turns init_call(40)'s "cls_id":0 into "cls_id":2 by replacing those ten characters in place;
    // only services 0 and 1 exist, so object 2 must answer Invalid operation, and that error being
    // the next message shows the two creates above wrote nothing.
    host.send(init_call(40).replace(init_call(40).find("\"cls_id\":0"), 10, "\"cls_id\":2"));
    EXPECT_EQ(error_text(2, "Invalid operation", 2, 40), host.next("the error for object 2"));
    host.quit();
}

// Each init makes a service: the first is object 0, the second object 1.
TEST(HostLoop, TwoInitsMakeTwoServicesAndACallWithoutClsIdGoesToObjectZero) {
    Host host;
    host.send("{\"type\":0}");
    host.send("{\"type\":0}");
    EXPECT_EQ(kInitReply, host.next("first init reply"));
    EXPECT_EQ(kInitReply, host.next("second init reply"));
    host.send("{\"type\":2,\"cls_id\":1,\"query_id\":3,\"method\":\"init\",\"params\":[]}");
    EXPECT_EQ(init_call_reply(3, 1), host.next("the second service's reply"));
    // Without cls_id the call goes to object 0, as init_call_reply(4, 0) records.
    host.send("{\"type\":2,\"query_id\":4,\"method\":\"init\",\"params\":[]}");
    EXPECT_EQ(init_call_reply(4, 0), host.next("object 0's reply"));
    host.quit();
}

struct TypeCase {
    const char* name;
    std::string message;
    std::string reply;  // "" for none
};
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

class TypeMember : public ::testing::TestWithParam<TypeCase> {};

// After the init, each message either yields the listed reply or nothing, and
// expectNothingBefore(99) then checks it left nothing else behind.
TEST_P(TypeMember, IsReadAsANumberOrTheMessageIsSkipped) {
    Host host;
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    host.send(GetParam().message);
    if (!GetParam().reply.empty()) {
        EXPECT_EQ(GetParam().reply, host.next("the reply"));
    }
    host.expectNothingBefore(99);
    host.quit();
}

// Worked cases: type 2.5 is read as 2 and the reply still echoes 2.5 as sent; false reads as 0 and
// is an init; 4294967298 lies past 32 bits and is skipped; a text cut short still yields the init
// parsed before the cut.
INSTANTIATE_TEST_SUITE_P(
    Table, TypeMember,
    ::testing::Values(
        TypeCase{"FalseIsInit", "{\"type\":false}", kInitReply},
        TypeCase{"TrueIsIgnored", "{\"type\":true}", ""},
        TypeCase{"StringIsIgnored", "{\"type\":\"2\",\"method\":\"init\",\"params\":[]}", ""},
        TypeCase{"RealIsCutTowardZero",
                 "{\"type\":2.5,\"cls_id\":0,\"query_id\":5,\"method\":\"init\",\"params\":[]}",
                 "{\"cls_id\":0,\"method\":\"init\",\"params\":null,\"properties\":{},"
                 "\"query_id\":5,\"retVal\":null,\"type\":2.5,\"writable_properties\":[]}\n"},
        TypeCase{"NegativeIsIgnored", "{\"type\":-2}", ""},
        TypeCase{"UnusedTypeIsIgnored", "{\"type\":7}", ""},
        TypeCase{"OutOfRangeIsIgnored", "{\"type\":4294967298}", ""},
        TypeCase{"MissingIsIgnored", "{\"cls_id\":0}", ""},
        TypeCase{"NotJson", "this is not json", ""},
        TypeCase{"NotAnObject", "[0]", ""},
        TypeCase{"Empty", "", ""},
        TypeCase{"StringClsIdIsSkipped",
                 "{\"type\":2,\"cls_id\":\"0\",\"query_id\":5,\"method\":\"init\",\"params\":[]}",
                 ""},
        // Only requests and releases address an object; the others ignore an unusable cls_id.
        TypeCase{"NegativeClsIdOfAReleaseIsSkipped", "{\"type\":10,\"cls_id\":-1}", ""},
        TypeCase{"StringClsIdOfAReleaseIsSkipped", "{\"type\":10,\"cls_id\":\"0\"}", ""},
        TypeCase{"InitIgnoresAnUnusableClsId", "{\"type\":0,\"cls_id\":-1}", kInitReply},
        TypeCase{"CreateIgnoresAnUnusableClsId",
                 "{\"type\":4,\"create\":\"AddInServiceEx\",\"cls_id\":[1],\"query_id\":3}",
                 "{\"cls_id\":1,\"cls_name\":\"AddInServiceEx\",\"methods\":[\"createInstance\","
                 "\"init\",\"loadAddIn\",\"releaseObject\",\"setLocale\"],\"properties\":{},"
                 "\"query_id\":3,\"type\":5,\"writable_properties\":[]}\n"},
        TypeCase{"TruncatedTextIsHandledAsFarAsParsed", "{\"type\":0, \"version\": [", kInitReply},
        // The parser gives up on nesting this deep; the host skips the message and lives on.
        TypeCase{"DeeplyNestedIsSkipped", "{\"type\":0,\"v\":" + std::string(100000, '['), ""}),
    [](const ::testing::TestParamInfo<TypeCase>& p) { return std::string(p.param.name); });

// A site is still alive when quit arrives; the quit must end the host just as cleanly.
TEST(HostLoop, QuitEndsWithStatusZeroAndNoOutputWithObjectsAlive) {
    Host host;
    host.makeSite(1);
    host.quit();
}

// Four unusable cls_id values, among them 4294967296, one past the 32-bit range, each on a fresh
// host: quit (type 12) ignores the member and still ends the output with status 0.
TEST(HostLoop, QuitIgnoresAnUnusableClsId) {
    for (const char* clsId : {"-1", "\"x\"", "4294967296", "{}"}) {
        Host host;
        host.send("{\"type\":0}");
        ASSERT_EQ(kInitReply, host.next("init reply"));
        host.send(std::string("{\"type\":12,\"cls_id\":") + clsId + "}");
        std::string extra;
        EXPECT_TRUE(host.driver.outputEnds(extra)) << "cls_id " << clsId << ": "
                                                   << host.driver.lastError();
        EXPECT_EQ(0, host.driver.waitExit()) << "cls_id " << clsId;
    }
}

// Two services exist; releasing object 1 twice and an object that never existed must write
// nothing.
TEST(HostLoop, ReleaseOfUnknownOrReleasedObjectWritesNothing) {
    Host host;
    host.send("{\"type\":0}");
    host.send("{\"type\":0}");
    EXPECT_EQ(kInitReply, host.next("init reply"));
    EXPECT_EQ(kInitReply, host.next("init reply"));
    host.send("{\"type\":10,\"cls_id\":1}");
    host.send("{\"type\":10,\"cls_id\":1}");
    host.send("{\"type\":10,\"cls_id\":12345}");
    host.expectNothingBefore(20);
    // A request to the released object is answered with an error, not a crash.
    host.send("{\"type\":2,\"cls_id\":1,\"query_id\":21,\"method\":\"init\",\"params\":[]}");
    // The third argument of error_text here is 2 for the call and 8 for the property read below.
    EXPECT_EQ(error_text(1, "Invalid operation", 2, 21), host.next("the error"));
    host.send("{\"type\":8,\"cls_id\":1,\"query_id\":22,\"property\":\"x\"}");
    EXPECT_EQ(error_text(1, "Invalid operation", 8, 22), host.next("the error"));
    host.quit();
}

// The service releases itself by its own call and still sends that call's reply with retVal true;
// only the next request finds object 0 gone.
TEST(HostLoop, ServiceThatReleasesItselfStillAnswersThatCall) {
    Host host;
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":1,\"method\":\"releaseObject\",\"params\":[0]}");
    EXPECT_EQ("{\"cls_id\":0,\"method\":\"releaseObject\",\"params\":[0],\"properties\":{},"
              "\"query_id\":1,\"retVal\":true,\"type\":2,\"writable_properties\":[]}\n",
              host.next("the reply of the released service"));
    host.send(init_call(2));
    EXPECT_EQ(error_text(0, "Invalid operation", 2, 2), host.next("object 0 is gone"));
    host.quit();
}

// The prefix announces 50 bytes but only the 10 of an init arrive before the input closes; the
// host treats those 10 as the message and answers the init.
TEST(HostLoop, MessageCutShortByTheEndOfInputIsHandledAsItArrived) {
    Host host;
    host.driver.writeRaw(length_prefix(50) + "{\"type\":0}");
    host.driver.closeInput();
    std::string out;
    ASSERT_TRUE(host.driver.readToEnd(out)) << host.driver.lastError();
    EXPECT_EQ(wire_frame(kInitReply), out);
    EXPECT_EQ(0, host.driver.waitExit());
}

// A zero-length frame is passed over and the frame after it is read on the right boundary.
TEST(HostLoop, FrameOfLengthZeroIsSkipped) {
    Host host;
    host.driver.writeRaw(length_prefix(0));
    host.send("{\"type\":0}");
    EXPECT_EQ(kInitReply, host.next("init reply"));
    host.quit();
}

TEST(HostLoop, TextAfterAZeroByteIsIgnored) {
    Host host;
    // 21 bytes: two ten-byte inits around a zero byte; the text ends at the zero, so one init
    // reply comes and nothing else.
    host.send(std::string("{\"type\":0}\0{\"type\":0}", 21));
    EXPECT_EQ(kInitReply, host.next("one init reply"));
    host.expectNothingBefore(3);
    host.quit();
}

TEST(HostLoop, LargeMessageArrivingInPiecesIsReadWhole) {
    // Far more than a pipe holds, so the host's reads return it in pieces.
    Host host;
    // 600000 bytes of version text make the init frame far larger than a pipe's buffer.
    const std::string version(600000, 'v');
    host.send("{\"type\":0,\"version\":\"" + version + "\"}");
    EXPECT_EQ(kInitReply, host.next("init reply"));
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":1,\"method\":\"init\",\"params\":[],\"pad\":\"" +
              std::string(300000, 'p') + "\"}");
    const std::string reply = host.next("the padded reply");
    // Worked: the reply with an empty pad and query_id 1 is 129 bytes, sorted members and a line
    // feed included, so the 300000-byte pad gives 300129.
    EXPECT_EQ(129u + 300000u, reply.size());
    host.quit();
}

TEST(HostLoop, FrameAnnouncingMoreThanTheMaximumIsSkippedAndFramingKept) {
    Host host;
    // One byte over 64 MiB, the size the next test calls the most a browser sends: the frame must
    // be skipped whole.
    const uint32_t tooLong = 64u * 1024u * 1024u + 1u;
    std::string body(tooLong, ' ');
    // The ten characters replaced hold an init, so an init reply here would mean the oversized
    // body was parsed.
    body.replace(0, 10, "{\"type\":0}");  // would be an init if it were read
    // Pushing 64 MiB through a pipe takes time, hence the longer deadline.
    ASSERT_TRUE(host.driver.writeRaw(length_prefix(tooLong) + body, std::chrono::seconds(60)));
    // Gives back the test's own copy of the body before the host is measured.
    body.clear();
    body.shrink_to_fit();
    host.send(init_call(5));
    // Object 0 does not exist: the skipped frame made no service.
    EXPECT_EQ(error_text(0, "Invalid operation", 2, 5), host.next("the error after the skip"));
    host.send("{\"type\":0}");
    EXPECT_EQ(kInitReply, host.next("init reply after the skip"));
    // The host's peak stays under 48 MiB only if it never held the 64 MiB body.
    EXPECT_LT(host.driver.peakRssKiB(), 48 * 1024) << "the skipped frame was allocated";
    host.quit();
}

TEST(HostLoop, ReadBufferIsGivenBackAfterALargeMessage) {
    // Under AddressSanitizer freed memory waits in a quarantine; without one it goes back as
    // it does in the product. (The option means nothing to other builds.)
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The test's own ASAN_OPTIONS are kept and quarantine_size_mb=0 appended, so a sanitized host
    // does not hold freed blocks where the RSS reading would count them.
    Host host({"ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":quarantine_size_mb=0"});
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    host.expectNothingBefore(1);
    // The baseline is read only after the host has answered the init and fallen silent.
    const long before = host.driver.rssKiB();
    // 64 MiB, the most a browser sends, for a property that no object has: no answer. Taking
    // and parsing it lasts long where the host runs emulated on a busy machine.
    const std::chrono::seconds kBulkDeadline{120};
    const std::string head = "{\"type\":6,\"cls_id\":0,\"property\":\"x\",\"value\":\"";
    // Worked: head, the fill of 64 MiB minus head minus 2, and the two closing characters come to
    // exactly 64 MiB.
    std::string message = head + std::string(64 * 1024 * 1024 - head.size() - 2, 'v') + "\"}";
    ASSERT_TRUE(host.driver.writeFrame(message, kBulkDeadline)) << host.driver.lastError();
    // Swapping with an empty string frees the test's 64 MiB before the host is measured.
    std::string().swap(message);
    host.expectNothingBefore(2, kBulkDeadline);
    const long after = host.driver.rssKiB();
    RecordProperty("rss_before_kib", static_cast<int>(before));
    RecordProperty("rss_after_kib", static_cast<int>(after));
    std::printf("host RSS %ld KiB before, %ld KiB after one 64 MiB message (peak %ld KiB)\n",
                before, after, host.driver.peakRssKiB());
    // A zero baseline would mean RSS could not be read, leaving the next check meaningless.
    EXPECT_GT(before, 0);
    // Allows 8 MiB of growth, far below the 64 MiB message, so a host that kept its read buffer
    // fails.
    EXPECT_LT(after, before + 8 * 1024) << "the host kept the message's memory";
    host.quit();
}

TEST(HostLoop, HugeAnnouncedLengthAtTheEndOfInputAllocatesNothing) {
    Host host;
    // 0xFFFFFFFF bytes are announced with only ten behind them, then the input closes: the host
    // must end normally without first allocating the announced size.
    host.driver.writeRaw(length_prefix(0xFFFFFFFFu) + "{\"type\":0}");
    host.driver.closeInput();
    std::string extra;
    EXPECT_TRUE(host.driver.outputEnds(extra)) << host.driver.lastError();
    EXPECT_EQ(0, host.driver.waitExit());
}

// ---- Object model errors and silent cases of the service

struct ServiceCase {
    const char* name;
    // The single request sent after the init.
    std::string request;
    std::string reply;  // "" for none
};
void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

class ServiceRequest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceRequest, IsAnsweredAsTheObjectModelSays) {
    Host host;
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    host.send(GetParam().request);
    if (!GetParam().reply.empty()) {
        EXPECT_EQ(GetParam().reply, host.next("the answer"));
    }
    host.expectNothingBefore(77);
    host.quit();
}

// A missing params, method, property name or load argument is an error, while an unknown method
// and property access on the service get no answer; unknown members such as z come back in the
// reply in sorted place.
INSTANTIATE_TEST_SUITE_P(
    Table, ServiceRequest,
    ::testing::Values(
        ServiceCase{"CallWithoutParams", "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"init\"}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"CallWithoutMethod", "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"params\":[]}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"CallWithNumericMethod",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":3,\"params\":[]}",
                    // refused while the members are read, before the call counts as a call
                    error_text(0, "Invalid arguments", 2, 5)},
        ServiceCase{"UnknownMethodIsSilent",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"nope\",\"params\":[]}", ""},
        ServiceCase{"GetPropertyIsSilent", "{\"type\":8,\"cls_id\":0,\"query_id\":5,\"property\":\"a\"}",
                    ""},
        ServiceCase{"SetPropertyIsSilent",
                    "{\"type\":6,\"cls_id\":0,\"query_id\":5,\"property\":\"a\",\"value\":1}", ""},
        ServiceCase{"GetPropertyWithoutName", "{\"type\":8,\"cls_id\":0,\"query_id\":5}",
                    error_text(0, "Invalid arguments", 8, 5)},
        ServiceCase{"SetPropertyWithoutName", "{\"type\":6,\"cls_id\":0,\"query_id\":5,\"value\":1}",
                    error_text(0, "Invalid arguments", 6, 5)},
        ServiceCase{"ExtraMembersComeBack",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":\"abc\",\"method\":\"init\",\"params\":[],"
                    "\"z\":{\"k\":[1,2]}}",
                    "{\"cls_id\":0,\"method\":\"init\",\"params\":null,\"properties\":{},"
                    "\"query_id\":\"abc\",\"retVal\":null,\"type\":2,\"writable_properties\":[],"
                    "\"z\":{\"k\":[1,2]}}\n"},
        ServiceCase{"LoadWithoutName",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"loadAddIn\",\"params\":[]}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"LoadWithoutLocation",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"loadAddIn\",\"params\":[\"A\"]}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"LoadWithNumericLocation",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"loadAddIn\","
                    "\"params\":[\"A\",5]}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"CreateInstanceOfUnknownName",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"createInstance\","
                    "\"params\":[\"Dev.Scandor\"]}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"SetLocaleWithoutLocale",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"setLocale\",\"params\":[]}",
                    error_text(0, "Invalid arguments", 1, 5)},
        ServiceCase{"ReleaseObjectWithoutId",
                    "{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"releaseObject\","
                    "\"params\":[]}",
                    error_text(0, "Invalid arguments", 1, 5)}),
    [](const ::testing::TestParamInfo<ServiceCase>& p) { return std::string(p.param.name); });

// Worked: the first property read without a name reports 1, left by the init call before it, and
// only the second reports 8, so the number in the error carries over from the request that last
// set it.
TEST(HostLoop, ErrorNumberFollowsTheLastRequestThatSetIt) {
    Host host;
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    host.send(init_call(1));
    ASSERT_EQ(init_call_reply(1), host.next("init call reply"));
    host.send("{\"type\":8,\"cls_id\":0,\"query_id\":2}");
    EXPECT_EQ(error_text(0, "Invalid arguments", 1, 2), host.next("the error"));
    host.send("{\"type\":8,\"cls_id\":0,\"query_id\":3}");
    EXPECT_EQ(error_text(0, "Invalid arguments", 8, 3), host.next("the error after a reset"));
    host.quit();
}

// ---- Sites: properties and methods through site and adapter

class SiteTest : public ::testing::Test {
protected:
    // makeSite(1) leaves service 0 and its probe site with cls_id 1; every test here addresses
    // that site.
    void SetUp() override {
        ASSERT_TRUE(host.started);
        site = host.makeSite(1);
        ASSERT_EQ(1u, site);  // service 0, its probe site 1
    }
    void TearDown() override { host.quit(); }

    // Sends a site call and returns the next message, which the tests take as its answer.
    std::string call(unsigned query, const std::string& method, const std::string& params) {
        host.send(host.siteCall(site, query, method, params));
        return host.next(method.c_str());
    }
    // Builds the expected reply with its members in sorted order; params and retVal are spliced
    // raw, so callers pass them already JSON-encoded.
    std::string reply(unsigned query, const std::string& method, const std::string& params,
                      const std::string& retVal) {
        return "{\"cls_id\":" + std::to_string(site) + ",\"method\":\"" + method +
               "\",\"params\":" + params + ",\"properties\":{},\"query_id\":" +
               std::to_string(query) + ",\"retVal\":" + retVal +
               ",\"type\":2,\"writable_properties\":[]}\n";
    }

    Host host;
    // cls_id of the site under test; ReleasedSiteAnswersErrorsAndReleaseObjectWorks points it at a
    // newer site midway.
    unsigned site = 0;
};

TEST_F(SiteTest, PropertiesAreWrittenAndReadInEitherLanguage) {
    EXPECT_EQ(reply(10, "setPropertyValue", "[\"Speed\",19200]", "null"),
              call(10, "setPropertyValue", "[\"Speed\",19200]"));
    EXPECT_EQ(reply(11, "getPropertyValue", "[\"Speed\"]", "19200"),
              call(11, "getPropertyValue", "[\"Speed\"]"));
    EXPECT_EQ(reply(12, "getPropertyValue", "[\"\\u0421\\u043a\\u043e\\u0440\\u043e\\u0441\\u0442\\u044c\"]",
                    "19200"),
              call(12, "getPropertyValue", "[\"Скорость\"]"));
    // Claimed reads false while no claim has been made.
    EXPECT_EQ(reply(13, "getPropertyValue", "[\"Claimed\"]", "false"),
              call(13, "getPropertyValue", "[\"Claimed\"]"));
}

struct SiteErrorCase {
    const char* name;
    const char* method;
    const char* params;
    const char* error;  // "" for no message at all
};
void PrintTo(const SiteErrorCase& c, std::ostream* out) { *out << c.name; }

class SiteErrors : public SiteTest, public ::testing::WithParamInterface<SiteErrorCase> {};

// Every error here is expected with 1 as its third field; the site method that does not exist
// expects no message at all.
TEST_P(SiteErrors, AreAnsweredWithTheirTexts) {
    const SiteErrorCase& c = GetParam();
    host.send(host.siteCall(site, 30, c.method, c.params));
    if (*c.error != 0) {
        EXPECT_EQ(error_text(site, c.error, 1, 30), host.next("the error"));
    }
    host.expectNothingBefore(31);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiteErrors,
    ::testing::Values(
        SiteErrorCase{"UnknownPropertyRead", "getPropertyValue", "[\"Nope\"]", "Property not found"},
        SiteErrorCase{"UnknownPropertyWrite", "setPropertyValue", "[\"Nope\",1]", "Property not found"},
        SiteErrorCase{"RefusedWrite", "setPropertyValue", "[\"Speed\",\"fast\"]", "Property error"},
        SiteErrorCase{"UnknownMethod", "callExt", "[\"Nope\"]", "Method not found"},
        SiteErrorCase{"CaseMatters", "callExt", "[\"claim\"]", "Method not found"},
        SiteErrorCase{"ReadWithoutName", "getPropertyValue", "[]", "Invalid arguments"},
        SiteErrorCase{"WriteWithoutValue", "setPropertyValue", "[\"Speed\"]", "Invalid arguments"},
        SiteErrorCase{"WriteOfNull", "setPropertyValue", "[\"Speed\",null]", "Invalid arguments"},
        SiteErrorCase{"WriteOfEmptyArray", "setPropertyValue", "[\"Speed\",[]]", "Invalid arguments"},
        SiteErrorCase{"WriteWithNumericName", "setPropertyValue", "[5,1]", "Invalid arguments"},
        SiteErrorCase{"CallWithEmptyParams", "callExt", "[]", "Invalid arguments"},
        SiteErrorCase{"CallWithNullName", "callExt", "[null]", "Invalid arguments"},
        SiteErrorCase{"CallWithNumericName", "callExt", "[5]", "Invalid arguments"},
        SiteErrorCase{"SiteMethodThatDoesNotExist", "bogus", "[\"x\"]", ""}),
    [](const ::testing::TestParamInfo<SiteErrorCase>& p) { return std::string(p.param.name); });

TEST_F(SiteTest, WriteOfZeroFalseOrEmptyTextReachesTheComponent) {
    // Each is passed on (not refused as missing); the component refuses the wrong kinds.
    EXPECT_EQ(error_text(site, "Property error", 1, 40),
              call(40, "setPropertyValue", "[\"Speed\",false]"));
    // An empty text is accepted for Port and read back as "".
    EXPECT_EQ(reply(41, "setPropertyValue", "[\"Port\",\"\"]", "null"),
              call(41, "setPropertyValue", "[\"Port\",\"\"]"));
    EXPECT_EQ(reply(42, "getPropertyValue", "[\"Port\"]", "\"\""),
              call(42, "getPropertyValue", "[\"Port\"]"));
}

// True when the platform macro starts with "Win".
bool windows_host() { return std::string(VELMOR_PLATFORM).compare(0, 3, "Win") == 0; }

// A claim the add-in refuses is answered as one that holds, and the add-in's report of why
// comes first, under the host's own next query id; reading Claimed (true: the port cannot be
// opened) reports nothing. The port opens but is no serial line (the Windows reader's words
// for it are its own).
TEST_F(SiteTest, ARefusedClaimIsReportedBeforeTheCallsOrdinaryReply) {
    // On Windows the device \\.\NUL, its backslashes doubled once for JSON and once more for the
    // C++ literal; elsewhere /dev/null.
    const std::string port = windows_host() ? "\\\\\\\\.\\\\NUL" : "/dev/null";  // as JSON
    const std::string setPort = "[\"Port\",\"" + port + "\"]";
    ASSERT_EQ(reply(10, "setPropertyValue", setPort, "null"),
              call(10, "setPropertyValue", setPort));
    // Fixed start of the expected report: an addError callback with code 1001, the name Scandor
    // and the port as set.
    const std::string head = "{\"cls_id\":" + std::to_string(site) +
                             ",\"method\":\"addError\",\"params\":[1001,\"Scandor\",\"Port " + port +
                             " cannot be claimed: ";
    // Empty on Windows, where only the start and end of the report are checked; elsewhere the
    // whole text is compared.
    const std::string reason = windows_host() ? "" : "not a serial line";
    struct Claim {
        const char* method;
        const char* params;
    };
    // A claim by method and a claim by writing Claimed true are both refused the same way.
    const Claim kClaims[] = {{"callExt", "[\"Claim\"]"},
                             {"setPropertyValue", "[\"Claimed\",true]"}};
    unsigned query = 11;
    for (const Claim& c : kClaims) {
        SCOPED_TRACE(c.method);
        host.send(host.siteCall(site, query, c.method, c.params));
        // The report carries query+1, the host's own next id, so each claim uses two ids and the
        // next request starts two later.
        const std::string tail = "\",0],\"query_id\":" + std::to_string(query + 1) + ",\"type\":15}\n";
        const std::string report = host.next("the report of the refusal");
        // Keeps both substr calls in range and requires some reason text between head and tail.
        ASSERT_GT(report.size(), head.size() + tail.size()) << report;
        EXPECT_EQ(head, report.substr(0, head.size()));
        EXPECT_EQ(tail, report.substr(report.size() - tail.size()));
        if (!reason.empty()) {
            EXPECT_EQ(head + reason + tail, report);
        }
        EXPECT_EQ(reply(query, c.method, c.params, "null"), host.next("the call's reply"));
        query += 2;
    }
    // After the refusals, Claimed reads true.
    EXPECT_EQ(reply(query, "getPropertyValue", "[\"Claimed\"]", "true"),
              call(query, "getPropertyValue", "[\"Claimed\"]"));
    host.expectNothingBefore(query + 1);
}

TEST_F(SiteTest, CallExtReturnsTheNameInParams) {
    EXPECT_EQ(reply(50, "callExt", "[\"Close\"]", "null"), call(50, "callExt", "[\"Close\"]"));
    // A method without parameters leaves the arguments as the page sent them.
    EXPECT_EQ(reply(51, "callExt", "[\"Close\",1,2]", "null"),
              call(51, "callExt", "[\"Close\",1,2]"));
}

// A call's arguments: the method's name and `count` zeros.
std::string name_and_zeros(const char* method, size_t count) {
    std::string params = std::string("[\"") + method + "\"";
    // Each zero adds ",0", two bytes, plus one for the closing bracket; ("Close", 2) gives
    // ["Close",0,0].
    params.reserve(params.size() + 2 * count + 1);
    for (size_t i = 0; i < count; ++i) params += ",0";
    return params + "]";
}

TEST_F(SiteTest, ACallOfManyValuesWithinTheBoundIsServedAsItCame) {
    // 60000 zeros make a call of about 120 KB that must still be served whole, every value echoed.
    const std::string within = name_and_zeros("Close", 60000);
    host.send(host.siteCall(site, 80, "callExt", within));
    EXPECT_EQ(reply(80, "callExt", within, "null"), host.nextMessage("a call within the bound"));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakIsMeasurable = false;  // the sanitizers keep freed memory and shadows
#else
constexpr bool kPeakIsMeasurable = true;
#endif

// Size of the over-bound messages and of the white-space frames they are measured against.
const size_t kLargeMessage = 16 * 1024 * 1024;

// A call of callExt("Close") on `site` whose top level first holds distinct four-letter
// names with the value 0, as many as make the text `bytes` long (as a browser writes a page
// object of that many properties), then the call's own members.
std::string call_with_names(unsigned site, unsigned query, size_t bytes) {
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // 62: the characters of kLetters without the terminating zero.
    const size_t base = sizeof kLetters - 1;
    // The call's own members with the opening brace removed, so they can follow the names inside
    // the same object.
    const std::string members = chrome_test::call(site, query, "callExt", "[\"Close\"]").substr(1);
    std::string text = "{";
    text.reserve(bytes);
    // Each name member "XXXX":0, takes 9 bytes; the loop adds one only while it and the call's
    // members still fit within bytes.
    for (size_t n = 0; text.size() + 9 + members.size() <= bytes; ++n) {
        text += '"';
        // Writes n in base 62, least significant first: 0 gives AAAA, 1 BAAA, 62 ABAA; 62^4 =
        // 14,776,336 names stay distinct, far more than the roughly 1.9 million that fit 16 MiB.
        for (size_t i = 0, rest = n; i < 4; ++i, rest /= base) text += kLetters[rest % base];
        text += "\":0,";
    }
    return text + members;
}

// `count` zeros between two comments that each hold a quote, so that a reader taking the
// quote for a string would not see them.
std::string zeros_behind_quoted_comments(size_t count) {
    std::string zeros = "/*\"*/0";
    zeros.reserve(zeros.size() + 2 * count + 8);
    for (size_t i = 1; i < count; ++i) zeros += ",0";
    return zeros + "/*\"*/";
}

std::string call_of_zeros(unsigned site, unsigned query, size_t bytes) {
    // bytes/2 zeros of two bytes each make the call about bytes long.
    return chrome_test::call(site, query, "callExt", name_and_zeros("Close", bytes / 2));
}
std::string array_of_hidden_zeros(unsigned, unsigned, size_t bytes) {
    // A bare array rather than a request, so site and query go unused and nothing answers it.
    return "[" + zeros_behind_quoted_comments(bytes / 2) + "]";
}
std::string call_of_hidden_zeros(unsigned site, unsigned query, size_t bytes) {
    return chrome_test::call(site, query, "callExt", "[\"Close\"," + zeros_behind_quoted_comments(bytes / 2) + "]");
}

struct OverBoundCase {
    const char* name;
    // Builds a message of about `bytes` for the given site and query id.
    std::string (*make)(unsigned site, unsigned query, size_t bytes);
    bool answered;  // a request: refused with the error reply; anything else: dropped
};
void PrintTo(const OverBoundCase& c, std::ostream* out) { *out << c.name; }

class OverBound : public SiteTest, public ::testing::WithParamInterface<OverBoundCase> {};

// 16 MiB of more values than any call can use: refused (a request with the error its query id
// carries, anything else silently) at no more cost than 16 MiB of white space read just
// before, and the next message is served.
TEST_P(OverBound, IsRefusedAtTheCostOfItsBufferAlone) {
    const OverBoundCase& c = GetParam();
    std::string message = c.make(site, 81, kLargeMessage);
    // The builders may stop a few bytes short of the size; the bound keeps the white-space probes
    // a fair match.
    ASSERT_GE(message.size(), kLargeMessage - 16);
    // White space of the same length, twice: the first brings the memory allocator to the
    // state in which it serves a message of that size, the second is the yardstick.
    for (unsigned probe : {89u, 90u}) {
        ASSERT_TRUE(host.send(std::string(message.size(), ' '))) << host.driver.lastError();
        host.expectNothingBefore(probe);
    }
    // Peak resident size after the probes, the yardstick for the message.
    const long peakBefore = host.driver.peakRssKiB();

    ASSERT_TRUE(host.send(message)) << host.driver.lastError();
    std::string().swap(message);
    if (c.answered) {
        // Requests are refused with Invalid arguments under their own query id 81.
        EXPECT_EQ(error_text(site, "Invalid arguments", 2, 81), host.next("the refusal"));
    }
    host.expectNothingBefore(91);
    const long growth = host.driver.peakRssKiB() - peakBefore;
    std::printf("host peak grew by %ld KiB over 16 MiB of white space\n", growth);
    // Under sanitizers the growth is printed but not checked.
    if (kPeakIsMeasurable) {
        EXPECT_GT(peakBefore, 0);
        // The peak may rise by at most 1 MiB beyond what the white space already cost.
        EXPECT_LE(growth, 1024) << "the host's peak grew by " << growth << " KiB";
    }
    // The site still serves an ordinary call after the refusal.
    EXPECT_EQ(reply(82, "callExt", "[\"Close\"]", "null"), call(82, "callExt", "[\"Close\"]"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverBound,
    ::testing::Values(OverBoundCase{"ManySmallValues", call_of_zeros, true},
                      OverBoundCase{"ManyDistinctNames", call_with_names, true},
                      OverBoundCase{"ValuesBehindQuotedComments", array_of_hidden_zeros, false},
                      OverBoundCase{"CallOfValuesBehindQuotedComments", call_of_hidden_zeros, true}),
    [](const ::testing::TestParamInfo<OverBoundCase>& p) { return std::string(p.param.name); });

// A member nested deeper than the parser goes (1,000 levels): the call is handled as far as
// the parser got. With the deep member last that is the whole call, answered as a shallower
// one is (the reply echoes what was built of the deep member); with it first, the call's
// own members are found without the parser and it is refused. The next call is served.
struct DeepCase {
    const char* name;
    size_t depth;
    bool deepFirst;
};
void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

class DeepMember : public SiteTest, public ::testing::WithParamInterface<DeepCase> {};

TEST_P(DeepMember, IsAnsweredAsFarAsTheParserGot) {
    const DeepCase& c = GetParam();
    // Named to sort after every member of the reply.
    const std::string deep =
        "\"zdeep\":" + std::string(c.depth, '[') + std::string(c.depth, ']');
    std::string request = chrome_test::call(site, 81, "callExt", "[\"Close\"]");
    if (c.deepFirst) {
        // Right after the opening brace, ahead of the call's own members.
        request.insert(1, deep + ",");
    } else {
        // Ahead of the text's last character, so after the call's own members.
        request.insert(request.size() - 1, "," + deep);
    }
    ASSERT_TRUE(host.send(request)) << host.driver.lastError();
    const std::string answer = host.next("the answer");
    if (c.deepFirst) {
        EXPECT_EQ(error_text(site, "Invalid arguments", 2, 81), answer);
    } else {
        std::string head = reply(81, "callExt", "[\"Close\"]", "null");
        // The answer is checked only at its two ends, since how much of the deep member was built
        // depends on the depth.
        head.resize(head.size() - 2);  // "}\n"
        head += ",\"zdeep\":[[";
        EXPECT_EQ(head, answer.substr(0, head.size()));
        // The guard keeps the substr start in range when the answer is under four bytes.
        EXPECT_EQ("]]}\n", answer.substr(answer.size() < 4 ? 0 : answer.size() - 4));
    }
    EXPECT_EQ(reply(82, "callExt", "[\"Close\"]", "null"), call(82, "callExt", "[\"Close\"]"));
}

// 998 levels stay within the parser's reach; 1001 and 65000 go past it, each tried with the deep
// member first and last.
INSTANTIATE_TEST_SUITE_P(
    Table, DeepMember,
    ::testing::Values(DeepCase{"WithinTheParserLast", 998, false},
                      DeepCase{"JustTooDeepLast", 1001, false},
                      DeepCase{"JustTooDeepFirst", 1001, true},
                      DeepCase{"FarTooDeepLast", 65000, false},
                      DeepCase{"FarTooDeepFirst", 65000, true}),
    [](const ::testing::TestParamInfo<DeepCase>& p) { return std::string(p.param.name); });

TEST_F(SiteTest, OperationsAfterDoneAreErrorsNotCrashes) {
    // done ends the site: later property and method calls get Invalid operation, and a second done
    // still replies null.
    EXPECT_EQ(reply(60, "done", "null", "null"), call(60, "done", "[]"));
    EXPECT_EQ(error_text(site, "Invalid operation", 1, 61), call(61, "getPropertyValue", "[\"Speed\"]"));
    EXPECT_EQ(error_text(site, "Invalid operation", 1, 62),
              call(62, "setPropertyValue", "[\"Speed\",9600]"));
    EXPECT_EQ(error_text(site, "Invalid operation", 1, 63), call(63, "callExt", "[\"Claim\"]"));
    EXPECT_EQ(reply(64, "done", "null", "null"), call(64, "done", "[]"));
}

TEST_F(SiteTest, EveryLaterInstanceIsANewSite) {
    // The setup made site 1, so each later createInstance gets the next id.
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":70,\"method\":\"createInstance\","
              "\"params\":[\"Dev.Scandor\"]}");
    EXPECT_EQ(2u, parse(host.next("second instance"))["retVal"]["cls_id"].asUInt());
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":71,\"method\":\"createInstance\","
              "\"params\":[\"Dev.Scandor\"]}");
    EXPECT_EQ(3u, parse(host.next("third instance"))["retVal"]["cls_id"].asUInt());
    // A second load under the same name does nothing and says true.
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":72,\"method\":\"loadAddIn\",\"params\":[\"Dev\"]}");
    EXPECT_EQ("{\"cls_id\":0,\"method\":\"loadAddIn\",\"params\":[\"Dev\"],\"properties\":{},"
              "\"query_id\":72,\"retVal\":true,\"type\":2,\"writable_properties\":[]}\n",
              host.next("the repeated load"));
}

TEST_F(SiteTest, ReleasedSiteAnswersErrorsAndReleaseObjectWorks) {
    // Released by a type-10 message, site 1 answers a call with Invalid operation.
    host.send("{\"type\":10,\"cls_id\":1}");
    EXPECT_EQ(error_text(1, "Invalid operation", 2, 80), call(80, "callExt", "[\"Claim\"]"));
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":81,\"method\":\"createInstance\","
              "\"params\":[\"Dev.Scandor\"]}");
    site = parse(host.next("a new instance"))["retVal"]["cls_id"].asUInt();
    EXPECT_EQ(2u, site);
    // releaseObject answers true for a live object and false once it is gone.
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":82,\"method\":\"releaseObject\",\"params\":[2]}");
    EXPECT_TRUE(parse(host.next("released"))["retVal"].asBool());
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":83,\"method\":\"releaseObject\",\"params\":[2]}");
    EXPECT_FALSE(parse(host.next("released again"))["retVal"].asBool());
}

TEST(SiteRecords, CreateInstanceOfAReleasedProbeSiteMakesAFreshSite) {
    Host host;
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    // An empty name with location "x" registers the extension's name alone, Scandor, in a callback
    // that uses the host's own query id 2.
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":1,\"method\":\"loadAddIn\",\"params\":[\"\",\"x\"]}");
    EXPECT_EQ("{\"cls_id\":0,\"method\":\"registerClassName\",\"params\":[\"Scandor\"],"
              "\"query_id\":2,\"type\":15}\n",
              host.next("registerClassName with the extension name alone"));
    host.next("the load reply");
    host.send("{\"type\":10,\"cls_id\":1}");  // the probe site, before anybody asked for it
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":3,\"method\":\"createInstance\","
              "\"params\":[\"Scandor\"]}");
    // Though site 1 was released, the next createInstance makes site 2 with the full description,
    // and the one after makes site 3.
    EXPECT_EQ("{\"cls_id\":0,\"method\":\"createInstance\",\"params\":[\"Scandor\"],"
              "\"properties\":{},\"query_id\":3,\"retVal\":{\"cls_id\":2,\"cls_name\":"
              "\"AddInSite\",\"methods\":[\"callExt\",\"done\",\"getPropertyValue\","
              "\"setPropertyValue\"],\"properties\":{},\"writable_properties\":[]},\"type\":2,"
              "\"writable_properties\":[]}\n",
              host.next("a fresh site, described as for a first request"));
    host.send(host.siteCall(2, 4, "getPropertyValue", "[\"EventName\"]"));
    EXPECT_EQ("Scandor", parse(host.next("the fresh site works"))["retVal"].asString());
    host.send("{\"type\":2,\"cls_id\":0,\"query_id\":5,\"method\":\"createInstance\","
              "\"params\":[\"Scandor\"]}");
    EXPECT_EQ(3u, parse(host.next("a new site"))["retVal"]["cls_id"].asUInt());
    host.quit();
}

// ---- Chunking of oversized messages

// The reply to a call of "init" that carries the member "pad" with the given JSON text.
std::string padded_call(const std::string& escapedPad) {
    // The request: an init call with query_id 7 carrying the pad member.
    return "{\"type\":2,\"cls_id\":0,\"query_id\":7,\"method\":\"init\",\"params\":[],\"pad\":\"" +
           escapedPad + "\"}";
}
std::string padded_reply(const std::string& escapedPad) {
    // pad sits between method and params because the reply's members are sorted.
    return "{\"cls_id\":0,\"method\":\"init\",\"pad\":\"" + escapedPad +
           "\",\"params\":null,\"properties\":{},\"query_id\":7,\"retVal\":null,\"type\":2,"
           "\"writable_properties\":[]}\n";
}
// Reply size with an empty pad; a pad of L bytes makes a reply of kPaddedOverhead + L.
const size_t kPaddedOverhead = padded_reply("").size();

struct ChunkCase {
    const char* name;
    std::string pad;      // as it stands inside the JSON string
    size_t expectedCount; // 1 for a single frame
};
void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

class Chunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunking, SplitsAtTheLimitsAndReassemblesExactly) {
    const ChunkCase& c = GetParam();
    const std::string expected = padded_reply(c.pad);
    Host host;
    host.send("{\"type\":0}");
    ASSERT_EQ(kInitReply, host.next("init reply"));
    ASSERT_TRUE(host.send(padded_call(c.pad)));
    std::string first = host.next("the reply or its first chunk");
    if (c.expectedCount == 1) {
        EXPECT_EQ(expected.size(), first.size());
        EXPECT_TRUE(first == expected);
        host.quit();
        return;
    }
    std::string joined;
    size_t count = 0;
    // Chunks are read until one whose num equals the count it carries.
    for (size_t num = 1;; ++num) {
        const std::string text = num == 1 ? first : host.next("a chunk");
        // 1048565 is the largest reply LongestSingleFrame still sends as one frame, so no chunk
        // may be longer.
        ASSERT_LE(text.size(), 1048565u) << "chunk " << num << " does not fit one frame";
        const JsValue chunk = parse(text);
        ASSERT_EQ(17, chunk["type"].asInt()) << text.substr(0, 200);
        ASSERT_EQ(num, chunk["num"].asUInt());
        ASSERT_EQ(7u, chunk["query_id"].asUInt());
        count = chunk["count"].asUInt();
        joined += chunk["chunk"].asString();
        if (num == count) break;
        // Stops the loop from running on when a chunk's count is smaller than its num.
        ASSERT_LT(num, count);
    }
    EXPECT_EQ(c.expectedCount, count);
    EXPECT_EQ(expected.size(), joined.size());
    EXPECT_TRUE(joined == expected) << "reassembly differs from the message";
    host.quit();
}

std::string repeat(const std::string& unit, size_t times) {
    std::string s;
    // Reserving the whole size keeps the million-fold appends from reallocating.
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// Worked boundaries: a reply of 1048565 bytes goes as one frame and one byte more as two chunks;
// 1892352 bytes give three; escaped pads raise the count, as 1100000 backslash pairs, 2.2 MB in
// the reply, need five.
INSTANTIATE_TEST_SUITE_P(
    Table, Chunking,
    ::testing::Values(
        ChunkCase{"LongestSingleFrame", std::string(1048565 - kPaddedOverhead, 'a'), 1},
        ChunkCase{"ShortestChunked", std::string(1048566 - kPaddedOverhead, 'a'), 2},
        ChunkCase{"ExactMultipleEndsWithEmptyChunk", std::string(1892352 - kPaddedOverhead, 'a'), 3},
        ChunkCase{"FourMiB", std::string(4 * 1024 * 1024, 'a'), 5},
        // Every backslash of the text doubles once more inside a chunk: full-size pieces would
        // not fit a frame, so the pieces are shorter and more numerous.
        ChunkCase{"AllBackslashes", repeat("\\\\", 1100000), 5},
        ChunkCase{"AllQuotes", repeat("\\\"", 700000), 3},
        ChunkCase{"UnicodeEscapes", repeat("\\u0416", 200000), 2}),
    [](const ::testing::TestParamInfo<ChunkCase>& p) { return std::string(p.param.name); });

}  // namespace
