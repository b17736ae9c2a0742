/*
 * Players holds the descriptions, the save holds the unlock records, and currentPlayer is the
 * index that ties the two together. Awake fills the descriptions, and InitializeController then
 * lengthens the records to match before anything is drawn. GetPlayerInfo is the single redraw:
 * browsing and buying change the state first and then call it, so it relies on currentPlayer
 * staying within Players. Leaving by the next or the back button goes through one shared latch,
 * and the next button passes the choice on to GameManager.
 */
#include "game/menus/Lumo_PlayerSelection.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Debug.h"
#include "engine/data/ComponentRegistry.h"
#include "game/advertising/AdsManager.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/PlayerRoster.h"
#include "game/menus/MenuCalls.h"
#include "platform/native/NativeAlerts.h"

ENGINE_REGISTER_COMPONENT(Lumo_PlayerSelection)

namespace {

// Players that can be had for coins or for money count too. The purchase button's visibility and
// the charge itself both ask this, so they cannot disagree.
bool BoughtWithCoins(ItemPurchaseTypes type) {
    return type == ItemPurchaseTypes::VirtualItem || type == ItemPurchaseTypes::VirtualOrCurrencyItem;
}

} // namespace

void Lumo_PlayerSelection::Awake() {
    // The roster has to be in place before InitializeGame, because InitializeController may run
    // from the event and reads the names, prices and level requirements.
    if (UsePlayerRoster) {
        ApplyRoster();
    }
    GameManager::Instance().OnGameInitialized.Add(this, &Lumo_PlayerSelection::InitializeController);
    GameManager::Instance().InitializeGame();
    AdsManager::ShowAds(PlacementNames::PlayerSelection);
}

void Lumo_PlayerSelection::Start() {
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->PlayMusicLoop(SoundType::MenusMusic);
    }
    AdsManager::SceneLoadEvent(std::string(engine::EnumToString(CurrentScene)));
}

void Lumo_PlayerSelection::ApplyRoster() {
    const std::optional<std::vector<RosterEntry>> roster = PlayerRoster::Load();
    if (!roster) {
        return; // the scene's own descriptions stay (the load said why)
    }
    if (roster->size() != Players.size()) {
        engine::Debug::LogWarning("Lumo_PlayerSelection: the scene has " + std::to_string(Players.size()) +
                                  " players and the roster " + std::to_string(roster->size()) +
                                  "; only the first of each are paired");
    }
    // Pairing is by position. With 4 players in the scene and 3 roster entries, the first 3 are
    // overwritten and the fourth keeps the scene's description; the shorter length also keeps both
    // indexes in range. PlayerObject is not copied, as the model comes from the scene.
    const std::size_t paired = std::min(roster->size(), Players.size());
    for (std::size_t i = 0; i < paired; ++i) {
        const RosterEntry& entry = (*roster)[i];
        PlayerAttributes& player = Players[i];
        player.PlayerName = entry.PlayerName;
        player.PlayerInfo = entry.PlayerInfo;
        player.Attributes = entry.Attributes;
        player.PurchaseType = entry.PurchaseType;
        player.VirtualItemPrice = entry.VirtualItemPrice;
        player.LevelRequired = entry.LevelRequired;
    }
}

void Lumo_PlayerSelection::InitializeController() {
    GameManager::Instance().OnGameInitialized.Remove(this, &Lumo_PlayerSelection::InitializeController);
    CurrentScene = Scenes::PlayerSelection;
    UpdateCoinsAmount();
    // Must run before GetPlayerInfo: IsUnlocked treats a player without a record as locked, so on
    // a new save even the first coin player would be drawn as locked.
    InitializePlayers();
    GetPlayerInfo();
    // One purchase action, bound once: a click buys the player shown at that moment.
    if (engine::Button* purchase = SelectionUI.PurchaseButton_Virtual.Get()) {
        purchase->onClick.RemoveAllListeners();
        purchase->onClick.AddListener([this] { PurchaseShown(); }, this);
    }
}

// Makes the save hold at least one record per player and never shortens it. With 5 players, an
// empty save gets one record built with true and four with false; a save of 3 keeps those and
// gains two built with false; a save of 6 is left alone. Existing unlocks therefore survive when
// players are added at the end, while reordering Players would attach them to other players.
void Lumo_PlayerSelection::InitializePlayers() {
    const int total = static_cast<int>(Players.size());
    LumoSettings::SetTotalPlayers(total);
    std::vector<PlayerData>& records = SaveData::Instance.Get()->PlayersData;
    const int count = static_cast<int>(records.size());
    if (count == 0 && total >= 1) {
        records.emplace_back(true);
        for (int i = 1; i < total; ++i) {
            records.emplace_back(false);
        }
    } else if (count >= 1 && count < total) {
        for (int i = count; i < total; ++i) {
            records.emplace_back(false);
        }
    }
    Lumo_SaveSystem::SaveProgress();
}

