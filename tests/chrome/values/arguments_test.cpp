/*
 * Checks how JSON request values are classified and how the argument checkers take a value, either
 * by position from a params array or by name from an object. Each checker is filled through init
 * and then queried with passed(). It is read through get, getstd or a conversion operator. A
 * present value of the wrong kind makes init throw invalid_args. The type tests fix the rules the
 * checkers rely on, such as null counting as both object and array, and false counting as a
 * number.
 */
#include <gtest/gtest.h>

#include <string>
#include <ostream>

#include "arguments.h"
#include "test_json.h"

// ---- JSON type tests

struct TypeTestCase {
    // JSON text of the value and the four expected answers, in the order object, array, empty,
    // number.
    const char* text;
    bool object, array, empty, number;
};
// Lets gtest name each parameterized case by its JSON text instead of printing its bytes.
void PrintTo(const TypeTestCase& c, std::ostream* out) { *out << c.text; }

class JsonTypeTests : public testing::TestWithParam<TypeTestCase> {};

TEST_P(JsonTypeTests, ClassifyAsTheCheckersNeed) {
    // Each row's value is built once and put through all four predicates, so one row states the
    // whole classification of one value.
    const CNPVariant v = js(GetParam().text);
    EXPECT_EQ(GetParam().object, js_counts_as_object(v)) << GetParam().text;
    EXPECT_EQ(GetParam().array, js_counts_as_array(v)) << GetParam().text;
    EXPECT_EQ(GetParam().empty, js_is_empty(v)) << GetParam().text;
    EXPECT_EQ(GetParam().number, js_counts_as_number(v)) << GetParam().text;
}

// Null counts as object, array and empty at once. A container is empty only with no members, so
// {"a": null} and [null] are not empty. A boolean counts as a number, while the empty string
// counts as none of the four.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTypeTests,
    testing::Values(TypeTestCase{"null", true, true, true, false},
                    TypeTestCase{"{}", true, false, true, false},
                    TypeTestCase{"{\"a\": null}", true, false, false, false},
                    TypeTestCase{"[]", false, true, true, false},
                    TypeTestCase{"[null]", false, true, false, false},
                    TypeTestCase{"\"\"", false, false, false, false},
                    TypeTestCase{"0", false, false, false, true},
                    TypeTestCase{"4294967295", false, false, false, true},
                    TypeTestCase{"1e40", false, false, false, true},
                    TypeTestCase{"false", false, false, false, true}));

// Presence is by exact, case-sensitive key. A member holding null is present, "A" does not match
// "a", and neither null nor an array has members, even for a key like "0".
TEST(JsonTypeTests, MemberIsPresentEvenWhenNull) {
    EXPECT_TRUE(js_has_member(js("{\"a\": null}"), "a"));
    EXPECT_FALSE(js_has_member(js("{\"a\": null}"), "A"));
    EXPECT_FALSE(js_has_member(js("null"), "a"));
    EXPECT_FALSE(js_has_member(js("[1]"), "0"));
}

// Valid positions run from 0 to size minus one, so for [1, 2] only 0 and 1 pass. Null and an
// object with key "0" have no positions at all.
TEST(JsonTypeTests, NegativeOrTooLargePositionsAreNeverValid) {
    const CNPVariant a = js("[1, 2]");
    EXPECT_TRUE(js_valid_index(a, 1));
    EXPECT_FALSE(js_valid_index(a, 2));
    EXPECT_FALSE(js_valid_index(a, -1));
    EXPECT_FALSE(js_valid_index(js("null"), 0));
    EXPECT_FALSE(js_valid_index(js("{\"0\": 1}"), 0));
}

// ---- StringArg

TEST(StringArg, ByPositionPassesEmptyTextAndRefusesNumbers) {
    // Position 0 holds the empty text, position 1 a number, and position 2 lies past the end.
    const CNPVariant params = js("[\"\", 5]");
    StringArg s0, s1, s2, sm;
    s0.init(params, 0);
    EXPECT_TRUE(s0.passed());
    EXPECT_TRUE(s0->empty());
    // A number at the position is not converted to text: init throws, yet passed() still reports
    // true because the argument was present.
    try {
        s1.init(params, 1);
        FAIL() << "a number was taken as a text";
    } catch (const invalid_args& e) {
        EXPECT_STREQ("Invalid arguments", e.what());
        EXPECT_TRUE(s1.passed());
    }
    // A position past the end or a negative one leaves the checker unpassed without throwing.
    s2.init(params, 2);
    EXPECT_FALSE(s2.passed());
    sm.init(params, -1);
    EXPECT_FALSE(sm.passed());
}

