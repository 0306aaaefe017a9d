// Label codes: today's codes stay where they are clean, and no id up to a million shows a
// listed one.

#include "effect/label_codes.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(LabelCodes, CleanIdsKeepTheirCodeAndListedOnesMove) {
    struct Case {
        int32_t id;
        const char* code;   // what the id shows
        const char* before; // what it showed before the list, when that differs
    };
    // The codes a show has always drawn, and the first ids whose plain code is listed.
    const Case cases[] = {{1, "IDU", nullptr},   {2, "ZLO", nullptr},    {3, "VOC", nullptr},
                          {310, "ZOY", nullptr}, {312, "IXV", nullptr},  {3597, "OCV", nullptr},
                          {311, nullptr, "SLT"}, {3598, nullptr, "JAP"}, {5490, nullptr, "FAG"},
                          {7345, nullptr, "NIG"}};
    for (const Case& c : cases) {
        const std::string shown = LabelCodeText(LabelCodeForId(c.id));
        if (c.code != nullptr) {
            EXPECT_EQ(shown, c.code) << "id " << c.id;
        } else {
            EXPECT_NE(shown, c.before) << "id " << c.id;
            EXPECT_FALSE(IsBlockedLabelCode(LabelCodeForId(c.id))) << "id " << c.id;
        }
    }
}

TEST(LabelCodes, NoIdUpToAMillionShowsAListedCode) {
    for (int32_t id = 1; id <= 1000000; ++id) {
        const LabelCode code = LabelCodeForId(id);
        ASSERT_FALSE(IsBlockedLabelCode(code)) << "id " << id << " shows " << LabelCodeText(code);
    }
}

// The list is data typed by hand: three capitals each, each once, and every one is blocked.
TEST(LabelCodes, TheListIsThreeCapitalsEachOnce) {
    std::set<std::string> seen;
    for (const std::string& code : BlockedLabelCodes()) {
        ASSERT_EQ(code.size(), 3u) << code;
        for (char letter : code) {
            ASSERT_TRUE(letter >= 'A' && letter <= 'Z') << code;
        }
        EXPECT_TRUE(seen.insert(code).second) << code << " twice";
        EXPECT_TRUE(IsBlockedLabelCode({code[0] - 'A', code[1] - 'A', code[2] - 'A'})) << code;
    }
    EXPECT_FALSE(IsBlockedLabelCode({8, 3, 20})) << "IDU";
}

} // namespace
