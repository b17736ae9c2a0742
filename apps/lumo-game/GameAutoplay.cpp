/*
 * Plays the game unattended through a queue of steps, of which AfterFrame ticks the current one
 * each frame. The constructor queues the way into level 1; each level won then appends what
 * follows, so the route depends on the coins earned and the levels available. AfterFrame updates
 * the time and scene count before it ticks, and later steps read what earlier ones stored, such as
 * the player or store item chosen. A step that fails or overruns its budget ends the run with a
 * reason, as does the overall limit. Prepare has to run before the game puts its first question.
 */
#include "apps/lumo-game/GameAutoplay.h"

#include <cstdio>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/ui/UIInput.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/Lumo_GameController.h"
#include "game/menus/Lumo_PlayerSelection.h"
#include "game/menus/Lumo_StoreManager.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"

namespace {

// A screen is pressed only once its fade-in is over.
constexpr double kSettleSeconds = 1.0;
// Between two tries of a button that could not be pressed yet.
constexpr double kRetrySeconds = 0.5;

// Without a save the balance reads as 0, so callers need no null check of their own.
int Coins() {
    const SaveData* save = SaveData::Instance.Get().get();
    return save != nullptr ? save->Coins : 0;
}

// A missing object, an inactive one and one under an inactive parent all read as not shown.
bool Shown(const std::string& path) {
    const engine::GameObject* object = engine::GameObject::Find(path);
    return object != nullptr && object->activeInHierarchy();
}

// The newest panel that is up, if any.
std::optional<platform::OpenPanel> TopPanel() {
    const std::vector<platform::OpenPanel> open = platform::NativePanels::Get().Open();
    if (open.empty()) {
        return std::nullopt;
    }
    return open.back();
}

bool HasButton(const platform::OpenPanel& panel, const std::string& title) {
    for (const std::string& button : panel.Buttons) {
        if (button == title) {
            return true;
        }
    }
    return false;
}

// Level numbers start at 1; 0 stands for survival, as in PlayLevel(0).
std::string Name(int level) {
    return level < 1 ? "the survival level" : "level " + std::to_string(level);
}

// The name of the player the gameplay screen plays, as its roster says.
std::string PlayerInPlay() {
    const auto* controller = engine::FindObjectOfType<Lumo_GameController>();
    // The controller's currentPlayer counts from 1, so 1 means Players[0]. Values below 1 or above
    // the roster size get the fallback text instead of an index outside the list.
    if (controller == nullptr || controller->currentPlayer < 1 ||
        controller->currentPlayer > static_cast<int>(controller->Players.size())) {
        return "no known player";
    }
    return controller->Players[static_cast<std::size_t>(controller->currentPlayer - 1)].PlayerName;
}

bool BoughtWithCoins(ItemPurchaseTypes type) {
    return type == ItemPurchaseTypes::VirtualItem || type == ItemPurchaseTypes::VirtualOrCurrencyItem;
}

} // namespace

// Queues only the opening; AfterLevel adds the rest once level 1 is won. The steps capture this,
// so the object has to stay where it is for as long as its plan is in use.
GameAutoplay::GameAutoplay(double timeLimitSeconds) : limit(timeLimitSeconds) {
    plan.push_back(WaitScene("MainMenu"));
    plan.push_back(Press("MainMenuCanvas/PlayButton"));
    plan.push_back(WaitScene("LevelSelection"));
    plan.push_back(Press("LevelSelectionCanvas/LevelsPanel/1"));
    plan.push_back(Press("LevelSelectionCanvas/NextButton"));
    plan.push_back(WaitScene("PlayerSelection"));
    plan.push_back(Press("PlayerSelectionCanvas/PlayButton"));
    plan.push_back(WaitScene("GamePlay"));
    plan.push_back(PlayLevel(1));
}

