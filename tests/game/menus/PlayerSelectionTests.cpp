/*
 * Drives the player selection screen in menu worlds and checks who is playable, what a purchase
 * costs and where the buttons lead. A test creates its world first, sets the save through Saved
 * where the values matter, and only then loads the scene. It then presses widgets by path or calls
 * the controller directly, and compares the controller's fields, the save in memory and the
 * SavedGame.json file. Some tests use the shipped scene and roster; others build a scene with
 * OwnPlayers to control the list.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/PlayerRoster.h"
#include "game/menus/Lumo_PlayerSelection.h"
#include "tests/game/menus/MenusFixture.h"

using menustest::MenuWorld;

namespace {

constexpr const char* kCanvas = "PlayerSelectionCanvas/";

// Looks the controller up on each call, so no pointer outlives the world it came from. Callers use
// the result unchecked, so a scene that holds the controller has to be loaded first.
Lumo_PlayerSelection* Selection() {
    return engine::FindObjectOfType<Lumo_PlayerSelection>();
}

// A player selection scene with players of its own (the roster file is not read): each entry is
// (purchase type, price, level required); there are three attribute bars.
std::string OwnPlayers(const std::vector<std::tuple<const char*, int, int>>& players, int attributes = 3) {
    // The text is put together in reference order: fixed widgets, then one model object per
    // player, then the controller, which points at all of them by id.
    std::string objects =
        R"({"id": "canvas", "name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}]},
        {"id": "play", "name": "Play", "parent": "canvas", "rect": {"position": [400, -300]}, "components": [{"type": "Image"}, {"type": "Button"}]},
        {"id": "next", "name": "Next", "parent": "canvas", "rect": {"position": [300, 0]}, "components": [{"type": "Image"}, {"type": "Button"}]},
        {"id": "prev", "name": "Previous", "parent": "canvas", "rect": {"position": [-300, 0]}, "components": [{"type": "Image"}, {"type": "Button"}]},
        {"id": "buy", "name": "Buy", "parent": "canvas", "rect": {"position": [0, -300]}, "components": [{"type": "Image"}, {"type": "Button"}]},
        {"id": "info", "name": "Info", "parent": "canvas", "rect": {}, "active": false},
        {"id": "bar0", "name": "Bar0", "parent": "canvas", "rect": {}, "components": [{"type": "Image"}]},
        {"id": "bar1", "name": "Bar1", "parent": "canvas", "rect": {}, "components": [{"type": "Image"}]},
        {"id": "bar2", "name": "Bar2", "parent": "canvas", "rect": {}, "components": [{"type": "Image"}]})";
    std::string list;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& [type, price, level] = players[i];
        // Ids count from 0 and names from 1, so the first player gets the id "m0" and the name
        // "Model 1". The player entry below has to build the same id for its reference to resolve.
        objects +=
            R"(, {"id": "m)" + std::to_string(i) + R"(", "name": "Model )" + std::to_string(i + 1) + R"("})";
        std::string values;
        for (int a = 0; a < attributes; ++a) {
            // Attributes rise in tens: three give "10,20,30", two give "10,20". A count other than
            // three no longer matches the three bars.
            values += (a > 0 ? "," : "") + std::to_string(10 * (a + 1));
        }
        // The explicit std::string makes the joining work, since two plain character pointers
        // cannot be added.
        list += (i > 0 ? ", " : "") + std::string(R"({"PlayerName": "P)") + std::to_string(i + 1) +
                R"(", "PlayerObject": {"ref": "m)" + std::to_string(i) + R"("}, "Attributes": [)" + values +
                R"(], "PurchaseType": ")" + type + R"(", "VirtualItemPrice": )" + std::to_string(price) +
                R"(, "LevelRequired": )" + std::to_string(level) + "}";
    }
    // With no players the list is empty text and "Players" becomes an empty array, which is still
    // valid JSON.
    objects +=
        R"(, {"id": "c", "name": "Controller", "components": [{"type": "Lumo_PlayerSelection", "fields": {
        "PreviousScene": "LevelSelection", "NextScene": "GamePlay", "EnableLoadingScreen": true, "UsePlayerRoster": false,
        "SelectionUI": {"PlayLevel": {"ref": "play"}, "NextPlayer": {"ref": "next"}, "PreviousPlayer": {"ref": "prev"},
                        "PurchaseButton_Virtual": {"ref": "buy"}, "PlayerInfoObject": {"ref": "info"},
                        "AtrributeFillBars": [{"ref": "bar0"}, {"ref": "bar1"}, {"ref": "bar2"}]},
        "Players": [)" +
        list + "]}}]}";
    return "{ \"objects\": [" + objects + "] }";
}

// Save values before the screen opens.
void Saved(int level, int coins, std::vector<bool> unlocked = {}) {
    // Initialization comes before the writes, so the values set below are the ones in place when
    // the scene loads. Those writes change the save in memory only.
    GameManager::Instance().InitializeGame();
    SaveData& save = *SaveData::Instance.Get();
    save.Level = level;
    save.Coins = coins;
    // Without `unlocked` values the save is left with no player records at all, which is how a
    // first visit is set up.
    save.PlayersData.clear();
    for (bool u : unlocked) {
        save.PlayersData.emplace_back(u);
    }
}

// An unset reference counts as not interactable instead of being dereferenced.
bool Interactable(const engine::Ref<engine::Button>& button) {
    return button && button->interactable;
}
bool Shown(const engine::Ref<engine::Button>& button) {
    return button && button->gameObject().activeInHierarchy();
}

// Reads the file and not SaveData::Instance, so a change that stayed in memory shows up as a
// mismatch. The file must exist by now, because the read result is used unchecked.
SaveData SavedOnDisk(MenuWorld& w) {
    return engine::Json::FromJson<SaveData>(*engine::ReadFile(w.t().dataFolder() / "SavedGame.json"));
}

} // namespace

TEST(PlayerSelection, TheShippedPlayersAreTheRosterFilesWithTheScenesModels) {
    MenuWorld w;
    w.Load("PlayerSelection");
    const std::optional<std::vector<RosterEntry>> roster = PlayerRoster::Load();
    ASSERT_TRUE(roster);
    const auto& players = Selection()->Players;
    // Stops the test on a size mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(players.size(), roster->size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i].PlayerName, (*roster)[i].PlayerName);
        EXPECT_EQ(players[i].PurchaseType, (*roster)[i].PurchaseType);
        EXPECT_EQ(players[i].Attributes, (*roster)[i].Attributes);
        EXPECT_TRUE(players[i].PlayerObject) << "the model stays the scene's";
    }
    // The first player is shown with its bars filled from its attributes.
    EXPECT_EQ(Selection()->SelectionUI.PlayerName->text, (*roster)[0].PlayerName);
    // Attributes are on a scale of 100 while a fill runs from 0 to 1, so an attribute of 40 would
    // mean a fill of 0.4. The second bar is checked against the second attribute, which also
    // covers the order of the bars.
    EXPECT_FLOAT_EQ(Selection()->SelectionUI.AtrributeFillBars[1]->fillAmount(),
                    static_cast<float>((*roster)[0].Attributes[1]) / 100.0f);
    EXPECT_TRUE(players[0].PlayerObject->activeSelf());
    EXPECT_FALSE(players[1].PlayerObject->activeSelf());
}

TEST(PlayerSelection, AFirstVisitGivesEveryConfiguredPlayerARecordWithOnlyTheFirstOpen) {
    MenuWorld w(
        {{"PlayerSelection",
          OwnPlayers(
              {{"None", 0, 0}, {"LevelBased", 0, 2}, {"VirtualItem", 10, 0}, {"VirtualItem", 20, 0}})}});
    // No records are passed, so the screen itself has to add the four that are expected.
    Saved(1, 0);
    w.Load("PlayerSelection");
    EXPECT_EQ(LumoSettings::GetTotalPlayers(), 4);
    // Nothing has been pressed at this point: opening the screen is enough to get the new records
    // into the file.
    const SaveData onDisk = SavedOnDisk(w);
    ASSERT_EQ(onDisk.PlayersData.size(), 4u);
    EXPECT_TRUE(onDisk.PlayersData[0].isUnlocked);
    EXPECT_FALSE(onDisk.PlayersData[1].isUnlocked || onDisk.PlayersData[2].isUnlocked ||
                 onDisk.PlayersData[3].isUnlocked);
}

// Level players open without a record: at level 2 the second player is playable although its
// record is false. Coin players go by the record alone: level 9 leaves the third one closed, while
// a true record opens it at level 1.
TEST(PlayerSelection, PlayersUnlockByLevelAndByCoins) {
    struct Case {
        const char* name;
        int level;
        std::vector<bool> records;
        int shown; // index
        bool playable, info, purchase;
    };
    // Shipped roster: 2 needs level 2, 3 costs 500 coins, 4 costs 1200 coins (coins or currency).
    const Case cases[] = {
        {"level player below its level", 1, {true, false, false, false}, 1, false, true, false},
        {"level player at its level", 2, {true, false, false, false}, 1, true, false, false},
        {"coin player not bought", 9, {true, false, false, false}, 2, false, true, true},
        {"coin player bought", 1, {true, false, true, false}, 2, true, false, false},
        {"coin-or-currency player not bought", 9, {true, false, false, false}, 3, false, true, true},
        {"free player", 1, {true, false, false, false}, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world, so neither the save nor the shown player carries over from
        // the case before.
        MenuWorld w;
        Saved(c.level, 0, c.records);
        w.Load("PlayerSelection");
        // The screen opens on index 0, so reaching index n takes n presses; a shown index of 0
        // takes none.
        for (int i = 0; i < c.shown; ++i) {
            ASSERT_TRUE(MenuWorld::Press(std::string(kCanvas) + "NextPlayerButton"));
        }
        const Selection_UI& ui = Selection()->SelectionUI;
        EXPECT_EQ(Selection()->currentPlayer, c.shown);
        EXPECT_EQ(Interactable(ui.PlayLevel), c.playable);
        EXPECT_EQ(ui.PlayerInfoObject->activeSelf(), c.info);
        EXPECT_EQ(Shown(ui.PurchaseButton_Virtual), c.purchase);
        // The text is compared only when the info object is on, as it says nothing to the player
        // otherwise.
        if (c.info) {
            EXPECT_EQ(ui.PlayerInfoText->text,
                      Selection()->Players[static_cast<std::size_t>(c.shown)].PlayerInfo);
        }
    }
}

// The third player costs 500. With 499 coins the purchase is refused and the balance stays; with
// exactly 500 it goes through and leaves 0, so the limit is inclusive.
TEST(PlayerSelection, BuyingACoinPlayerChecksTheBalance) {
    struct Case {
        int coins;
        int coinsAfter;
        bool unlocked;
        std::string alert;
    };
    const Case cases[] = {
        {499, 499, false, "Purchase Failed: You need 500 coins to buy this item. [Ok (cancel)]"},
        {500, 0, true, "Player Unlocked: You have unlocked Mira. [Ok (cancel)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        MenuWorld w;
        Saved(4, c.coins, {true, false, false, false});
        w.Load("PlayerSelection");
        // Two presses lead from index 0 to index 2, the coin player. A press that failed here
        // would leave another player shown, and the purchase checks below would not hold.
        MenuWorld::Press(std::string(kCanvas) + "NextPlayerButton");
        MenuWorld::Press(std::string(kCanvas) + "NextPlayerButton");
        ASSERT_TRUE(MenuWorld::Press(std::string(kCanvas) + "PurchaseButton"));
        // Compares the full list, so a second alert would fail the test as well as a wrong text.
        EXPECT_EQ(MenuWorld::Alerts(), std::vector<std::string>{c.alert});
        const SaveData onDisk = SavedOnDisk(w);
        EXPECT_EQ(onDisk.Coins, c.coinsAfter);
        EXPECT_EQ(onDisk.PlayersData[2].isUnlocked, c.unlocked);
        // No frame is stepped between the purchase and these checks, so the press itself has to
        // refresh the balance text and both buttons.
        EXPECT_EQ(Selection()->SelectionUI.CoinsAmount->text, std::to_string(c.coinsAfter));
        EXPECT_EQ(Interactable(Selection()->SelectionUI.PlayLevel), c.unlocked);
        EXPECT_EQ(Shown(Selection()->SelectionUI.PurchaseButton_Virtual), !c.unlocked);
    }
}

TEST(PlayerSelection, OneClickIsOnePurchaseHoweverOftenTheScreenRefreshed) {
    MenuWorld w;
    // 1200 coins would pay the price of 500 twice, so a second charge could not be hidden by a
    // short balance: it would leave 200 where 700 is expected.
    Saved(9, 1200, {true, false, false, false});
    w.Load("PlayerSelection");
    // The shown index goes 1, 2, 1, 2. The coin player is thus shown twice before the purchase,
    // which would expose a click action added again on every refresh.
    for (const char* button :
         {"NextPlayerButton", "NextPlayerButton", "PreviousButton", "NextPlayerButton"}) {
        ASSERT_TRUE(MenuWorld::Press(std::string(kCanvas) + button));
    }
    ASSERT_EQ(Selection()->currentPlayer, 2);
    ASSERT_TRUE(MenuWorld::Press(std::string(kCanvas) + "PurchaseButton"));
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 700);
    EXPECT_EQ(MenuWorld::Alerts().size(), 1u);
}

TEST(PlayerSelection, APlayerThatIsNotForSaleIsNeverCharged) {
    MenuWorld w;
    // 1000 coins cover the third player's price of 500, so a short balance is not what prevents a
    // charge. Level 9 opens the second player and the true record opens the third.
    Saved(9, 1000, {true, false, true, false});
    w.Load("PlayerSelection");
    // Called on the controller because the purchase button is hidden for a player that is already
    // playable, so a press could not get this far.
    Selection()->PurchasePlayer(ItemPurchaseTypes::VirtualItem); // the free first player
    MenuWorld::Press(std::string(kCanvas) + "NextPlayerButton");
    Selection()->PurchasePlayer(ItemPurchaseTypes::VirtualItem); // unlocked by level
    MenuWorld::Press(std::string(kCanvas) + "NextPlayerButton");
    Selection()->PurchasePlayer(ItemPurchaseTypes::VirtualItem); // bought already
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 1000);
    EXPECT_TRUE(MenuWorld::Alerts().empty());
}

TEST(PlayerSelection, BrowsingStopsAtTheEndsAndAnEmptyListIsSafe) {
    {
        MenuWorld w;
        w.Load("PlayerSelection");
        Selection()->SelectPrevious();
        EXPECT_EQ(Selection()->currentPlayer, 0);
        EXPECT_FALSE(Interactable(Selection()->SelectionUI.PreviousPlayer));
        // Five steps from index 0 are more than the four shipped players allow, so the last two
        // have to leave the index at 3.
        for (int i = 0; i < 5; ++i) {
            Selection()->SelectNext();
        }
        EXPECT_EQ(Selection()->currentPlayer, 3);
        EXPECT_FALSE(Interactable(Selection()->SelectionUI.NextPlayer));
        EXPECT_TRUE(Interactable(Selection()->SelectionUI.PreviousPlayer));
    }
    {
        // A single player is first and last at once, so both arrows are off while play stays
        // available.
        MenuWorld w({{"PlayerSelection", OwnPlayers({{"None", 0, 0}})}});
        w.Load("PlayerSelection");
        EXPECT_FALSE(Interactable(Selection()->SelectionUI.NextPlayer));
        EXPECT_FALSE(Interactable(Selection()->SelectionUI.PreviousPlayer));
        EXPECT_TRUE(Interactable(Selection()->SelectionUI.PlayLevel));
    }
    {
        // With no players currentPlayer still reads 0, although there is no element at that index.
        // Every call below therefore has to check the list before using it.
        MenuWorld w({{"PlayerSelection", OwnPlayers({})}});
        w.Load("PlayerSelection");
        Selection()->SelectNext();
        Selection()->SelectPrevious();
        Selection()->PurchasePlayer(ItemPurchaseTypes::VirtualItem);
        Selection()->NextButton();
        // Gives a scene change time to happen; checked straight after NextButton, a pending one
        // would go unnoticed.
        w.t().RunFor(1.0);
        EXPECT_EQ(Selection()->currentPlayer, 0);
        EXPECT_FALSE(Interactable(Selection()->SelectionUI.PlayLevel));
        EXPECT_EQ(w.ActiveScene(), "PlayerSelection") << "nothing to play";
    }
}

TEST(PlayerSelection, WithPlayersNotLockedEveryPlayerIsPlayableAndNothingIsSold) {
    MenuWorld w;
    // Cleared before the scene loads, so the screen opens with the setting in force.
    LumoSettings::Instance().LockPlayers = false;
    // With locking on, level 1 and these records would keep the second, third and fourth player
    // closed, so only the setting can make them playable here.
    Saved(1, 5000, {true, false, false, false});
    w.Load("PlayerSelection");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Interactable(Selection()->SelectionUI.PlayLevel)) << "player " << i + 1;
        EXPECT_FALSE(Shown(Selection()->SelectionUI.PurchaseButton_Virtual));
        // The fourth call comes on the last player and has nowhere to go.
        Selection()->SelectNext();
    }
}

TEST(PlayerSelection, MismatchedBarsAreReportedAndKeepTheirFill) {
    // Two attributes per player against the three bars of the scene.
    MenuWorld w({{"PlayerSelection", OwnPlayers({{"None", 0, 0}, {"None", 0, 0}}, 2)}});
    w.Load("PlayerSelection");
    // Both players have the mismatch, but the message for the first, the one on show, is expected
    // exactly once.
    EXPECT_EQ(
        w.t().logs().Count(engine::LogLevel::Error,
                           "Quanitity of UI attribute fillbars and Player # 1 atrributes do not match !"),
        1);
    // The first attribute is 10 and would give a fill of 0.1. A fill still at 1 shows that no bar
    // is written when the counts differ.
    EXPECT_FLOAT_EQ(Selection()->SelectionUI.AtrributeFillBars[0]->fillAmount(), 1.0f);
}

TEST(PlayerSelection, NextCarriesTheShownPlayerAndBackFollowsTheMode) {
    {
        MenuWorld w;
        // Level 5 opens the second player without a record, so Play accepts it.
        Saved(5, 0, {true, false, false, false});
        w.Load("PlayerSelection");
        MenuWorld::Press(std::string(kCanvas) + "NextPlayerButton");
        ASSERT_TRUE(MenuWorld::Press(std::string(kCanvas) + "PlayButton"));
        // Back is pressed while the move started by Play is under way. Its result is ignored: what
        // counts is that the game still arrives at the loading screen with Play's choices.
        MenuWorld::Press(std::string(kCanvas) + "BackButton");
        // The loading screen is an empty scene in this world, so nothing moves on from it and the
        // pending target can still be read.
        ASSERT_TRUE(w.RunToScene("LoadingScreen"));
        // Index 1 was shown, and CurrentPlayer counts from 1, hence 2.
        EXPECT_EQ(GameManager::Instance().CurrentPlayer, 2);
        EXPECT_EQ(GameManager::Instance().NextSceneToLoad, Scenes::GamePlay);
        EXPECT_EQ(GameManager::Instance().SessionStartScene, Scenes::PlayerSelection);
    }
    for (const auto& [mode, scene] :
         {std::pair{GameMode::LevelMode, "LevelSelection"}, std::pair{GameMode::SurvivalMode, "MainMenu"}}) {
        SCOPED_TRACE(scene);
        MenuWorld w;
        // The mode is set before the load, and the same button then leads to a different scene for
        // each mode.
        GameManager::Instance().CurrentGameMode = mode;
        w.Load("PlayerSelection");
        ASSERT_TRUE(MenuWorld::Press(std::string(kCanvas) + "BackButton"));
        EXPECT_TRUE(w.RunToScene(scene));
    }
}
