/*
 * Checks the text engine::WWWForm makes of its fields: pairs joined in the order added, names and
 * values escaped byte by byte. A table of cases fills a form through AddField and compares Encode
 * with literal text. The last test calls EscapeComponent directly and undoes it with a small
 * decoder written here, so it does not depend on any decoder in the engine.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/WWWForm.h"

namespace {

template <class Case> std::string CaseLabel(const testing::TestParamInfo<Case>& tested) {
    return tested.param.label;
}

struct EncodeCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
};

class WWWFormEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(WWWFormEncode, MatchesExpectedText) {
    engine::WWWForm form;
    for (const auto& [name, value] : GetParam().fields) {
        form.AddField(name, value);
    }
    EXPECT_EQ(form.Encode(), GetParam().expected);
}

// A space becomes a plus, so a real plus has to become %2B to stay distinct. The NUL case passes
// its length of 2, because a plain literal would end at its first byte and give an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, WWWFormEncode,
    testing::Values(EncodeCase{"Empty", {}, ""},
                    EncodeCase{"OneField", {{"ProjectId", "42"}}, "ProjectId=42"},
                    EncodeCase{"OrderAsAdded", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},
                    EncodeCase{"DuplicateNamesKept", {{"k", "1"}, {"k", "2"}}, "k=1&k=2"},
                    EncodeCase{"EmptyNameAndValue", {{"", ""}, {"a", ""}}, "=&a="},
                    EncodeCase{"SpaceIsPlus", {{"a b", " x "}}, "a+b=+x+"},
                    EncodeCase{"Separators", {{"a&b", "x=y+z"}}, "a%26b=x%3Dy%2Bz"},
                    EncodeCase{"UnreservedUntouched", {{"AZaz09-._~", "v"}}, "AZaz09-._~=v"},
                    EncodeCase{"PercentAndControls", {{"p", "100%\n\t/?#"}}, "p=100%25%0A%09%2F%3F%23"},
                    EncodeCase{"Utf8BytesUpperHex",
                               {{"greeting", "Grüße 東京"}},
                               "greeting=Gr%C3%BC%C3%9Fe+%E6%9D%B1%E4%BA%AC"},
                    EncodeCase{"NulAndHighByte", {{"b", std::string("\0\xFF", 2)}}, "b=%00%FF"}),
    CaseLabel<EncodeCase>);

TEST(WWWForm, IntegerFieldsUseDecimalText) {
    engine::WWWForm form;
    form.AddField("ProjectId", 1207);
    form.AddField("Count", -3);
    form.AddField("Zero", 0);
    EXPECT_EQ(form.Encode(), "ProjectId=1207&Count=-3&Zero=0");
}

// Every byte value must survive encoding: decode the text by hand and compare.
TEST(WWWForm, EveryByteRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    const std::string encoded = engine::WWWForm::EscapeComponent(all);
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        ASSERT_TRUE(c != '&' && c != '=') << "separator left unescaped at " << i;
        if (c == '%') {
            // Two digits must follow a percent sign: in a text of 3 characters it can stand only
            // at index 0, as 0 + 2 <= 2.
            ASSERT_LE(i + 2, encoded.size() - 1);
            decoded.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
            // Passes the two digits; the loop's own ++i passes the percent sign.
            i += 2;
        } else {
            decoded.push_back(c == '+' ? ' ' : c);
        }
    }
    EXPECT_EQ(decoded, all);
}

} // namespace