// The purchase and store steps find their prompts through TopPanel and press buttons by panel
// path, which works only if prompts are shown as panels.
void GameAutoplay::Prepare() {
    // Every question the game puts (purchase confirmations, notices) becomes a panel to press.
    platform::NativeServices::Get().Policy().Prompts = platform::PromptMode::Panel;
}

void GameAutoplay::Trace(const std::string& text) const {
    std::printf("autoplay: %7.1f s  %-15s %5d coins  %s\n", now, scene.c_str(), Coins(), text.c_str());
}

void GameAutoplay::Add(std::string what, double budget, std::function<Progress(double)> tick) {
    plan.push_back(Step{std::move(what), budget, std::move(tick)});
}

void GameAutoplay::Append(std::vector<Step> steps) {
    for (Step& step : steps) {
        plan.push_back(std::move(step));
    }
}

// Stores the text and returns Failed in one go, so a tick can write "return FailWith(...)".
// AfterFrame copies the text to reason when it sees the result.
GameAutoplay::Progress GameAutoplay::FailWith(std::string why) {
    failure = std::move(why);
    return Progress::Failed;
}

GameAutoplay::Step GameAutoplay::WaitScene(const std::string& name) {
    // A new arrival since the last press: a reload of the same scene counts once it happened.
    return Step{"the scene " + name + " to come", 60.0,
                [this, name, mark = std::optional<int>()](double) mutable {
                    // Taken on the first tick, not when the step is built, because the press
                    // before it has not happened yet at that time. If that press was made at scene
                    // count 3, the scene must have the right name at a count of 4 or more and have
                    // been up for kSettleSeconds.
                    if (!mark) {
                        mark = pressedAtChange;
                    }
                    return scene == name && sceneChanges > *mark && now - sceneSince >= kSettleSeconds
                               ? Progress::Done
                               : Progress::Waiting;
                }};
}

GameAutoplay::Step GameAutoplay::Press(const std::string& path) {
    return Step{
        "the button " + path + " to take a press", 15.0, [this, path, lastTry = -1.0](double) mutable {
            // The settle time runs from the last scene change. A lastTry of -1 means no try yet,
            // so the first try need not wait out kRetrySeconds.
            if (now - sceneSince < kSettleSeconds || (lastTry >= 0.0 && now - lastTry < kRetrySeconds)) {
                return Progress::Waiting;
            }
            lastTry = now;
            // A refused press is no failure: the button may still be hidden or disabled, so the
            // step keeps trying until its budget runs out.
            if (!engine::UIInput::PressButton(path)) {
                return Progress::Waiting;
            }
            // AfterFrame raises sceneChanges before it ticks a step, so this is the count from
            // before any scene change the press sets off. WaitScene relies on that to tell the
            // arrival it waits for from the scene already showing.
            pressedAtChange = sceneChanges;
            Trace("press " + path);
            return Progress::Done;
        }};
}

GameAutoplay::Step GameAutoplay::PlayLevel(int number) {
    return Step{Name(number) + " to end", 900.0, [this, number, coinsBefore = -1](double elapsed) mutable {
                    // An empty level marks the first tick of this step. The balance is read before
                    // play begins, so that the later difference is what the level earned.
                    if (!level) {
                        coinsBefore = Coins();
                        level.emplace(number);
                        Trace("play " + Name(number) + " as " + PlayerInPlay() + " by its route");
                    }
                    // The elapsed time passed on leaves out the time that prompts and ads were up,
                    // since AfterFrame moves the step's start forward for those.
                    if (!level->AfterFrame(elapsed)) {
                        return Progress::Waiting;
                    }
                    // The result and reason are copied before reset destroys the level. The reset
                    // itself is needed so that the next PlayLevel step finds level empty and
                    // starts its own.
                    const bool won = level->Won();
                    const std::string why = level->Reason();
                    level.reset();
                    if (!won) {
                        return FailWith(Name(number) + " not won: " + why);
                    }
                    Trace(Name(number) + " won, " + std::to_string(Coins() - coinsBefore) + " coins earned");
                    AfterLevel(number, coinsBefore);
                    return Progress::Done;
                }};
}

