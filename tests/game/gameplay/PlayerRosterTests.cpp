// The shared player roster: read into the scene's players, and refused whole when malformed.
#include <string>

#include <gtest/gtest.h>

#include "game/gameplay/PlayerRoster.h"
#include "tests/game/gameplay/GameplayFixture.h"

using gameplaytest::Gameplay;

// Checks the roster from both ends: the file as loaded against the players of the running scene,
// matched by index, and short texts given straight to the parser. Parsing returns an optional,
// empty when any part is malformed, and the reason goes to the error log, where the second test
// looks for it. Roster order therefore matters, since entry i describes scene player i.
TEST_F(Gameplay, TheScenePlayersTakeTheirTextsFromTheRoster) {
    Play();
    const auto roster = PlayerRoster::Load();
    ASSERT_TRUE(roster.has_value());
    const std::vector<PlayerAttributes>& players = GC().Players;
    ASSERT_EQ(roster->size(), players.size()) << "one roster entry per scene player";
    for (std::size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players[i].PlayerName, (*roster)[i].PlayerName);
        EXPECT_FALSE(players[i].PlayerName.empty());
        EXPECT_EQ(players[i].Attributes, (*roster)[i].Attributes);
        EXPECT_EQ(players[i].PurchaseType, (*roster)[i].PurchaseType);
    }
    // Fixed values from the shipped roster, since the loop would also pass if both sides were
    // wrong in the same way.
    EXPECT_EQ((*roster)[1].PlayerName, "Box Truck");
    EXPECT_EQ((*roster)[3].PurchaseType, ItemPurchaseTypes::VirtualOrCurrencyItem);
    EXPECT_EQ((*roster)[3].VirtualItemPrice, 1200);
}

TEST(PlayerRoster, MalformedRostersAreRefusedWithTheReason) {
    engine::testkit::TestWorld t;
    struct Case {
        const char* text;
        const char* reason;
    };
    for (const Case& c :
         {Case{"{", "not readable JSON"}, Case{"{\"Players\": 3}", "\"Players\" array"},
          Case{"{\"Players\": [1]}", "must be an object"},
          Case{"{\"Players\": [{\"PurchaseType\": \"Gold\"}]}", "unknown PurchaseType 'Gold'"},
          Case{"{\"Players\": [{\"Attributes\": \"high\"}]}", "entry 1"}}) {
        SCOPED_TRACE(c.text);
        // One world serves all the texts, so the log is emptied to keep an earlier refusal out of
        // this count.
        t.logs().Clear();
        EXPECT_FALSE(PlayerRoster::Parse(c.text, "test").has_value());
        EXPECT_EQ(t.logs().Count(engine::LogLevel::Error, c.reason), 1);
    }
    const auto fine = PlayerRoster::Parse(
        R"({"Players":[{"PlayerName":"A","PurchaseType":"LevelBased","LevelRequired":4}]})", "test");
    ASSERT_TRUE(fine.has_value());
    ASSERT_EQ(fine->size(), 1u);
    EXPECT_EQ((*fine)[0].PurchaseType, ItemPurchaseTypes::LevelBased);
    EXPECT_EQ((*fine)[0].LevelRequired, 4);
}