void Lumo_PlayerSelection::UpdateCoinsAmount() {
    if (engine::Text* coins = SelectionUI.CoinsAmount.Get()) {
        coins->text = std::to_string(SaveData::Instance.Get()->Coins);
    }
}

bool Lumo_PlayerSelection::IsUnlocked(std::size_t index) const {
    if (index >= Players.size()) {
        return false;
    }
    const PlayerAttributes& player = Players[index];
    // The save must exist by now, since it is dereferenced without a test.
    const SaveData& save = *SaveData::Instance.Get();
    switch (player.PurchaseType) {
    case ItemPurchaseTypes::LevelBased:
        // Reaching the level is enough: with LevelRequired 5, a saved level of 4 is locked and 5
        // is open.
        return save.Level >= player.LevelRequired;
    case ItemPurchaseTypes::VirtualItem:
    case ItemPurchaseTypes::VirtualOrCurrencyItem:
        // The length test comes first so that a player beyond the saved records reads as locked
        // instead of reading past the end.
        return index < save.PlayersData.size() && save.PlayersData[index].isUnlocked;
    case ItemPurchaseTypes::None:
        break;
    }
    return true;
}

bool Lumo_PlayerSelection::IsPlayerUnlocked() const {
    // The range test also protects the cast below, which would turn a negative index into a huge
    // one.
    if (currentPlayer < 0 || currentPlayer >= static_cast<int>(Players.size())) {
        return false;
    }
    return !LumoSettings::GetLockPlayers() || IsUnlocked(static_cast<std::size_t>(currentPlayer));
}

void Lumo_PlayerSelection::GetPlayerInfo() {
    for (std::size_t i = 0; i < Players.size(); ++i) {
        if (engine::GameObject* model = Players[i].PlayerObject.Get()) {
            // Every model is set on each redraw, not just the old and the new one, so whatever the
            // scene left active is corrected on the first call.
            model->SetActive(static_cast<int>(i) == currentPlayer);
        }
    }
    // Hidden up front and shown again only in the branch for a locked coin player, so the button
    // cannot linger after moving to another player or after a purchase.
    if (engine::Button* purchase = SelectionUI.PurchaseButton_Virtual.Get()) {
        purchase->gameObject().SetActive(false);
    }
    if (Players.empty()) {
        // Nothing to show and nothing to play.
        if (engine::Button* play = SelectionUI.PlayLevel.Get()) {
            play->SetInteractable(false);
        }
        // The arrows still need refreshing before the early return. With no players both tests
        // fail (0 > 0 and 0 < -1), so both arrows are disabled. Going on instead would index an
        // empty list.
        SetSelectionButtonsState();
        return;
    }
    const PlayerAttributes& shown = Players[static_cast<std::size_t>(currentPlayer)];
    if (engine::Text* name = SelectionUI.PlayerName.Get()) {
        name->text = shown.PlayerName;
    }
    const std::vector<engine::Ref<engine::Image>>& bars = SelectionUI.AtrributeFillBars;
    // The counts must match exactly. With 4 bars and 3 attributes no bar is touched, so they keep
    // their previous fill and the error is logged.
    if (bars.size() == shown.Attributes.size()) {
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (engine::Image* bar = bars[i].Get()) {
                // An attribute of 75 fills 0.75 of the bar. The cast matters, as whole-number
                // division would give 0 for everything below 100.
                bar->SetFillAmount(static_cast<float>(shown.Attributes[i]) / 100.0f);
            }
        }
    } else {
        engine::Debug::LogError("Quanitity of UI attribute fillbars and Player # " +
                                std::to_string(currentPlayer + 1) + " atrributes do not match !");
    }
    // While the settings do not lock players this whole block is skipped, and the play button and
    // the hint stay as they were.
    if (LumoSettings::GetLockPlayers()) {
        engine::Button* play = SelectionUI.PlayLevel.Get();
        if (IsPlayerUnlocked()) {
            if (play != nullptr) {
                play->SetInteractable(true);
            }
            // The unlock hint belongs to locked players only.
            if (engine::GameObject* info = SelectionUI.PlayerInfoObject.Get()) {
                info->SetActive(false);
            }
        } else {
            if (engine::GameObject* info = SelectionUI.PlayerInfoObject.Get()) {
                info->SetActive(true);
            }
            if (engine::Text* infoText = SelectionUI.PlayerInfoText.Get()) {
                infoText->text = shown.PlayerInfo;
            }
            // A player locked by level gets the hint but no purchase button, because coins cannot
            // open it.
            if (BoughtWithCoins(shown.PurchaseType)) {
                if (engine::Button* purchase = SelectionUI.PurchaseButton_Virtual.Get()) {
                    purchase->gameObject().SetActive(true);
                }
                if (engine::Text* amount = SelectionUI.PurchaseAmount_Virtual.Get()) {
                    amount->text = std::to_string(shown.VirtualItemPrice);
                }
            }
            if (play != nullptr) {
                play->SetInteractable(false);
            }
        }
    }
    SetSelectionButtonsState();
}