// Chooses what follows a won level and appends it to the plan. With three playable levels and
// coins paid by level 1, the order is 1, 1 again, 2, 3, the player purchase, 3 again, survival and
// the store. If no level before the last pays coins, the last one is replayed instead.
void GameAutoplay::AfterLevel(int number, int coinsBefore) {
    const auto* controller = engine::FindObjectOfType<Lumo_GameController>();
    // Without a controller the level just played counts as the last one.
    const int last = controller != nullptr ? controller->PlayableLevels : number;
    const std::string canvas = "GamePlayCanvas/";
    if (number < 1) {
        // Survival, from the main menu's second mode: back to the menus, then the coin store.
        Append({Press(canvas + "LevelComplete/Window/MenuButton"), WaitScene("LevelSelection"),
                Press("LevelSelectionCanvas/BackButton"), WaitScene("MainMenu")});
        VisitStore();
        return;
    }
    if (number < last) {
        if (!retried && Coins() > coinsBefore) {
            // The first level that pays coins is played once more, for its reward again.
            retried = true;
            Append({Press(canvas + "LevelComplete/Window/RetryButton"), WaitScene("GamePlay"),
                    PlayLevel(number)});
        } else {
            Append({Press(canvas + "LevelComplete/Window/NextButton"), WaitScene("GamePlay"),
                    PlayLevel(number + 1)});
        }
        return;
    }
    std::vector<Step> steps;
    // Decides on its first tick and does not wait, so the panel must already be up in the frame
    // after the level's end is noticed.
    steps.push_back(Step{"the game-complete panel", 5.0, [this, canvas](double) {
                             if (!Shown(canvas + "GameComplete")) {
                                 return FailWith("the last level ended without the game-complete panel");
                             }
                             Trace("game-complete panel shown");
                             return Progress::Done;
                         }});
    // The last level is replayed whether or not it paid coins, if no earlier level has been, so
    // that the retry button is pressed at least once in a full run.
    if (!retried) {
        retried = true;
        steps.push_back(Press(canvas + "GameComplete/Window/RetryButton"));
        steps.push_back(WaitScene("GamePlay"));
        steps.push_back(PlayLevel(number));
        Append(std::move(steps));
        return;
    }
    steps.push_back(Press(canvas + "GameComplete/Window/MenuButton"));
    steps.push_back(WaitScene("LevelSelection"));
    if (!purchaseTried) {
        // With the coins earned: a new player, tried on the last level.
        steps.push_back(Press("LevelSelectionCanvas/LevelsPanel/" + std::to_string(number)));
        steps.push_back(Press("LevelSelectionCanvas/NextButton"));
        steps.push_back(WaitScene("PlayerSelection"));
        // The way to player selection has to be queued before BuyPlayer adds its own steps
        // straight to the plan; the other way round, the purchase would be tried on the wrong
        // screen.
        Append(std::move(steps));
        BuyPlayer(number);
        return;
    }
    steps.push_back(Press("LevelSelectionCanvas/BackButton"));
    steps.push_back(WaitScene("MainMenu"));
    steps.push_back(Press("MainMenuCanvas/SurvivalButton"));
    steps.push_back(WaitScene("GamePlay"));
    steps.push_back(PlayLevel(0));
    Append(std::move(steps));
}