// A null element counts as not passed, just like an absent one.
TEST(StringArg, NullElementIsNotPassed) {
    StringArg s;
    s.init(js("[null, \"x\"]"), 0);
    EXPECT_FALSE(s.passed());
}

TEST(StringArg, ByNameEmptyContainersAreNotPassedAndNumbersRefused) {
    StringArg a, o, n;
    // By name, an empty array or object is treated like a missing argument, while a number is
    // refused by throwing.
    a.init(js("{\"method\": []}"), "method");
    EXPECT_FALSE(a.passed());
    o.init(js("{\"method\": {}}"), "method");
    EXPECT_FALSE(o.passed());
    EXPECT_THROW(n.init(js("{\"method\": 5}"), "method"), invalid_args);
}

TEST(StringArg, NonAsciiTextHasBothForms) {
    StringArg s;
    // The same text is checked in both forms: get gives UTF-16, where the last character is the
    // pair 0xD83D 0xDE00, and getstd gives back the UTF-8 bytes.
    s.init(js("{\"property\": \"\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82\xF0\x9F\x98\x80\"}"), "property");
    ASSERT_TRUE(s.passed());
    EXPECT_EQ(UnicodeString({0x41F, 0x43E, 0x440, 0x442, 0xD83D, 0xDE00}), s.get());
    EXPECT_EQ("\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82\xF0\x9F\x98\x80", s.getstd());
}

TEST(StringArg, MissingArgumentLeavesThePreviousValue) {
    StringArg s;
    s.init(js("[\"first\"]"), 0);
    // A missing argument only clears the passed flag; the text stored by the earlier init stays
    // readable.
    s.init(js("[]"), 0);
    EXPECT_FALSE(s.passed());
    EXPECT_EQ("first", s.getstd());
}

// ---- Any checker on the wrong container

TEST(Checkers, ByNameOnNullAndByPositionOnObjectAreNotPassed) {
    // All six checker types are tried by name on null and by position on an object, and each must
    // report not passed rather than throw.
    const CNPVariant null = js("null");
    const CNPVariant object = js("{\"0\": \"x\"}");
    StringArg s;
    IntArg i;
    DoubleArg d;
    BoolArg b;
    VariantArg v;
    ArrayArg a;
    s.init(null, "x");
    i.init(null, "x");
    d.init(null, "x");
    b.init(null, "x");
    v.init(null, "x");
    a.init(null, "x");
    EXPECT_FALSE(s.passed() || i.passed() || d.passed() || b.passed() || v.passed() || a.passed());
    s.init(object, 0);
    i.init(object, 0);
    d.init(object, 0);
    b.init(object, 0);
    v.init(object, 0);
    a.init(object, 0);
    EXPECT_FALSE(s.passed() || i.passed() || d.passed() || b.passed() || v.passed() || a.passed());
}

// ---- VariantArg

TEST(VariantArg, EmptyValuesAreNotPassedFalsyScalarsAre) {
    // Null, [] and {} are not passed, while 0, false and "" are passed and kept unchanged,
    // compared through their JSON text.
    for (const char* text : {"[1, null]", "[1, []]", "[1, {}]"}) {
        VariantArg v;
        v.init(js(text), 1);
        EXPECT_FALSE(v.passed()) << text;
    }
    for (const char* text : {"[1, 0]", "[1, false]", "[1, \"\"]"}) {
        VariantArg v;
        v.init(js(text), 1);
        ASSERT_TRUE(v.passed()) << text;
        EXPECT_EQ(text_of(js(text)[1]), text_of(v.get())) << text;
    }
    VariantArg byName;
    // By name, the whole nested object is taken as it stands.
    byName.init(js("{\"value\": {\"date\": {\"year\": 2014}}}"), "value");
    ASSERT_TRUE(byName.passed());
    EXPECT_EQ("{\"date\":{\"year\":2014}}", text_of(byName.get()));
}

// ---- ArrayArg

TEST(ArrayArg, ByNameNullOrEmptyArrayIsPassedWithoutElements) {
    // Unlike the other checkers, ArrayArg by name counts null or [] as passed, with no elements.
    for (const char* text : {"{\"params\": null}", "{\"params\": []}"}) {
        ArrayArg a;
        a.init(js(text), "params");
        EXPECT_TRUE(a.passed()) << text;
        EXPECT_EQ(0u, a.get().size()) << text;
        EXPECT_TRUE(a.get().isNull()) << text;  // a fresh checker's value stays null
    }
}

