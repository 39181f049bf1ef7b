// The host's framing without a process: the frame reader over inputs that arrive in pieces
// or lie about their length, and the chunk plan over texts that escape badly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <ostream>

#include "callback_text.h"
#include "chunking.h"
#include "frame_limits.h"
#include "frame_reader.h"
#include "message_values.h"
#include "js_value.h"

namespace {

std::string prefix(uint32_t n) {
    char p[4];
    std::memcpy(p, &n, 4);
    return std::string(p, 4);
}

// Hands out at most `step` bytes per read, as a pipe may.
class TrickleSource : public IByteSource {
public:
    TrickleSource(const std::string& data, size_t step) : m_data(data), m_step(step) {}
    size_t readSome(uint8_t* buffer, size_t size) override {
        size_t n = std::min(std::min(size, m_step), m_data.size() - m_pos);
        std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    size_t consumed() const { return m_pos; }

private:
    std::string m_data;
    size_t m_step;
    size_t m_pos = 0;
};

struct ReadCase {
    const char* name;
    std::string input;
    uint32_t maxMessage;
    std::vector<std::string> frames;  // "<skipped>" for an oversized frame
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class FrameReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FrameReading, YieldsTheFramesWhateverThePiecesTheInputArrivesIn) {
    for (size_t step : {size_t(1), size_t(3), size_t(1) << 20}) {
        TrickleSource source(GetParam().input, step);
        FrameReader reader(source, GetParam().maxMessage);
        std::vector<std::string> got;
        std::string text;
        for (;;) {
            const FrameReader::Result r = reader.next(text);
            if (r == FrameReader::eEnd) break;
            got.push_back(r == FrameReader::eOversized ? "<skipped>" : text);
        }
        EXPECT_EQ(GetParam().frames, got) << "reads of " << step << " byte(s)";
        EXPECT_EQ(GetParam().input.size(), source.consumed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameReading,
    ::testing::Values(
        ReadCase{"Empty", "", 100, {}},
        ReadCase{"HalfAPrefix", "\x01\x00", 100, {}},
        ReadCase{"Two", prefix(3) + "abc" + prefix(0) + prefix(2) + "de", 100, {"abc", "", "de"}},
        ReadCase{"CutShort", prefix(10) + "abc", 100, {"abc"}},
        ReadCase{"ZeroEndsTheText", prefix(5) + std::string("ab\0cd", 5) + prefix(1) + "x", 100,
                 {"ab", "x"}},
        ReadCase{"AtTheMaximum", prefix(4) + "abcd", 4, {"abcd"}},
        ReadCase{"OverTheMaximumIsSkippedWhole", prefix(5) + "abcde" + prefix(1) + "x", 4,
                 {"<skipped>", "x"}},
        ReadCase{"OverTheMaximumAtTheEnd", prefix(0xFFFFFFFFu) + "abc", 4, {"<skipped>"}}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// ---- Chunk plan

std::string reassemble(const std::string& text, std::vector<size_t>* sizes) {
    const std::vector<ChunkPiece> pieces = plan_chunks(text);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string msg = chunk_message(text, pieces[i], pieces.size(), i + 1, 4294967295u);
        if (sizes) sizes->push_back(msg.size());
        JsValue value;
        EXPECT_TRUE(json_read(msg.data(), msg.size(), value));
        joined += value["chunk"].asString();
    }
    return joined;
}

struct PlanCase {
    const char* name;
    std::string text;
    size_t count;
};
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class ChunkPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ChunkPlan, EveryChunkFitsOneFrameAndTheTextComesBack) {
    std::vector<size_t> sizes;
    const std::string& text = GetParam().text;
    EXPECT_TRUE(reassemble(text, &sizes) == text);
    EXPECT_EQ(GetParam().count, sizes.size());
    for (size_t size : sizes) EXPECT_LE(size, kMaxFrameText);
}

std::string filled(size_t n, const std::string& unit) {
    std::string s;
    while (s.size() + unit.size() <= n) s += unit;
    s.append(n - s.size(), 'z');
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChunkPlan,
    ::testing::Values(
        PlanCase{"JustOver", std::string(kMaxFrameText + 1, 'a'), 2},
        PlanCase{"ExactMultiple", std::string(2 * kChunkPieceSize, 'a'), 3},
        PlanCase{"MultipleMinusOne", std::string(2 * kChunkPieceSize - 1, 'a'), 2},
        PlanCase{"Backslashes", std::string(3000000, '\\'), 6},
        PlanCase{"Quotes", std::string(1100000, '"'), 3},
        PlanCase{"ControlCharacters", std::string(1100000, '\x01'), 7},
        // Non-ASCII bytes are costed at their worst escaped size, 6 each.
        PlanCase{"TwoByteCharacters", filled(1100000, "\xd0\x96"), 7},
        PlanCase{"FourByteCharacters", filled(1100000, "\xf0\x9f\x98\x80"), 7}),
    [](const ::testing::TestParamInfo<PlanCase>& p) { return std::string(p.param.name); });

TEST(ChunkPlan, NominalPiecesForPlainText) {
    const std::vector<ChunkPiece> pieces = plan_chunks(std::string(2 * kChunkPieceSize + 5, 'a'));
    ASSERT_EQ(3u, pieces.size());
    EXPECT_EQ(kChunkPieceSize, pieces[0].length);
    EXPECT_EQ(kChunkPieceSize, pieces[1].length);
    EXPECT_EQ(5u, pieces[2].length);
}

TEST(ChunkPlan, PiecesNeverEndInsideACharacter) {
    const std::string text = "a" + filled(kChunkPieceSize * 2, "\xe2\x82\xac");
    for (const ChunkPiece& piece : plan_chunks(text)) {
        if (piece.offset < text.size()) {
            EXPECT_NE(0x80, static_cast<unsigned char>(text[piece.offset]) & 0xC0)
                << "a piece starts inside a character at " << piece.offset;
        }
    }
}

}  // namespace

// ---- The external event's text, written without a JSON value

namespace {

struct EventTextCase {
    const char* name;
    std::u16string data;
};
void PrintTo(const EventTextCase& c, std::ostream* out) { *out << c.name; }

class EventText : public ::testing::TestWithParam<EventTextCase> {};

TEST_P(EventText, IsWhatTheJsonWriterMakesOfTheSameMessage) {
    const std::u16string& data = GetParam().data;
    const UnicodeChar* units = reinterpret_cast<const UnicodeChar*>(data.c_str());
    JsValue msg(Json::objectValue);
    msg["cls_id"] = 4294967295u;
    msg["method"] = "externalEvent";
    JsValue params(Json::arrayValue);
    params.append(CNPVariant(units));
    params.append(CNPVariant(static_cast<const UnicodeChar*>(nullptr)));
    params.append(CNPVariant(units));
    msg["params"] = params;
    msg["query_id"] = 123u;
    msg["type"] = 15;
    EXPECT_EQ(json_write(msg), external_event_text(4294967295u, units, nullptr, units, 123u));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventText,
    ::testing::Values(
        EventTextCase{"Ascii", u"4600000000011"},
        EventTextCase{"Empty", u""},
        EventTextCase{"QuoteAndBackslash", u"a\"b\\c/d"},
        EventTextCase{"NamedControls", u"\b\f\n\r\t"},
        EventTextCase{"OtherControls", std::u16string(u"\x01\x1f\x7f x")},
        EventTextCase{"Cyrillic", u"Штрихкод"},
        EventTextCase{"HighBmp", u"\uffff\u00e9\u0800"},
        EventTextCase{"SurrogatePair", u"\U0001F600!"},
        EventTextCase{"LoneHigh", std::u16string(1, char16_t(0xD83D)) + u"x"},
        EventTextCase{"LoneLow", std::u16string(1, char16_t(0xDE00)) + u"x"},
        EventTextCase{"HighAtTheEnd", std::u16string(u"x") + char16_t(0xD83D)}),
    [](const ::testing::TestParamInfo<EventTextCase>& p) { return std::string(p.param.name); });

// The values the parser builds for a text: the value itself and everything inside it.
size_t values_in(const JsValue& value) {
    size_t count = 1;
    if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) count += values_in(value[i]);
    } else if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) count += values_in(value[name]);
    }
    return count;
}