void GameAutoplay::BuyPlayer(int levelNumber) {
    // Set while planning, not after a purchase, so the next win of the last level goes on to
    // survival even if nothing could be bought.
    purchaseTried = true;
    Add("a player to buy", 5.0, [this](double) {
        const auto* selection = engine::FindObjectOfType<Lumo_PlayerSelection>();
        const SaveData* save = SaveData::Instance.Get().get();
        if (selection == nullptr || save == nullptr) {
            return FailWith("player selection has no controller or there is no save");
        }
        for (std::size_t i = 0; i < selection->Players.size(); ++i) {
            const auto& player = selection->Players[i];
            // A player without an entry in the save does not count as locked and is passed over.
            // The first match in roster order is taken, not the cheapest, and a price equal to the
            // balance is affordable.
            const bool locked = i < save->PlayersData.size() && !save->PlayersData[i].isUnlocked;
            if (locked && BoughtWithCoins(player.PurchaseType) && player.VirtualItemPrice <= save->Coins) {
                boughtPlayer = static_cast<int>(i);
                Trace("buy " + player.PlayerName + " for " + std::to_string(player.VirtualItemPrice) +
                      " coins");
                return Progress::Done;
            }
        }
        // A save that has bought what it can afford already (a second run, say) plays on without.
        Trace("no locked player is sold for " + std::to_string(save->Coins) + " coins or less: none bought");
        return Progress::Done;
    });
    Add("the player to buy to be shown", 15.0, [this, lastTry = -1.0](double) mutable {
        const auto* selection = engine::FindObjectOfType<Lumo_PlayerSelection>();
        if (selection == nullptr) {
            return FailWith("player selection went away");
        }
        // A negative boughtPlayer means nothing was chosen, and the purchase steps then finish at
        // once. The selection screen's currentPlayer is compared with an index from 0, unlike the
        // controller's, which counts from 1. Testing before pressing keeps the step from moving
        // past the right player.
        if (boughtPlayer < 0 || selection->currentPlayer == boughtPlayer) {
            return Progress::Done;
        }
        if (lastTry < 0.0 || now - lastTry >= kRetrySeconds) {
            lastTry = now;
            if (engine::UIInput::PressButton("PlayerSelectionCanvas/NextPlayerButton")) {
                Trace("press PlayerSelectionCanvas/NextPlayerButton");
            }
        }
        return Progress::Waiting;
    });
    Step purchase = Press("PlayerSelectionCanvas/PurchaseButton");
    // Wraps the ordinary press so that it is skipped when no player was chosen. That is known only
    // once the first purchase step has run, so boughtPlayer is read at the tick and not while the
    // plan is built.
    plan.push_back(Step{purchase.what, purchase.budget, [this, press = purchase.tick](double t) {
                            return boughtPlayer < 0 ? Progress::Done : press(t);
                        }});
    Add("the purchase to be confirmed", 10.0, [this](double) {
        if (boughtPlayer < 0) {
            return Progress::Done;
        }
        const std::optional<platform::OpenPanel> panel = TopPanel();
        if (!panel) {
            return Progress::Waiting;
        }
        if (panel->Title != "Player Unlocked") {
            return FailWith("the purchase was answered by \"" + panel->Title + "\": " + panel->Message);
        }
        // The panel alone is not enough: the save must also hold the player as unlocked, so a
        // success message without a saved purchase fails the run.
        const SaveData* save = SaveData::Instance.Get().get();
        if (save == nullptr || static_cast<std::size_t>(boughtPlayer) >= save->PlayersData.size() ||
            !save->PlayersData[static_cast<std::size_t>(boughtPlayer)].isUnlocked) {
            return FailWith("\"Player Unlocked\" was shown but the save does not hold the player unlocked");
        }
        Trace("panel \"" + panel->Title + "\": " + panel->Message);
        if (!engine::UIInput::PressButton(panel->Path + "/Window/Ok")) {
            return FailWith("the panel's Ok button could not be pressed");
        }
        Trace("press Ok");
        return Progress::Done;
    });
    plan.push_back(Press("PlayerSelectionCanvas/PlayButton"));
    plan.push_back(WaitScene("GamePlay"));
    plan.push_back(PlayLevel(levelNumber));
}

