// The small parts: form decoding, strict numbers, the vocabulary against the game's tables, the
// game's JsonHelper, HTTP dates and validators, link shapes, credentials.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "backend/Credentials.h"
#include "backend/Files.h"
#include "backend/Form.h"
#include "backend/Vocabulary.h"
#include "game/foundation/Enums.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoWireRecords.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

// A round trip: FormEncode builds the body and Parse must give back the same values. The first
// value holds a space, a plus, an ampersand, an equals sign and a percent sign, each of which
// means something in the encoding, so one left unescaped would split or change the value.
TEST(BackendFormParsing, DecodesTheEngineEncoding) {
    Form form;
    const std::string body =
        FormEncode({{"Signature", "a b+c&d=e%f"}, {"Version", "1.0 (beta)"}, {"Empty", ""}});
    ASSERT_TRUE(form.Parse(body, 10));
    EXPECT_EQ(form.Size(), 3u);
    EXPECT_EQ(form.Get("Signature").value(), "a b+c&d=e%f");
    EXPECT_EQ(form.Get("Version").value(), "1.0 (beta)");
    EXPECT_EQ(form.Get("Empty").value(), "");
    EXPECT_FALSE(form.Get("signature").has_value()) << "names are case-sensitive";
}

TEST(BackendFormParsing, EdgeCases) {
    Form form;
    // One body carries several odd pieces at once: an empty piece between two ampersands, a name
    // with no equals sign, two malformed escapes, a repeated name and a pair with an empty name.
    // None of them makes Parse fail.
    ASSERT_TRUE(form.Parse("a=1&&b&c=%zz&d=%4&a=2&=x", 10));
    EXPECT_EQ(form.Get("a").value(), "1") << "the first of two wins";
    EXPECT_EQ(form.Get("b").value(), "");
    EXPECT_EQ(form.Get("c").value(), "%zz") << "a broken escape stays as it is";
    EXPECT_EQ(form.Get("d").value(), "%4");
    // This also shows that the empty piece in "&&" is skipped: stored as an empty name with an
    // empty value, it would come first and win over "x".
    EXPECT_EQ(form.Get("").value(), "x");
    EXPECT_TRUE(form.Parse("", 10));
    EXPECT_EQ(form.Size(), 0u);
    // The second argument is the largest number of fields accepted, and it is inclusive: three
    // pairs pass a limit of 3, a fourth makes Parse return false.
    EXPECT_TRUE(form.Parse("a=1&b=2&c=3", 3));
    EXPECT_FALSE(form.Parse("a=1&b=2&c=3&d=4", 3));
    // Reuse after a long form keeps nothing of it.
    ASSERT_TRUE(form.Parse("x=%00y", 3));
    // The explicit length 2 keeps the zero byte in the expected string; built from the literal
    // alone it would end before the "y" and be empty.
    EXPECT_EQ(form.Get("x").value(), std::string("\0y", 2));
    EXPECT_FALSE(form.Get("a").has_value());
}

TEST(BackendNumbers, StrictInt32) {
    EXPECT_EQ(ParseInt32("1001"), 1001);
    EXPECT_EQ(ParseInt32("-1"), -1);
    EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
    // Each entry breaks one rule: no digits, surrounding space, a plus sign, one past the 32-bit
    // maximum, an exponent, a hex prefix, a digit outside ASCII, a fraction, a doubled sign.
    for (const char* bad : {"", " 1", "1 ", "+1", "2147483648", "1e3", "0x10", "١", "1.0", "--1"}) {
        EXPECT_FALSE(ParseInt32(bad).has_value()) << bad;
    }
}

