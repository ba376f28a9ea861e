#include "model/base/ValueReading.h"

#include <gtest/gtest.h>

using namespace quillet;
using nlohmann::json;

namespace {

TEST(ValueReadingTest, TruthValues) {
    struct Case {
        json value;
        bool expected;
    };
    for (const Case& c :
         {Case{true, true}, Case{false, false}, Case{1, true}, Case{0, false}, Case{-2, true},
          Case{0.5, true}, Case{0.0, false}, Case{"y", true}, Case{"Yes", true}, Case{"true", true},
          Case{"T", true}, Case{"  +007", true},
          // Any leading white space, as the C library's reading skips it.
          Case{"\n\r\v\f\t yes", true}, Case{"\n1", true}, Case{"\n0", false}, Case{"-1", true},
          Case{"000", false}, Case{"0.5", false}, Case{"no", false}, Case{"", false},
          Case{" ", false}, Case{"x1", false}, Case{json(), false}, Case{json::array({1}), false},
          Case{json::object(), false}}) {
        EXPECT_EQ(truthValue(&c.value), c.expected) << c.value.dump();
    }
    const json object = {{"success", "1"}, {"other", 0}};
    EXPECT_TRUE(truthValue(object, "success"));
    EXPECT_FALSE(truthValue(object, "other"));
    EXPECT_FALSE(truthValue(object, "missing"));
    EXPECT_FALSE(truthValue(json::array(), "success"));
    EXPECT_FALSE(truthValue(nullptr));
}

TEST(ValueReadingTest, IntegersAndNumbers) {
    struct Case {
        json value;
        long long integer;
        double number;
    };
    for (const Case& c : {Case{42, 42, 42.0},
                          Case{-7, -7, -7.0},
                          Case{2.9, 2, 2.9},
                          Case{-2.9, -2, -2.9},
                          Case{"12", 12, 12.0},
                          Case{" -12abc", -12, -12.0},
                          Case{"\n\r\v\f\t 12", 12, 12.0},
                          Case{"\n-3.5", -3, -3.5},
                          Case{"+3.75e1x", 3, 37.5},
                          Case{"1.5", 1, 1.5},
                          Case{".5", 0, 0.5},
                          Case{"abc", 0, 0.0},
                          Case{"", 0, 0.0},
                          Case{"0x1A", 0, 0.0},
                          Case{"inf", 0, 0.0},
                          Case{"1e", 1, 1.0},
                          Case{true, 1, 1.0},
                          Case{json(), 0, 0.0},
                          Case{"99999999999999999999", LLONG_MAX, 1e20},
                          Case{"-99999999999999999999", LLONG_MIN, -1e20},
                          Case{"1e999", 1, std::numeric_limits<double>::max()},
                          Case{"1e-999", 1, 0.0},
                          Case{json(18446744073709551615ULL), LLONG_MAX, 18446744073709551615.0},
                          Case{1e300, LLONG_MAX, 1e300}}) {
        EXPECT_EQ(integerValue(&c.value), c.integer) << c.value.dump();
        EXPECT_DOUBLE_EQ(numberValue(&c.value), c.number) << c.value.dump();
    }
    const json object = {{"ee_version", "2"}, {"count", 5}};
    EXPECT_EQ(integerValue(object, "ee_version"), 2);
    EXPECT_EQ(integerValue(object, "missing"), 0);
    EXPECT_DOUBLE_EQ(numberValue(object, "count"), 5.0);
    EXPECT_DOUBLE_EQ(numberValue(object, "missing"), 0.0);
}

TEST(ValueReadingTest, TextValues) {
    const json object = {{"s", "abc"}, {"i", 12}, {"f", 1.3}, {"b", true}, {"n", nullptr}};
    EXPECT_EQ(textValue(object, "s"), "abc");
    EXPECT_EQ(textValue(object, "i"), "12");
    EXPECT_EQ(textValue(object, "f"), "1.3");
    EXPECT_EQ(textValue(object, "b"), std::nullopt);
    EXPECT_EQ(textValue(object, "n"), std::nullopt);
    EXPECT_EQ(textValue(object, "missing"), std::nullopt);
    EXPECT_EQ(textValue(json("not an object"), "s"), std::nullopt);
}

TEST(ValueReadingTest, VersionsComparePartByPart) {
    struct Case {
        json a, b;
        bool same;
    };
    for (const Case& c :
         {Case{1.1, "1.1", true}, Case{"1.1", "1.1.0", true}, Case{"1.10", "1.1", false},
          Case{1.3, "1.30", false}, Case{"2", "2.0.0", true}, Case{"1.3beta", "1.3", true},
          Case{"1.9", "1.10", false}, Case{"v1.3", "1.3", false}, Case{"", "", false},
          Case{json(), json(), false}, Case{true, 1, false}}) {
        EXPECT_EQ(sameVersion(&c.a, &c.b), c.same) << c.a.dump() << " " << c.b.dump();
    }
}

} // namespace