void GameAutoplay::VisitStore() {
    plan.push_back(Press("MainMenuCanvas/StoreButton"));
    Add("the coin store to open", 5.0, [this](double) {
        const Lumo_StoreManager* store = Lumo_StoreManager::Instance();
        if (store == nullptr || !store->IsOpen()) {
            return Progress::Waiting;
        }
        // The cheapest coin item, pressed whether or not the balance covers it.
        const VirtualItem* cheapest = nullptr;
        // The strict comparison keeps the first of several items at the same lowest price.
        for (const VirtualItem& item : store->VirtualItems) {
            if (item.Currency == CurrencyTypes::Coins &&
                (cheapest == nullptr || item.Price < cheapest->Price)) {
                cheapest = &item;
            }
        }
        if (cheapest == nullptr) {
            return FailWith("the coin store has no coin item");
        }
        // Name, price and balance are copied into members because the following steps run in later
        // frames and need the values from before the press.
        storeItem = cheapest->Name;
        storePrice = cheapest->Price;
        storeCoinsBefore = Coins();
        Trace("coin store open");
        return Progress::Done;
    });
    Add("a store item to take a press", 10.0, [this, lastTry = -1.0](double) mutable {
        if (lastTry >= 0.0 && now - lastTry < kRetrySeconds) {
            return Progress::Waiting;
        }
        lastTry = now;
        const std::string path = "CoinStore/StorePanel/Window/Item " + storeItem;
        if (!engine::UIInput::PressButton(path)) {
            return Progress::Waiting;
        }
        Trace("press " + path);
        return Progress::Done;
    });
    Add("the store's prompt", 10.0, [this](double) {
        const std::optional<platform::OpenPanel> panel = TopPanel();
        if (!panel) {
            return Progress::Waiting;
        }
        const bool affordable = storeCoinsBefore >= storePrice;
        // Fails in both directions. At a price of 200, a balance of 200 must bring a Purchase
        // button and a balance of 199 must not; in the second case the prompt is closed with Ok.
        if (HasButton(*panel, "Purchase") != affordable) {
            return FailWith("the store's prompt \"" + panel->Title + "\" does not fit a balance of " +
                            std::to_string(storeCoinsBefore) + " for a price of " +
                            std::to_string(storePrice));
        }
        const std::string button = affordable ? "Purchase" : "Ok";
        Trace("panel \"" + panel->Title + "\": " + panel->Message);
        if (!engine::UIInput::PressButton(panel->Path + "/Window/" + button)) {
            return FailWith("the prompt's " + button + " button could not be pressed");
        }
        Trace("press " + button);
        return Progress::Done;
    });
    Add("the store's answer", 10.0, [this](double) {
        if (storeCoinsBefore < storePrice) {
            return Progress::Done; // refused, as it should be: nothing more to answer
        }
        const std::optional<platform::OpenPanel> panel = TopPanel();
        if (!panel) {
            return Progress::Waiting;
        }
        // The first panel seen is taken as the answer, so the earlier prompt must be gone from the
        // open panels by now. A balance of 500 and a price of 200 must leave exactly 300 coins.
        if (panel->Title != "Item Purchased" || Coins() != storeCoinsBefore - storePrice) {
            return FailWith("the store answered \"" + panel->Title + "\" with " + std::to_string(Coins()) +
                            " coins left of " + std::to_string(storeCoinsBefore));
        }
        Trace("panel \"" + panel->Title + "\": " + panel->Message);
        if (!engine::UIInput::PressButton(panel->Path + "/Window/Ok")) {
            return FailWith("the answer's Ok button could not be pressed");
        }
        Trace("press Ok");
        return Progress::Done;
    });
    Add("the coin store to close", 10.0, [this, lastTry = -1.0](double) mutable {
        const Lumo_StoreManager* store = Lumo_StoreManager::Instance();
        // A store manager that no longer exists counts as closed too. Until then the close button
        // is pressed again every kRetrySeconds.
        if (store == nullptr || !store->IsOpen()) {
            Trace("coin store closed");
            return Progress::Done;
        }
        if (lastTry < 0.0 || now - lastTry >= kRetrySeconds) {
            lastTry = now;
            if (engine::UIInput::PressButton("CoinStore/StorePanel/Window/CloseButton")) {
                Trace("press CoinStore/StorePanel/Window/CloseButton");
            }
        }
        return Progress::Waiting;
    });
    // The only step that sets succeeded, so a plan that runs out before reaching it is reported as
    // a failure.
    Add("the end", 1.0, [this](double) {
        Trace("all done");
        succeeded = true;
        return Progress::Done;
    });
}