// Compares a backend name array with the engine's table for E position by position. The value at
// index i must be i + firstValue, so with firstValue 1 the entry at index 0 must have the value 1;
// reordering either side fails even when the names still match as a set.
template <class E, std::size_t N>
void ExpectSameNames(const std::array<std::string_view, N>& backendNames, int firstValue = 0) {
    const auto& names = engine::EnumNames<E>::names;
    const auto& values = engine::EnumNames<E>::values;
    // An ASSERT, because the loop indexes both tables up to N. It returns from this helper alone,
    // so the caller still compares the remaining enumerations.
    ASSERT_EQ(names.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(backendNames[i], names[i]);
        EXPECT_EQ(static_cast<int>(values[i]), static_cast<int>(i) + firstValue) << names[i];
        E parsed{};
        EXPECT_TRUE(engine::EnumFromString(backendNames[i], parsed));
        EXPECT_EQ(engine::EnumToString(parsed), backendNames[i]);
    }
}

TEST(BackendVocabulary, MatchesTheGameEnumerations) {
    ExpectSameNames<Platforms>(vocab::kPlatforms);
    ExpectSameNames<Brands>(vocab::kBrands);
    ExpectSameNames<ProjectCategory>(vocab::kCategories);
    ExpectSameNames<PlacementNames>(vocab::kPlacementNames);
    ExpectSameNames<PlacementTypes>(vocab::kPlacementTypes);
    // AdTypes counts from 1, so index 0 here corresponds to the value 1.
    ExpectSameNames<AdTypes>(vocab::kAdTypes, 1);
    ExpectSameNames<CampaignType>(vocab::kCampaignTypes);
}

TEST(BackendGameEnumerations, ExactNamesAndValues) {
    EXPECT_EQ(engine::EnumToString(Scenes::GamePlay), "GamePlay");
    EXPECT_EQ(static_cast<int>(Scenes::GamePlay), 5);
    EXPECT_EQ(static_cast<int>(ItemPurchaseTypes::VirtualOrCurrencyItem), 4);
    EXPECT_EQ(engine::EnumToString(ItemPurchaseTypes::VirtualOrCurrencyItem), "VirtualOrCurrencyItem");
    EXPECT_EQ(engine::EnumToString(GameState::GameLoose), "GameLoose");
    EXPECT_EQ(engine::EnumToString(SoundType::VirtualItemPurchased), "VirtualItemPurchased");
    EXPECT_EQ(engine::EnumToString(Stage::PRODUCTION), "PRODUCTION");
    EXPECT_EQ(engine::EnumToString(Orientation::Portrait), "Portrait");
    EXPECT_EQ(engine::EnumToString(GameMode::SurvivalMode), "SurvivalMode");
    EXPECT_EQ(engine::EnumToString(CurrencyTypes::Other), "Other");
    // A value outside the table turns into an empty string instead of throwing.
    EXPECT_EQ(engine::EnumToString(static_cast<AdTypes>(0)), "") << "AdTypes has no 0";
    // Starts from a known value so that the failed, wrongly cased lookup can be seen to leave its
    // output untouched.
    PlacementNames p = PlacementNames::MainMenu;
    EXPECT_FALSE(engine::EnumFromString("levelfailed", p));
    EXPECT_EQ(p, PlacementNames::MainMenu);
    EXPECT_TRUE(engine::EnumFromString("LevelFailed", p));
    EXPECT_EQ(p, PlacementNames::LevelFailed);
    // Every table lists distinct names and values.
    auto distinct = [](const auto& names, const auto& values) {
        // A set drops repeats, so its size equals the table's only when no entry occurs twice.
        std::set<std::string_view> n(names.begin(), names.end());
        std::set<int> v;
        for (const auto e : values) {
            v.insert(static_cast<int>(e));
        }
        return n.size() == names.size() && v.size() == values.size();
    };
    EXPECT_TRUE(distinct(engine::EnumNames<Scenes>::names, engine::EnumNames<Scenes>::values));
    EXPECT_TRUE(distinct(engine::EnumNames<SoundType>::names, engine::EnumNames<SoundType>::values));
    EXPECT_TRUE(
        distinct(engine::EnumNames<ProjectCategory>::names, engine::EnumNames<ProjectCategory>::values));
    EXPECT_TRUE(distinct(engine::EnumNames<AdTypes>::names, engine::EnumNames<AdTypes>::values));
}