// What the parser makes of the deciding members: their values when numbers, booleans or
// null, "" for any other kind; null when the text is no object.
JsValue deciding_as_parsed(const std::string& text) {
    JsValue parsed;
    json_read(text.data(), text.size(), parsed);
    if (!parsed.isObject()) return JsValue();
    JsValue members(Json::objectValue);
    for (const char* name : {"type", "cls_id", "query_id"}) {
        if (!parsed.isMember(name)) continue;
        const JsValue& value = parsed[name];
        const bool scalar = !value.isString() && !value.isArray() && !value.isObject();
        members[name] = scalar ? value : JsValue("");
    }
    return members;
}

// A message's values counted, and the members that decide its answer read, without parsing
// it, in agreement with the parser: separators inside strings (escaped quotes included) and
// comments do not count, a comment's quote opens no string, a slash that opens no comment ends
// what the parser reads; member names are decoded, the last of repeated ones counts, nested
// members are not taken.
TEST(MessageValues, AreCountedAndTheDecidingMembersReadAsTheParserReadsThem) {
    struct Case {
        const char* text;
        size_t most;  // the bound the text is within, and not within one less
    };
    const Case kCases[] = {
        {R"({"type":2,"s":"a,b,[c{"})", 3},
        {R"({"s":"x\",[[[,","t":1})", 3},
        {R"({"type":2,"query_id":7,"params":["a",{"b":[1,2]}],"cls_id":3})", 10},
        {R"( { "type" : 8 , "value" : {} } )", 4},
        {"[1,2]", 3},
        {"7", 1},
        {R"([/*"*/0,0/*"*/])", 3},
        {"{\"type\":2, // \"x,[\n \"query_id\":5 /* , [ */, \"cls_id\":1}", 4},
        {"// {\"type\":9}\n/**/{\"type\":2,\"cls_id\":/*\"*/3}", 3},
        {R"({"s":"/*","type":1,"e":"*/"})", 4},
        {R"({"typ\u0065":6,"type":2,"query_\u0069d":4,"cls_id":"x","cls_id":true})", 6},
        {R"({"type":2,"type":"2","query_id":[1],"cls_id":null})", 6},
        {R"({"params":{"type":9,"query_id":9},"type":2})", 5},
        // Past other faults the count goes on: more than the parser builds, never less.
        {R"({"query_id":7,"type":tru,"cls_id":1,"a":[0,0]})", 7},
        {R"({"query_id":7,"a":1e,"type":2,"b":[0,0]})", 7},
        {R"({"query_id":7,"type":2 / ,"cls_id":4,"b":[0,0]})", 3},
        {R"({"type" /**/ :2,"cls_id":4})", 3},
        {R"({"\ud800x":1,"type":2})", 3},
        {R"({"type":2,"query_id":1.5e1,"cls_id":-0})", 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        EXPECT_FALSE(holds_more_values(text, c.most));
        EXPECT_TRUE(holds_more_values(text, c.most - 1));
        JsValue parsed;
        json_read(text.data(), text.size(), parsed);
        EXPECT_LE(values_in(parsed), c.most) << "the parser builds more values than counted";
        EXPECT_EQ(deciding_as_parsed(text), deciding_members(text));
    }
}

}  // namespace