// Call once per frame with a game time that does not run backwards; true means the run is over,
// and later calls change nothing. A finished step hands over to the next one in the following
// frame, so the game gets a frame between two steps.
bool GameAutoplay::AfterFrame(double gameSeconds) {
    if (finished) {
        return true;
    }
    now = gameSeconds;
    const std::string active = engine::SceneManager::GetActiveScene().name();
    // Scenes are told apart by name, so a reload of GamePlay raises the count only if another
    // scene's name is seen in between.
    if (active != scene) {
        scene = active;
        sceneSince = now;
        ++sceneChanges;
        Trace("scene " + scene);
    }
    // What comes up between the steps is answered as most players do: the store-review prompt (drawn
    // in a window) with "Not now", an interstitial ad of the ad network (when a back end serves one)
    // or of the house ads with its close button, once that shows. The time it is up does not count
    // against the step it interrupts.
    struct Interruption {
        const char* root;
        const char* answer;
    };
    static constexpr Interruption kInterruptions[] = {
        {"StoreReviewPrompt", "StoreReviewPrompt/Card/NotNow"},
        {"MediationInterstitial", "MediationInterstitial/Close"},
        {"MediationRewardedVideo", nullptr}, // ends by itself
        {"InterstitialAd(Clone)", "InterstitialAd(Clone)/CloseBtn"},
        {"InterstitialVideoAd(Clone)", "InterstitialVideoAd(Clone)/CloseBtn"},
    };
    bool interrupted = false;
    for (const Interruption& interruption : kInterruptions) {
        if (!Shown(interruption.root)) {
            continue;
        }
        // Set even when there is nothing to press yet, because the time spent waiting for the
        // close button must not count against the step either.
        interrupted = true;
        if (interruption.answer != nullptr && Shown(interruption.answer) &&
            now - sceneSince >= kSettleSeconds && engine::UIInput::PressButton(interruption.answer)) {
            Trace(std::string("press ") + interruption.answer);
        }
    }
    // Moves the start forward by one frame's length. With a start at 10.0, the last frame at 20.0
    // and this one at 20.5, the start becomes 10.5 and the elapsed time stays 10.0. Between steps
    // the start is -1 and must stay so.
    if (interrupted && stepStarted >= 0.0) {
        stepStarted += now - previousFrame;
    }
    // Updated on uninterrupted frames too; otherwise the first interrupted frame would add all the
    // time since the last interruption.
    previousFrame = now;
    if (current >= plan.size()) {
        finished = true;
        if (!succeeded) {
            reason = "the plan ended before its last step";
        }
        return true;
    }
    if (stepStarted < 0.0) {
        stepStarted = now;
    }
    Step& step = plan[current];
    const Progress progress = step.tick(now - stepStarted);
    // The result is looked at before the clocks, so a step that succeeds on a late frame still
    // counts. A finished tick may have appended to the plan and moved its storage, so step is read
    // again only while it is still waiting.
    if (progress == Progress::Failed) {
        finished = true;
        reason = failure;
    } else if (progress == Progress::Done) {
        ++current;
        stepStarted = -1.0;
        // The size is read after the tick, so steps that a won level has just appended keep the
        // run going.
        finished = current >= plan.size();
    } else if (now - stepStarted > step.budget) {
        finished = true;
        reason = "waited " + std::to_string(static_cast<int>(step.budget)) + " s for " + step.what + " in " +
                 scene;
    } else if (now > limit) {
        finished = true;
        reason = "no end after " + std::to_string(static_cast<int>(limit)) + " s";
    }
    if (finished && !succeeded && reason.empty()) {
        reason = "the plan ended before its last step";
    }
    return finished;
}
