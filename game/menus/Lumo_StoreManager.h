// Lumo_StoreManager: the coin store, a process-wide singleton that survives scene loads. It fills
// each item button from its item list, shows the balance, asks for confirmation before a purchase,
// takes the price from the saved coins and confirms. It can be opened so that it stops the game's
// time while it is open; closing puts back the time scale that was in force when it stopped it.
//
// Alerts do not block, so several confirmations can be up at once: each "Purchase" buys the item
// of its own prompt and checks the balance again, so confirming twice never goes below zero.
//
//     Lumo_StoreManager::Open(true);   // false when there is no store
//
// Layers below the menus reach it as IStoreController.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"
#include "game/foundation/Enums.h"
#include "game/foundation/IStoreController.h"
#include "game/menus/VirtualItem.h"

class Lumo_StoreManager final : public engine::Behaviour, public IStoreController {
public:
    // --- configured ------------------------------------------------------------------------------
    std::vector<VirtualItem> VirtualItems; // index i is item id i
    engine::Ref<engine::GameObject> StorePanel;
    engine::Ref<engine::Text> Coins;

    // --- pending purchase (the latest prompt) ----------------------------------------------------
    int32_t tempID = 0;
    std::optional<std::string> tempIdentifer;
    CurrencyTypes tempCurrency = CurrencyTypes::Coins;

    // The live store, or null.
    static Lumo_StoreManager* Instance();
    // Opens the live store; false (with the engine warning "StoreManager Instace not found !")
    // when there is none.
    static bool Open(bool stopTime);

    void Initialize();
    void OpenStore(bool StopTime) override;
    void CloseStore() override;
    void QueuePurchaseVirtualItem(int id);
    bool IsOpen() const override;

    template <class V> void Reflect(V& v) {
        v.Field("VirtualItems", VirtualItems);
        v.Field("StorePanel", StorePanel);
        v.Field("Coins", Coins);
        v.Method("OpenStore", &Lumo_StoreManager::OpenStore);
        v.Method("CloseStore", &Lumo_StoreManager::CloseStore);
        v.Method("QueuePurchaseVirtualItem", &Lumo_StoreManager::QueuePurchaseVirtualItem);
    }

protected:
    void Awake() override;

private:
    bool CurrencyCheck(int amount, CurrencyTypes currency) const;
    void ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice,
                                const std::string& identifier, CurrencyTypes currency);
    void ShowDismissPrompt(const std::string& title, const std::string& message);
    // The confirmation of the prompt for item `id`.
    void PurchaseVirtualItem(int id);
    void UpdateCoins();
    void ButtonPressed();

    bool initialized = false;
    std::optional<float> timeScaleBeforeStop; // set while the store holds time stopped
};