TEST(BackendJsonHelperReads, TheDataArrayOnly) {
    EXPECT_TRUE(JsonHelper::FromJson<AdPlacementsServer>(R"({"Data":[]})").empty());
    // The row also has a member "Extra", which must not make the read fail.
    const auto rows = JsonHelper::FromJson<AdPlacementsServer>(
        R"({"Data":[{"Placement":"LevelFailed","PlacementType":"Both","Use":2,"Extra":1}]})");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Placement, "LevelFailed");
    EXPECT_EQ(rows[0].Use, 2);
    // Text that is not JSON throws the same type as the well-formed but wrongly shaped replies
    // below, so a caller can handle both with one catch.
    EXPECT_THROW(JsonHelper::FromJson<AdPlacementsServer>("Invalid ProjectId or Signature"),
                 engine::JsonError);
    EXPECT_THROW(JsonHelper::FromJson<AdPlacementsServer>("{}"), engine::JsonError);
    EXPECT_THROW(JsonHelper::FromJson<AdPlacementsServer>(R"({"Data":{}})"), engine::JsonError);
    EXPECT_THROW(JsonHelper::FromJson<AdPlacementsServer>("[1]"), engine::JsonError);
    // A quoted number is not converted: "1" is refused where Use expects a number.
    EXPECT_THROW(JsonHelper::FromJson<AdPlacementsServer>(R"({"Data":[{"Use":"1"}]})"), engine::JsonError);
}

TEST(BackendLumoVariablesRecord, DefaultsOfAnEmptyReply) {
    const auto v = engine::Json::FromJson<LumoVariables>("{}");
    EXPECT_FALSE(v.TestAds);
    EXPECT_TRUE(v.ShowAds);
    EXPECT_FALSE(v.ShowCrossPromo);
    EXPECT_FALSE(v.EnableLog);
    EXPECT_EQ(v.CampaignType, CampaignType::LocalCampaign);
    // Comparing the whole text fixes the member order as well, and that the enumeration is written
    // as its number.
    EXPECT_EQ(
        engine::Json::ToJson(v),
        R"({"TestAds":false,"ShowAds":true,"ShowCrossPromo":false,"EnableLog":false,"CampaignType":0,"CampaignOverride":0})");
}

TEST(BackendHttpValidators, DatesAndEntityTags) {
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The three spellings HTTP allows must give the same second: the usual form, the older one
    // with a two-digit year, where 94 reads as 1994, and the C asctime form, which pads the day
    // with a space.
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_FALSE(ParseHttpDate("yesterday").has_value());
    EXPECT_FALSE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing").has_value());
    EXPECT_TRUE(IfNoneMatchMatches("\"a\"", "\"a\""));
    // The weak marker W/ is ignored in the comparison.
    EXPECT_TRUE(IfNoneMatchMatches("W/\"a\"", "\"a\""));
    EXPECT_TRUE(IfNoneMatchMatches("\"x\" , \"a\"", "\"a\""));
    EXPECT_TRUE(IfNoneMatchMatches("*", "\"a\""));
    // Tags are compared whole, so a longer tag that merely begins the same way does not match.
    EXPECT_FALSE(IfNoneMatchMatches("\"ab\"", "\"a\""));
    EXPECT_FALSE(IfNoneMatchMatches("", "\"a\""));
    EXPECT_EQ(ContentTypeFor("12/icon.PNG"), "image/png");
    EXPECT_EQ(ContentTypeFor("12/a.jpeg"), "image/jpeg");
    EXPECT_EQ(ContentTypeFor("12/clip.mp4"), "video/mp4");
    // The dot belongs to the folder name, so the file has no extension and gets the general binary
    // type.
    EXPECT_EQ(ContentTypeFor("12.d/noext"), "application/octet-stream");
}

