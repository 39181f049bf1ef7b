/*
 * Checks the JSON value layer. js_kind sorts numbers into int, unsigned and real kinds, and
 * CNPVariant is built, deep-copied and converted, throwing conversion_error on a mismatch.
 * toObject resolves a cls_id through a lookup hook, CJSArray reads and appends, and json_read and
 * json_write turn text into values and back. The lookup hook is global state set by
 * set_object_lookup; the test that installs fake_lookup clears it at the start and again at the
 * end. The writer tests fix an output that is compact, key-sorted, ASCII-only and ended by a line
 * feed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <ostream>

#include "js_value.h"
#include "test_json.h"

// JSON text and the kind js_kind must report for the value read from it.
struct KindCase {
    const char* text;
    JsKind kind;
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.text; }

class JsKindOfReadNumbers : public testing::TestWithParam<KindCase> {};

TEST_P(JsKindOfReadNumbers, FollowsThe32BitRanges) {
    EXPECT_EQ(GetParam().kind, js_kind(js(GetParam().text))) << GetParam().text;
}

// Parsed integers are int up to 2147483647, unsigned from 2147483648 to 4294967295, and real
// beyond either end. Any text with a fraction or exponent, such as 5.0 or 1e2, is real even when
// its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsKindOfReadNumbers,
    testing::Values(KindCase{"5", eJsInt}, KindCase{"-2147483648", eJsInt},
                    KindCase{"2147483647", eJsInt}, KindCase{"2147483648", eJsUInt},
                    KindCase{"4294967295", eJsUInt}, KindCase{"4294967296", eJsReal},
                    KindCase{"-2147483649", eJsReal}, KindCase{"99999999999999999999", eJsReal},
                    KindCase{"5.0", eJsReal}, KindCase{"1e2", eJsReal}, KindCase{"true", eJsBool},
                    KindCase{"null", eJsNull}, KindCase{"\"5\"", eJsString},
                    KindCase{"[]", eJsArray}, KindCase{"{}", eJsObject}));

// Values made in code are classed by numeric value, not by storage type: UInt 5 is int, Int64
// 3000000000 is unsigned, and -3000000000 or 2^40 is real.
TEST(JsKind, ValuesMadeInCodeAreClassifiedByValue) {
    EXPECT_EQ(eJsInt, js_kind(JsValue(Json::UInt(5))));
    EXPECT_EQ(eJsUInt, js_kind(JsValue(Json::UInt(4000000000u))));
    EXPECT_EQ(eJsReal, js_kind(JsValue(Json::Int64(-3000000000LL))));
    EXPECT_EQ(eJsUInt, js_kind(JsValue(Json::Int64(3000000000LL))));
    EXPECT_EQ(eJsReal, js_kind(JsValue(Json::UInt64(1) << 40)));
}

TEST(CNPVariant, ConstructorsGiveTheirKinds) {
    EXPECT_TRUE(CNPVariant().isNull());
    EXPECT_EQ("true", text_of(CNPVariant(true)));
    EXPECT_EQ("-7", text_of(CNPVariant(-7)));
    EXPECT_EQ("2.5", text_of(CNPVariant(2.5)));
    // A character pointer must choose the string constructor.
    EXPECT_EQ("\"abc\"", text_of(CNPVariant("abc")));       // a string, not the bool true
    EXPECT_EQ("\"ab\"", text_of(CNPVariant("ab\0cd", 5)));  // up to the zero
    // A null pointer with zero length gives an empty string, not null.
    EXPECT_EQ("\"\"", text_of(CNPVariant(static_cast<const char*>(nullptr), 0)));
}

TEST(CNPVariant, NullUtf16PointerGivesEmptyStringNotNull) {
    const CNPVariant v(static_cast<const UnicodeChar*>(nullptr));
    ASSERT_TRUE(v.isString());
    EXPECT_EQ("", v.asString());
}

TEST(CNPVariant, Utf16TextBecomesUtf8) {
    // The trailing 0 ends the text; 0xD83D 0xDE00 form one pair, so the result is a two-byte
    // sequence followed by a four-byte one.
    const UnicodeChar text[] = {0x41F, 0xD83D, 0xDE00, 0};
    EXPECT_EQ("\xD0\x9F\xF0\x9F\x98\x80", CNPVariant(text).asString());
    EXPECT_EQ("\xD0\x9F\xF0\x9F\x98\x80", CNPVariant(UnicodeString(text)).asString());
}

TEST(CNPVariant, CopiesAreDeep) {
    // Five copies are made in different ways before a is changed. Appending 3 to a afterwards must
    // leave every copy at [1,2].
    CNPVariant a = js("{\"list\": [1, 2]}");
    CNPVariant b(a);
    CNPVariant c(&a);
    CNPVariant d;
    d = a;
    JsValue e;
    a.copy(e);
    CNPVariant f;
    f.init(&a);
    a["list"].append(3);
    for (const JsValue* v : {static_cast<const JsValue*>(&b), static_cast<const JsValue*>(&c),
                             static_cast<const JsValue*>(&d), static_cast<const JsValue*>(&e), static_cast<const JsValue*>(&f)})
        EXPECT_EQ("{\"list\":[1,2]}", text_of(*v));
    // A null pointer, whether passed to the constructor or to init, gives null.
    EXPECT_TRUE(CNPVariant(static_cast<CNPVariant*>(nullptr)).isNull());
    f.init(static_cast<const JsValue*>(nullptr));
    EXPECT_TRUE(f.isNull());
    a = a;  // self-assignment keeps the value
    EXPECT_EQ("{\"list\":[1,2,3]}", text_of(a));
}

TEST(CNPVariant, ToIntCutsRealsTowardZeroAndRefusesWhatDoesNotFit) {
    // toInt cuts toward zero, and 2147483647.5 gives INT_MAX since its cut value fits.
    // 2147483648.0 and the unsigned-kind 3000000000 do not fit, and booleans, strings, null and
    // containers also throw conversion_error.
    EXPECT_EQ(2, js("2.9").toInt());
    EXPECT_EQ(-2, js("-2.9").toInt());
    EXPECT_EQ(INT_MIN, js("-2147483648").toInt());
    EXPECT_EQ(INT_MAX, js("2147483647.5").toInt());
    for (const char* text : {"3000000000", "2147483648.0", "-2147483649.0", "1e300", "true",
                             "\"5\"", "null", "[]", "{}"})
        EXPECT_THROW(js(text).toInt(), conversion_error) << text;
}

TEST(CNPVariant, ToBoolTakesBooleansAndSignedIntegersOnly) {
    // Only int-kind numbers and booleans convert, nonzero meaning true. A real such as 1.0, an
    // unsigned-kind 3000000000, a string or null throws.
    EXPECT_FALSE(js("0").toBool());
    EXPECT_TRUE(js("5").toBool());
    EXPECT_TRUE(js("true").toBool());
    EXPECT_FALSE(js("false").toBool());
    for (const char* text : {"1.0", "\"true\"", "3000000000", "null"})
        EXPECT_THROW(js(text).toBool(), conversion_error) << text;
}

TEST(CNPVariant, ToDoubleKeepsTheFraction) {
    // 5000000000 converts because it reads as real, while 3000000000, read as unsigned, throws
    // along with booleans and strings.
    EXPECT_DOUBLE_EQ(2.5, js("2.5").toDouble());
    EXPECT_DOUBLE_EQ(-3.0, js("-3").toDouble());
    EXPECT_DOUBLE_EQ(5e9, js("5000000000").toDouble());  // beyond 32 bits: a real
    for (const char* text : {"3000000000", "true", "\"2.5\""})
        EXPECT_THROW(js(text).toDouble(), conversion_error) << text;
}

TEST(CNPVariant, TextConversionsTakeStringsOnly) {
    // The same string reads as UTF-8 bytes or as UTF-16 units; a non-string throws for either
    // form.
    const CNPVariant v = js("\"\xD0\x9F\xF0\x9F\x98\x80\"");
    EXPECT_EQ("\xD0\x9F\xF0\x9F\x98\x80", v.toString());
    EXPECT_EQ(UnicodeString({0x41F, 0xD83D, 0xDE00}), v.toUnicodeString());
    EXPECT_THROW(js("5").toString(), conversion_error);
    EXPECT_THROW(js("null").toUnicodeString(), conversion_error);
}

namespace {

// Globals recording the last call to fake_lookup, checked by the toObject test.
cls_id g_seenId;
const JsValue* g_seenProperties;
int g_calls;
// A fixed non-null pointer used only to compare against the result of toObject.
ScriptableClassBase* const kFound = reinterpret_cast<ScriptableClassBase*>(0x1000);

// Lookup hook for the test: it counts calls, records the id and properties it was given, and
// answers only for cls_id 3.
ScriptableClassBase* fake_lookup(cls_id id, const JsValue* properties) {
    ++g_calls;
    g_seenId = id;
    g_seenProperties = properties;
    return id == 3 ? kFound : nullptr;
}

}  // namespace

TEST(CNPVariant, ToObjectLooksUpClsIdAndPassesArrayProperties) {
    // With no hook installed, even an object with a valid cls_id gives null.
    set_object_lookup(nullptr);
    EXPECT_EQ(nullptr, js("{\"cls_id\": 3}").toObject());  // no registry installed
    set_object_lookup(fake_lookup);
    // Null, and an object without cls_id, give null without calling the hook, so g_calls stays 0.
    // A string, or a cls_id given as text, throws.
    g_calls = 0;
    EXPECT_EQ(nullptr, js("null").toObject());
    EXPECT_EQ(nullptr, js("{\"x\": 1}").toObject());
    EXPECT_EQ(0, g_calls);
    EXPECT_THROW(js("\"obj\"").toObject(), conversion_error);
    EXPECT_THROW(js("{\"cls_id\": \"3\"}").toObject(), conversion_error);

    // An array under "properties" reaches the hook as a non-null pointer. For cls_id 4 the hook
    // returns null.
    EXPECT_EQ(kFound, js("{\"cls_id\": 3, \"properties\": [{\"a\": 1}]}").toObject());
    EXPECT_EQ(3u, g_seenId);
    ASSERT_NE(nullptr, g_seenProperties);
    EXPECT_EQ(nullptr, js("{\"cls_id\": 4, \"properties\": {\"a\": 1}}").toObject());
    EXPECT_EQ(nullptr, g_seenProperties);  // an object is not a property list
    // Cleared so later tests run with no hook.
    set_object_lookup(nullptr);
}

TEST(CJSArray, DefaultIsEmptyArrayAndLengthCountsElementsOrMembers) {
    // The default is an empty array. length counts array elements or object members, and gives 0
    // for null or a string.
    EXPECT_EQ("[]", text_of(CJSArray()));
    EXPECT_EQ(0, CJSArray().length());
    EXPECT_EQ(0, CJSArray(CNPVariant()).length());
    EXPECT_EQ(0, CJSArray(js("\"abc\"")).length());
    EXPECT_EQ(3, CJSArray(js("[1, null, 3]")).length());
    EXPECT_EQ(2, CJSArray(js("{\"a\": 1, \"b\": 2}")).length());
}

TEST(CJSArray, GetBeyondTheEndOrOnNonArrayGivesNull) {
    // An index past the end, a negative index or a non-array sets the out value to null instead of
    // leaving the earlier 5.
    const CJSArray a(js("[\"x\", 2]"));
    CNPVariant v(5);
    a.get(0, v);
    EXPECT_EQ("\"x\"", text_of(v));
    a.get(2, v);
    EXPECT_TRUE(v.isNull());
    v = CNPVariant(5);
    a.get(-1, v);
    EXPECT_TRUE(v.isNull());
    v = CNPVariant(5);
    CJSArray(js("{\"0\": 1}")).get(0, v);
    EXPECT_TRUE(v.isNull());
}

TEST(CJSArray, SetAppendsWhateverTheIndex) {
    // set ignores the index and appends, so index 5 on an empty array gives [1] and index 0 then
    // adds a second element.
    CJSArray a;
    a.set(5, CNPVariant(1));
    EXPECT_EQ("[1]", text_of(a));
    a.set(0, CNPVariant("two"));
    EXPECT_EQ("[1,\"two\"]", text_of(a));
}

TEST(JsonText, ReaderAllowsCommentsAndAnyTopLevelValue) {
    // Comments before and inside the object are skipped, and the writer sorts keys, so "a" comes
    // before "b".
    const std::string text = "// leading\n{\"b\": 1, /* inner */ \"a\": [true]}";
    JsValue v;
    EXPECT_TRUE(json_read(text.data(), text.size(), v));
    EXPECT_EQ("{\"a\":[true],\"b\":1}\n", json_write(v));
    EXPECT_TRUE(json_read("5", 1, v));
    EXPECT_EQ("5\n", json_write(v));
}