void Lumo_PlayerSelection::SetSelectionButtonsState() {
    const int count = static_cast<int>(Players.size());
    if (engine::Button* previous = SelectionUI.PreviousPlayer.Get()) {
        // With 3 players, index 0 disables the previous arrow and index 2 the next one.
        previous->SetInteractable(currentPlayer > 0);
    }
    if (engine::Button* next = SelectionUI.NextPlayer.Get()) {
        next->SetInteractable(currentPlayer < count - 1);
    }
}

void Lumo_PlayerSelection::PurchaseShown() {
    // VirtualItem here means paying with coins, not the shown player's own type; a
    // VirtualOrCurrencyItem player is bought through the same call.
    PurchasePlayer(ItemPurchaseTypes::VirtualItem);
}

void Lumo_PlayerSelection::PurchasePlayer(ItemPurchaseTypes purchaseType) {
    if (purchaseType == ItemPurchaseTypes::VirtualItem && currentPlayer >= 0 &&
        currentPlayer < static_cast<int>(Players.size())) {
        const std::size_t index = static_cast<std::size_t>(currentPlayer);
        const PlayerAttributes& shown = Players[index];
        SaveData& save = *SaveData::Instance.Get();
        // Only a player that is still locked and sold for coins can be bought.
        const bool forSale = LumoSettings::GetLockPlayers() && BoughtWithCoins(shown.PurchaseType) &&
                             !IsUnlocked(index) && index < save.PlayersData.size();
        // This is tested at the click, not when the button was drawn. After a successful purchase
        // IsUnlocked is true, so another click lands here and costs nothing. The test also covers
        // the record's index, which the unlock below relies on.
        if (!forSale) {
            engine::Debug::LogWarning("Lumo_PlayerSelection: " + shown.PlayerName +
                                      " is not for sale; nothing charged");
        } else if (save.Coins < shown.VirtualItemPrice) {
            platform::NativeAlerts::Show("Purchase Failed",
                                         "You need " + std::to_string(shown.VirtualItemPrice) +
                                             " coins to buy this item.",
                                         {platform::AlertButton::CancelButton("Ok")});
        } else {
            // A balance equal to the price is enough: 500 coins buy a player for 500 and leave 0.
            // The charge and the unlock are made together, ahead of the one save below, so the
            // file gets both.
            save.Coins -= shown.VirtualItemPrice;
            save.PlayersData[index].isUnlocked = true;
            menus::PurchaseSound();
            platform::NativeAlerts::Show("Player Unlocked", "You have unlocked " + shown.PlayerName + ".",
                                         {platform::AlertButton::CancelButton("Ok")});
        }
    }
    Lumo_SaveSystem::SaveProgress();
    UpdateCoinsAmount();
    // The redraw puts away the purchase button and the hint and enables play once the player is
    // unlocked.
    GetPlayerInfo();
}

void Lumo_PlayerSelection::SelectPrevious() {
    ButtonPressed();
    // Browsing stops at the ends and does not wrap around.
    currentPlayer = std::max(currentPlayer - 1, 0);
    GetPlayerInfo();
}

void Lumo_PlayerSelection::SelectNext() {
    ButtonPressed();
    // With 3 players, index 2 stays at 2. The inner max keeps the upper bound at 0 for an empty
    // list; without it the bound would be -1, below the lower one, which std::clamp does not
    // allow.
    currentPlayer = std::clamp(currentPlayer + 1, 0, std::max(static_cast<int>(Players.size()) - 1, 0));
    GetPlayerInfo();
}

void Lumo_PlayerSelection::NextButton() {
    if (StartLoadNextScene) {
        return;
    }
    // Tested before the latch is set, so a screen without players can still be left by the back
    // button.
    if (Players.empty()) {
        engine::Debug::LogWarning("Lumo_PlayerSelection: there is no player to play");
        return;
    }
    ButtonPressed();
    StartLoadNextScene = true;
    // The index counts from 0 and GameManager from 1, so index 2 is handed on as player 3.
    GameManager::Instance().CurrentPlayer = currentPlayer + 1;
    GameManager::Instance().SessionStartScene = CurrentScene;
    menus::LoadSceneThroughFade(NextScene, EnableLoadingScreen);
}

void Lumo_PlayerSelection::BackButton() {
    // The same latch as in NextButton: whichever of the two is pressed first decides where the
    // screen goes.
    if (StartLoadNextScene) {
        return;
    }
    ButtonPressed();
    StartLoadNextScene = true;
    LoadPreviousScene();
}

void Lumo_PlayerSelection::LoadPreviousScene() {
    if (GameManager::Instance().CurrentGameMode == GameMode::LevelMode) {
        menus::FadeTo(PreviousScene);
    } else {
        menus::FadeTo(Scenes::MainMenu); // survival mode skipped level selection
    }
}

void Lumo_PlayerSelection::ButtonPressed() {
    menus::ButtonPressed();
}
