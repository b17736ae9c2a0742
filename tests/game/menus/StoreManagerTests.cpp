/*
 * Checks the coin store: what its buttons show, how a purchase is confirmed, paid and saved, and
 * what opening and closing do to time. The Store fixture opens the shipped store prefab in a scene
 * of its own with a given balance, and tests then press item buttons and read the alerts and the
 * save. The StoreSetUp tests cover how the store comes to exist, using a hand-made scene or the
 * main menu. Alerts are answered by the native services' policy or, in panel mode, by pressing the
 * dialogs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/Lumo_Demo.h"
#include "game/menus/Lumo_StoreManager.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"
#include "tests/game/menus/MenusFixture.h"

using menustest::MenuWorld;

namespace {

const char* kStoreScene =
    R"({ "objects": [ {"id": "store", "prefab": "Quorvane/Menus/CoinStore", "name": "CoinStore"} ] })";

// The shipped store's items, by button: 0 Fuel Can 50, 1 Turbo Boost 150, 2 Off-road Tyres 300,
// 3 Golden Horn 400, 4 Premium Pass (not sold for coins).
std::string Item(int id) {
    // Takes the object name from the item's own button, so tests refer to items by index and not
    // by widget name. The index is not checked and must lie within VirtualItems.
    return "CoinStore/StorePanel/Window/" + engine::FindObjectOfType<Lumo_StoreManager>(true)
                                                ->VirtualItems[static_cast<std::size_t>(id)]
                                                .ItemButton->gameObject()
                                                .name;
}

class Store : public ::testing::Test {
protected:
    void Open(int coins) {
        w.reset(); // one world at a time
        // Without the reset above, the new world would be complete before the assignment destroyed
        // the old one.
        w = std::make_unique<MenuWorld>(
            std::vector<std::pair<std::string, std::string>>{{"Shop", kStoreScene}});
        GameManager::Instance().InitializeGame();
        SaveData::Instance.Get()->Coins = coins;
        w->Load("Shop");
        // Fetched again on each Open, because the earlier pointer belongs to the world that was
        // just destroyed.
        store = Lumo_StoreManager::Instance();
        ASSERT_NE(store, nullptr);
        store->OpenStore(false);
    }
    int SavedCoins() {
        const auto text = engine::ReadFile(w->t().dataFolder() / "SavedGame.json");
        // -1 stands for a missing file. No expected balance is negative, so the comparison fails
        // instead of the read.
        return text ? engine::Json::FromJson<SaveData>(*text).Coins : -1;
    }

    std::unique_ptr<MenuWorld> w;
    Lumo_StoreManager* store = nullptr;
};

} // namespace

TEST_F(Store, ItemButtonsShowTheirItemAndTheBalance) {
    Open(275);
    const engine::GameObject* turbo = engine::GameObject::Find(Item(1));
    ASSERT_NE(turbo, nullptr);
    EXPECT_EQ(engine::GameObject::Find(Item(1) + "/Name")->GetComponent<engine::Text>()->text, "Turbo Boost");
    EXPECT_EQ(engine::GameObject::Find(Item(1) + "/PriceTag/Price")->GetComponent<engine::Text>()->text,
              "150");
    EXPECT_TRUE(engine::GameObject::Find(Item(1) + "/Icon")->GetComponent<engine::Image>()->sprite);
    EXPECT_EQ(store->Coins->text, "275");
    EXPECT_TRUE(w->Warnings().empty());
}

TEST_F(Store, APurchaseIsConfirmedPaidAndSaved) {
    struct Case {
        const char* name;
        int coins;
        int item;
        platform::AlertChoice answer;
        std::vector<std::string> alerts;
        int coinsAfter;
    };
    // Shared by the accepted and the cancelled case, since both get as far as this question.
    const std::string confirmTurbo =
        "Confirm your purchase: Do you want to buy Turbo Boost for 150 Coins? [Purchase, Cancel (cancel)]";
    // Turbo Boost costs 150, so 150 coins leave 0. With 149 the refusal comes without a
    // confirmation, and the prepared answer is never asked for. The pass is refused even with 5000
    // coins, because its price is not in coins.
    const Case cases[] = {
        {"exactly enough",
         150,
         1,
         platform::AlertChoice::Confirm,
         {confirmTurbo, "Item Purchased: Turbo Boost Added to Your Inventory ! [Ok (cancel)]"},
         0},
        {"one coin short",
         149,
         1,
         platform::AlertChoice::Confirm,
         {"Cannot Purchase: You don't have enough Coins. [Ok (cancel)]"},
         149},
        {"not sold for coins",
         5000,
         4,
         platform::AlertChoice::Confirm,
         {"Cannot Purchase: You don't have enough Other. [Ok (cancel)]"},
         5000},
        {"cancelled", 500, 1, platform::AlertChoice::Cancel, {confirmTurbo}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.coins);
        // Set before the press, so that the answer is ready when the dialog asks for it.
        platform::NativeServices::Get().Policy().AlertAnswer = c.answer;
        ASSERT_TRUE(MenuWorld::Press(Item(c.item)));
        // Lets the answer and what follows from it be handled before the results are read.
        w->t().Step(3);
        EXPECT_EQ(MenuWorld::Alerts(), c.alerts);
        EXPECT_EQ(SaveData::Instance.Get()->Coins, c.coinsAfter);
        EXPECT_EQ(store->Coins->text, std::to_string(c.coinsAfter));
        // A refused or cancelled purchase changes nothing worth saving, so the file is compared
        // only when coins were spent.
        if (c.coinsAfter != c.coins) {
            EXPECT_EQ(SavedCoins(), c.coinsAfter);
        }
    }
}

TEST_F(Store, TwoConfirmationsUpAtOnceNeverSpendMoreThanTheBalance) {
    for (const platform::PromptMode mode : {platform::PromptMode::Policy, platform::PromptMode::Panel}) {
        SCOPED_TRACE(mode == platform::PromptMode::Panel ? "pressed on the panels"
                                                         : "answered by the policy");
        // 200 coins pay for one Turbo Boost at 150 but not for two at 300. Both confirmations open
        // while the balance still looks sufficient, so it has to be checked again when each is
        // accepted.
        Open(200);
        platform::NativeServices::Get().Policy().Prompts = mode;
        ASSERT_TRUE(MenuWorld::Press(Item(1)));
        // A second tap that lands before the dialog is up (a panel is modal once it is).
        store->QueuePurchaseVirtualItem(1);
        if (mode == platform::PromptMode::Panel) {
            EXPECT_FALSE(MenuWorld::Press(Item(1))) << "the dialogs cover the store";
            ASSERT_EQ(platform::NativePanels::Get().Open().size(), 2u);
            // A person answers the topmost dialog each time: "Purchase" on a confirmation, "Ok" on
            // the rest, until none is left.
            for (int presses = 0; presses < 8 && !platform::NativePanels::Get().Open().empty(); ++presses) {
                // Held as a copy, because the press below changes the list of open panels while
                // the title may still be needed for the failure message.
                const platform::OpenPanel top = platform::NativePanels::Get().Open().back();
                // On a confirmation the accepting button is the last entry of Buttons, although
                // the alert text names it first.
                const std::string button = top.Buttons.back() == "Purchase" ? "Purchase" : "Ok";
                ASSERT_TRUE(MenuWorld::Press(top.Path + "/Window/" + button)) << top.Title;
                w->t().Step();
            }
            // The loop stops after eight presses, twice the four dialogs expected, so a dialog
            // that stays open fails here instead of hanging the test.
            EXPECT_TRUE(platform::NativePanels::Get().Open().empty());
        }
        w->t().Step(3);
        EXPECT_EQ(SaveData::Instance.Get()->Coins, 50);
        EXPECT_EQ(SavedCoins(), 50);
        const std::vector<std::string> alerts = MenuWorld::Alerts();
        // Two confirmations come first, then the outcome of each: the first takes 200 down to 50,
        // the second finds 50 too little for 150.
        ASSERT_EQ(alerts.size(), 4u);
        EXPECT_EQ(alerts[2], "Item Purchased: Turbo Boost Added to Your Inventory ! [Ok (cancel)]");
        EXPECT_EQ(alerts[3], "Cannot Purchase: You don't have enough Coins. [Ok (cancel)]");
    }
}

TEST_F(Store, ClosingGivesBackTheTimeScaleItFound) {
    struct Case {
        const char* name;
        float before;
        bool stopTime;
        float whileOpen;
        float afterClose;
    };
    // The second case tells restoring from resetting: the store finds 0.01 and must leave 0.01,
    // whereas going back to a fixed 1 would set a paused level running.
    const Case cases[] = {
        {"stopped over a running level", 1.0f, true, 0.01f, 1.0f},
        {"stopped over a paused level", 0.01f, true, 0.01f, 0.01f},
        {"opened without stopping, over a paused level", 0.01f, false, 0.01f, 0.01f},
        {"opened without stopping", 1.0f, false, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(0);
        // Open has already opened the store, so it is closed again to let the case set its own
        // time scale first.
        store->CloseStore();
        engine::Time::SetTimeScale(c.before);
        store->OpenStore(c.stopTime);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.whileOpen);
        store->CloseStore();
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.afterClose);
        EXPECT_FALSE(store->IsOpen());
    }
}

TEST_F(Store, InitializingAgainLeavesOnePurchaseActionPerButton) {
    Open(1000);
    // Repeated on a store that is already set up. Each pass has to replace the purchase action on
    // a button and not add another.
    store->Initialize();
    store->Initialize();
    store->OpenStore(false);
    for (const VirtualItem& item : store->VirtualItems) {
        EXPECT_EQ(item.ItemButton->onClick.RuntimeListenerCount(), 1u) << item.Name;
    }
    // The Fuel Can costs 50, so one sale takes 1000 to 950; leftover actions could each sell
    // another. No answer is set, so the sale relies on the policy confirming by default.
    ASSERT_TRUE(MenuWorld::Press(Item(0)));
    w->t().Step(3);
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 950);
}

TEST(StoreSetUp, AButtonMissingItsPartsIsReportedAndStillSells) {
    // The button "Bare" has a "Name" child but neither "Price" nor "Icon", and "Ghost" has no
    // button at all, so each kind of gap is reported once.
    MenuWorld w(std::vector<std::pair<std::string, std::string>>{{"Shop", R"({ "objects": [
        {"id": "c", "name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}]},
        {"id": "b", "name": "Bare", "parent": "c", "rect": {}, "components": [{"type": "Image"}, {"type": "Button"}]},
        {"id": "n", "name": "Name", "parent": "b", "rect": {}, "components": [{"type": "Text"}]},
        {"id": "s", "name": "Store", "components": [{"type": "Lumo_StoreManager", "fields": {
            "VirtualItems": [{"Name": "Crate", "Price": 10, "ItemButton": {"ref": "b"}}, {"Name": "Ghost", "Price": 5}]}}]}
        ] })"}});
    // The scene's store is the process's: the session's own (from the project file) is not made.
    w.Load("Shop");
    GameManager::Instance().InitializeGame();
    // Set after the store has started, so the sale must use the balance at the time of purchase:
    // 30 less 10 leaves 20.
    SaveData::Instance.Get()->Coins = 30;
    const std::vector<std::string> warnings = w.Warnings();
    EXPECT_TRUE(menustest::Contains(
        warnings, "Lumo_StoreManager: the button of \"Crate\" has no \"Price\" child; that part is skipped"));
    EXPECT_TRUE(menustest::Contains(
        warnings, "Lumo_StoreManager: the button of \"Crate\" has no \"Icon\" child; that part is skipped"));
    EXPECT_TRUE(
        menustest::Contains(warnings, "Lumo_StoreManager: the item \"Ghost\" has no button; skipped"));
    EXPECT_EQ(engine::GameObject::Find("Canvas/Bare/Name")->GetComponent<engine::Text>()->text, "Crate");
    ASSERT_TRUE(MenuWorld::Press("Canvas/Bare"));
    w.t().Step(3);
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 20);
}

TEST(StoreSetUp, TheOneStoreIsReachableBelowTheMenusAndOpeningWithoutOneSaysSo) {
    MenuWorld w;
    // No scene has been loaded yet, so there is no store, and the static Open has to report that
    // by its result and one warning.
    EXPECT_EQ(IStoreController::Instance(), nullptr);
    EXPECT_FALSE(Lumo_StoreManager::Open(false));
    EXPECT_EQ(w.t().logs().Count(engine::LogLevel::Warning, "StoreManager Instace not found !"), 1);
    w.Load("MainMenu");
    IStoreController* store = IStoreController::Instance();
    // The interface and the concrete class must hand out the same object, so that code knowing
    // only the interface opens the store the menus use.
    ASSERT_EQ(store, Lumo_StoreManager::Instance());
    store->OpenStore(false);
    EXPECT_TRUE(Lumo_StoreManager::Instance()->IsOpen());
}

TEST(StoreSetUp, TheGameplayDemoDriverOpensTheStoreWithoutStoppingTime) {
    MenuWorld w;
    engine::GameObject* holder = engine::GameObject::Create("Demo");
    Lumo_Demo* demo = holder->AddComponent<Lumo_Demo>();
    demo->OpenStore(); // no store yet
    EXPECT_EQ(w.t().logs().Count(engine::LogLevel::Warning, "StoreManager Instace not found !"), 1);

    w.Load("MainMenu");
    // A new driver is made for the loaded scene; the first one belongs to the time before the load
    // and is not used again.
    demo = engine::GameObject::Create("Demo")->AddComponent<Lumo_Demo>();
    ASSERT_NE(Lumo_StoreManager::Instance(), nullptr);
    ASSERT_FALSE(Lumo_StoreManager::Instance()->IsOpen());
    demo->OpenStore();
    EXPECT_TRUE(Lumo_StoreManager::Instance()->IsOpen());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    // The count covers the whole log, so 1 is still the warning from the first call and the second
    // call added none.
    EXPECT_EQ(w.t().logs().Count(engine::LogLevel::Warning, "StoreManager Instace not found !"), 1);
}