TEST(JsonText, FailedParseKeepsWhatWasBuilt) {
    // The text stops after "cls_id": so the parse fails, but v becomes the object read so far,
    // with "type" set, instead of keeping 7.
    const std::string text = "{\"type\": 2, \"cls_id\": ";
    JsValue v(7);
    EXPECT_FALSE(json_read(text.data(), text.size(), v));
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(2, v["type"].asInt());
    // A null buffer fails and leaves the value null.
    EXPECT_FALSE(json_read(nullptr, 0, v));
    EXPECT_TRUE(v.isNull());
}

// Nesting deeper than the parser goes ends the parse like any other fault, not with an
// exception: every member before the deep one is kept whole, the deep value is built down to
// the parser's limit and ends in a null, nothing after it is read.
TEST(JsonText, TooDeepAParseKeepsWhatWasBuilt) {
    // Each text nests arrays under "d" between two plain members, so the result shows what was
    // kept before the deep value and what was dropped after it.
    for (size_t depth : {1001u, 65000u}) {
        SCOPED_TRACE(depth);
        const std::string text = "{\"a\":1,\"d\":" + std::string(depth, '[') +
                                 std::string(depth, ']') + ",\"b\":2}";
        JsValue v;
        bool tooDeep = false;
        EXPECT_FALSE(json_read(text.data(), text.size(), v, &tooDeep));
        EXPECT_TRUE(tooDeep);
        ASSERT_TRUE(v.isObject());
        EXPECT_EQ(1, v["a"].asInt());
        EXPECT_FALSE(v.isMember("b"));
        // Counts the single-element array levels down to the null that ends the deep value.
        size_t levels = 0;
        const JsValue* inner = &v["d"];
        for (; inner->isArray() && inner->size() == 1; inner = &(*inner)[0u]) ++levels;
        EXPECT_TRUE(inner->isNull());
        EXPECT_GE(levels, 998u);
        EXPECT_EQ("{\"a\":1,\"d\":" + std::string(levels, '[') + "null" + std::string(levels, ']') +
                      "}\n",
                  json_write(v));
    }
    const std::string shallow = "{\"a\":[[1]],\"b\":";
    JsValue v;
    // Starts true, so the check shows that a failure unrelated to depth sets the flag back to
    // false.
    bool tooDeep = true;
    EXPECT_FALSE(json_read(shallow.data(), shallow.size(), v, &tooDeep));
    EXPECT_FALSE(tooDeep);
}

