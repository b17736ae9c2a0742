// Lumo_PlayerSelection: browse the players one at a time (the shown one's model turns on its
// stand), see its attribute bars, unlock a locked one with coins, and continue with the chosen one
// (GameManager::CurrentPlayer, counted from 1). The save's unlock records are kept in step with
// the players of this screen, whose descriptions come from the player roster file at load.
//
// Unlock rule of the shown player, while the settings lock players: LevelBased needs the saved
// level to reach LevelRequired; VirtualItem and VirtualOrCurrencyItem need the saved unlock;
// anything else is always open. A purchase charges only a locked coin player, once per click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/menus/Selection_UI.h"

class Lumo_PlayerSelection final : public engine::Behaviour {
public:
    // One player of this screen. The scene gives its model (PlayerObject); the rest comes from the
    // player roster file at load, the same file the gameplay screen reads. (The gameplay
    // controller's record of the same name is a type of its own.)
    struct PlayerAttributes {
        std::string PlayerName;
        engine::Ref<engine::GameObject> PlayerObject; // the model shown while selected
        std::string PlayerInfo;                       // how to unlock it, shown while locked
        std::vector<int32_t> Attributes;              // percent, one per fill bar
        ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
        int32_t VirtualItemPrice = 0;
        int32_t LevelRequired = 0;

        template <class V> void Reflect(V& v) {
            v.Field("PlayerName", PlayerName);
            v.Field("PlayerObject", PlayerObject);
            v.Field("PlayerInfo", PlayerInfo);
            v.Field("Attributes", Attributes);
            v.Field("PurchaseType", PurchaseType);
            v.Field("VirtualItemPrice", VirtualItemPrice);
            v.Field("LevelRequired", LevelRequired);
        }
    };

    // --- configured ------------------------------------------------------------------------------
    Scenes PreviousScene = Scenes::LevelSelection;
    Scenes NextScene = Scenes::GamePlay;
    bool EnableLoadingScreen = true;
    Selection_UI SelectionUI;
    std::vector<PlayerAttributes> Players; // index i is player i + 1
    // Read the descriptions of Players from the roster file at load (off: the scene's own).
    bool UsePlayerRoster = true;

    // --- runtime ---------------------------------------------------------------------------------
    int currentPlayer = 0;
    bool StartLoadNextScene = false;
    Scenes CurrentScene = Scenes::PlayerSelection;

    void SelectPrevious();
    void SelectNext();
    void NextButton();
    void BackButton();
    void PurchasePlayer(ItemPurchaseTypes purchaseType);
    // Whether the shown player may be played (always, while players are not locked).
    bool IsPlayerUnlocked() const;

    template <class V> void Reflect(V& v) {
        v.Field("PreviousScene", PreviousScene);
        v.Field("NextScene", NextScene);
        v.Field("EnableLoadingScreen", EnableLoadingScreen);
        v.Field("SelectionUI", SelectionUI);
        v.Field("Players", Players);
        v.Field("UsePlayerRoster", UsePlayerRoster);
        v.Method("SelectPrevious", &Lumo_PlayerSelection::SelectPrevious);
        v.Method("SelectNext", &Lumo_PlayerSelection::SelectNext);
        v.Method("NextButton", &Lumo_PlayerSelection::NextButton);
        v.Method("BackButton", &Lumo_PlayerSelection::BackButton);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    void ApplyRoster();
    void InitializeController();
    void InitializePlayers();
    void UpdateCoinsAmount();
    void GetPlayerInfo();
    bool IsUnlocked(std::size_t index) const;
    void SetSelectionButtonsState();
    void LoadPreviousScene();
    void ButtonPressed();
    void PurchaseShown();
};