// A file's tag comes from its bytes: two servers with their own copies give the same tag, and a
// changed file gets a new one even when its size stays.
TEST(BackendContentTags, SameBytesSameTagAnywhereNewBytesNewTag) {
    TempDir dir;
    // The stream is a temporary that closes at the end of its statement, so the bytes are on file
    // before a tag is taken.
    auto write = [&](const std::string& folder, const std::string& bytes) {
        std::filesystem::create_directories(dir.Path() / folder / "7");
        std::ofstream(dir.Path() / folder / "7" / "icon.png", std::ios::binary) << bytes;
    };
    write("a", "PNG-bytes-one");
    write("b", "PNG-bytes-one");
    FilesRoot a(dir.Path() / "a");
    FilesRoot b(dir.Path() / "b");
    // Two separate objects, so the second tag cannot come from what the first one remembers.
    ContentTags tagsA, tagsB;
    const auto tagA = tagsA.Tag("7/icon.png", *a.Open("7/icon.png"));
    const auto tagB = tagsB.Tag("7/icon.png", *b.Open("7/icon.png"));
    ASSERT_TRUE(tagA && tagB);
    EXPECT_EQ(*tagA, *tagB) << "another copy of the same bytes";
    // 32 characters between two double quotes.
    EXPECT_EQ(tagA->size(), 34u) << *tagA;
    EXPECT_EQ(tagA->front(), '"');
    EXPECT_EQ(*tagsA.Tag("7/icon.png", *a.Open("7/icon.png")), *tagA) << "remembered";
    // Same size, other bytes, written anew (a new inode, as the admin's rename does).
    std::filesystem::remove(dir.Path() / "a" / "7" / "icon.png");
    write("a", "PNG-bytes-two");
    const auto changed = tagsA.Tag("7/icon.png", *a.Open("7/icon.png"));
    ASSERT_TRUE(changed);
    EXPECT_NE(*changed, *tagA);
}

TEST(BackendFileLinks, Shapes) {
    EXPECT_TRUE(FilesRoot::IsSafeLink("12/icon.png"));
    EXPECT_TRUE(FilesRoot::IsSafeLink("12/a b'c.png"));
    // Three dots are an ordinary name; just the segments "." and ".." are refused.
    EXPECT_TRUE(FilesRoot::IsSafeLink("..."));
    // Refused here are an empty link, an absolute path, dot segments, empty segments (a trailing
    // slash makes one), a backslash and control characters, 0x7f included.
    for (const char* bad : {"", "/etc/passwd", "../x", "12/../x", "12/./x", "12//x", "12/", ".", "..", "a\\b",
                            "a\nb", "12/x\x7f"}) {
        EXPECT_FALSE(FilesRoot::IsSafeLink(bad)) << bad;
    }
    // Kept out of the loop because a plain C string would stop at the zero byte and test just "a".
    EXPECT_FALSE(FilesRoot::IsSafeLink(std::string("a\0b", 3)));
}

TEST(BackendCredentialHashes, ShaAndRandom) {
    // The well-known SHA-256 result for "abc", which pins the hash as unsalted and its text as
    // lowercase hex.
    EXPECT_EQ(HashHex(HashCredential("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(SameHash(HashCredential("x"), HashCredential("x")));
    EXPECT_FALSE(SameHash(HashCredential("x"), HashCredential("y")));
    const std::string a = NewCredential(40);
    const std::string b = NewCredential(40);
    EXPECT_EQ(a.size(), 40u);
    EXPECT_NE(a, b);
    for (const char c : a) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    }
    // The word counts even in the middle of a longer text.
    EXPECT_TRUE(vocab::ErrorWordIn("Game of the SORRY kind").has_value());
    EXPECT_FALSE(vocab::ErrorWordIn("Harbor Haul").has_value());
}

} // namespace
} // namespace backend::test