TEST(JsonText, WriterIsCompactSortedAndEndsWithLineFeed) {
    // Keys set out of order come out sorted and without spaces, and the real 5.0 keeps its
    // fraction digit.
    JsValue v(Json::objectValue);
    v["type"] = 1;
    v["retVal"] = true;
    v["b"] = JsValue(Json::arrayValue);
    v["n"] = 5.0;
    EXPECT_EQ("{\"b\":[],\"n\":5.0,\"retVal\":true,\"type\":1}\n", json_write(v));
}

// The output is pure ASCII: every non-ASCII character is escaped (a pair of escapes beyond
// U+FFFF) and bytes that are not UTF-8 become \ufffd, so a message cut at any byte offset
// never splits a character, and the page always receives valid UTF-8.
TEST(JsonText, WriterEscapesEverythingBeyondAscii) {
    // Covers a two-byte and a four-byte sequence, the non-UTF-8 byte 0xFF, control and quote
    // characters with / left unescaped, and a zero byte kept inside the string by its explicit
    // length.
    JsValue v(Json::arrayValue);
    v.append("\xD0\x9F");
    v.append("\xF0\x9F\x98\x80");
    v.append("\xFF");
    v.append(std::string("\x01\"\\/\n", 5));
    v.append(std::string("a\0b", 3));
    EXPECT_EQ("[\"\\u041f\",\"\\ud83d\\ude00\",\"\\ufffd\",\"\\u0001\\\"\\\\/\\n\",\"a\\u0000b\"]\n",
              json_write(v));
}