TEST(ArrayArg, ByNameCopiesTheElementsAndRefusesNonArrays) {
    ArrayArg a;
    a.init(js("{\"params\": [1, \"x\", null]}"), "params");
    ASSERT_TRUE(a.passed());
    // The checker is read directly as a JsValue, whose text is the array of three elements.
    const JsValue& asValue = a;
    EXPECT_EQ("[1,\"x\",null]", text_of(asValue));
    // A string, an object or a number under the name is refused with invalid_args.
    for (const char* text : {"{\"params\": \"x\"}", "{\"params\": {\"a\": 1}}", "{\"params\": 0}"})
        EXPECT_THROW(ArrayArg().init(js(text), "params"), invalid_args) << text;
    ArrayArg absent;
    // An absent name is not passed, unlike a present null.
    absent.init(js("{\"method\": \"x\"}"), "params");
    EXPECT_FALSE(absent.passed());
}

TEST(ArrayArg, ByPositionTakesAnyValidPosition) {
    // Null at position 0 is passed, the array at 1 is taken, the number at 2 throws, and position
    // 3 lies past the end.
    const CNPVariant params = js("[null, [1, 2], 5]");
    ArrayArg a0, a1, a3;
    a0.init(params, 0);
    EXPECT_TRUE(a0.passed());
    a1.init(params, 1);
    ASSERT_TRUE(a1.passed());
    // The checker also converts to a CNPVariant reference holding the taken array.
    CNPVariant& asVariant = a1;
    EXPECT_EQ("[1,2]", text_of(asVariant));
    EXPECT_THROW(ArrayArg().init(params, 2), invalid_args);
    a3.init(params, 3);
    EXPECT_FALSE(a3.passed());
}

// ---- Numbers and booleans

struct IntCase {
    // JSON params array text and the int the checker must store from its first element.
    const char* text;
    int expected;
};
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.text; }

class IntArgConversion : public testing::TestWithParam<IntCase> {};

TEST_P(IntArgConversion, StoresTheCutValue) {
    IntArg i;
    i.init(js(GetParam().text), 0);
    ASSERT_TRUE(i.passed()) << GetParam().text;
    EXPECT_EQ(GetParam().expected, int(i)) << GetParam().text;
}

// Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, and booleans give 1 or 0.
// 2147483647.99 still gives INT32_MAX because its cut value fits.
INSTANTIATE_TEST_SUITE_P(Cases, IntArgConversion,
                         testing::Values(IntCase{"[2.9]", 2}, IntCase{"[-2.9]", -2},
                                         IntCase{"[true]", 1}, IntCase{"[false]", 0},
                                         IntCase{"[0]", 0}, IntCase{"[-2147483648]", INT32_MIN},
                                         IntCase{"[2147483647.99]", INT32_MAX}));

// Integers outside the signed 32-bit range, such as 3000000000 or -2147483649, make init throw,
// and so does any string, array or object, even "5".
TEST(IntArg, OutOfRangeAndNonNumbersAreInvalidArguments) {
    for (const char* text : {"[3000000000]", "[-2147483649]", "[1e20]", "[-1e20]", "[\"5\"]",
                             "[[1]]", "[{\"a\": 1}]"}) {
        IntArg i;
        EXPECT_THROW(i.init(js(text), 0), invalid_args) << text;
    }
}

TEST(DoubleArg, KeepsRealsAndTakesIntegersAndBooleans) {
    // One checker is re-initialised from five positions, each init replacing the last value.
    // 3000000000, beyond int range, is still taken as a double, while the string "2.5" is refused.
    const CNPVariant params = js("[2.5, -7, true, 3000000000, \"2.5\"]");
    DoubleArg d;
    d.init(params, 0);
    EXPECT_DOUBLE_EQ(2.5, double(d));
    d.init(params, 1);
    EXPECT_DOUBLE_EQ(-7.0, double(d));
    d.init(params, 2);
    EXPECT_DOUBLE_EQ(1.0, double(d));
    d.init(params, 3);
    EXPECT_DOUBLE_EQ(3e9, double(d));
    EXPECT_THROW(d.init(params, 4), invalid_args);
}

TEST(BoolArg, TakesBooleansOnly) {
    // Only true and false are taken, by name or by position; 1 and the string "true" throw.
    BoolArg b;
    b.init(js("{\"flag\": false}"), "flag");
    ASSERT_TRUE(b.passed());
    EXPECT_FALSE(bool(b));
    b.init(js("[true]"), 0);
    EXPECT_TRUE(bool(b));
    EXPECT_THROW(b.init(js("[1]"), 0), invalid_args);
    EXPECT_THROW(b.init(js("[\"true\"]"), 0), invalid_args);
}
