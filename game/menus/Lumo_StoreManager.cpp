/*
 * The first store to wake claims the singleton, publishes itself as the store controller and fills
 * its item buttons from VirtualItems. A purchase runs from an item's click to
 * QueuePurchaseVirtualItem, then to a confirmation prompt, and only its Purchase button reaches
 * PurchaseVirtualItem, which checks the balance again before charging. An item is identified all
 * the way by its position in VirtualItems. The save holds the balance, and the coin label is
 * rewritten from it. OpenStore and CloseStore share the remembered time scale.
 */
#include "game/menus/Lumo_StoreManager.h"

#include <string_view>

#include "engine/core/Debug.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"
#include "game/menus/MenuCalls.h"
#include "platform/native/NativeAlerts.h"

ENGINE_REGISTER_COMPONENT(Lumo_StoreManager)

namespace {

engine::PersistentSingleton<Lumo_StoreManager> singleton;

// The first object named `name` below `parent` (inactive ones too), depth first.
engine::GameObject* FindBelow(const engine::GameObject& parent, std::string_view name) {
    engine::GameObject* found = nullptr;
    parent.VisitSubtree(true, [&](const engine::GameObject& go) {
        // The holder itself is passed over, so a button that happens to be called "Name" does not
        // match in place of its label. Returning false ends the walk at the first match.
        if (&go != &parent && go.name == name) {
            found = const_cast<engine::GameObject*>(&go);
            return false;
        }
        return true;
    });
    return found;
}

int32_t Balance() {
    const SaveData* save = SaveData::Instance.Get().get();
    // Without a save the label reads 0 and every positive price is refused.
    return save != nullptr ? save->Coins : 0;
}

} // namespace

Lumo_StoreManager* Lumo_StoreManager::Instance() {
    return singleton.Get();
}

bool Lumo_StoreManager::Open(bool stopTime) {
    Lumo_StoreManager* store = Instance();
    // Callers may ask for the store when none has been claimed; they get false and a warning.
    if (store == nullptr) {
        engine::Debug::LogWarning("StoreManager Instace not found !");
        return false;
    }
    store->OpenStore(stopTime);
    return true;
}

void Lumo_StoreManager::Awake() {
    if (!singleton.Claim(*this)) {
        return; // a later copy (the menu visited again): its object is gone already
    }
    // Publishing comes after the claim, so a later copy cannot take the place of the store already
    // in use.
    IStoreController::Publish(*this);
    // Once per process, before the panel is first opened.
    Initialize();
}

// Runs from Awake, or from OpenStore if that comes first. It hides the panel, so OpenStore has to
// call it before showing the panel.
void Lumo_StoreManager::Initialize() {
    if (engine::GameObject* panel = StorePanel.Get()) {
        panel->SetActive(false);
    }
    UpdateCoins();
    for (std::size_t i = 0; i < VirtualItems.size(); ++i) {
        const VirtualItem& item = VirtualItems[i];
        engine::Button* button = item.ItemButton.Get();
        if (button == nullptr) {
            engine::Debug::LogWarning("Lumo_StoreManager: the item \"" + item.Name +
                                      "\" has no button; skipped");
            // Skipping leaves the other ids alone, since an id is the position in VirtualItems and
            // not a count of working buttons.
            continue;
        }
        const engine::GameObject& holder = button->gameObject();
        auto missing = [&](const char* child) {
            engine::Debug::LogWarning("Lumo_StoreManager: the button of \"" + item.Name + "\" has no \"" +
                                      child + "\" child; that part is skipped");
        };
        engine::GameObject* name = FindBelow(holder, "Name");
        // A missing child and a child without the text component end in the same warning, and the
        // remaining parts of the button are still filled in.
        engine::Text* nameText = name != nullptr ? name->GetComponent<engine::Text>() : nullptr;
        if (nameText != nullptr) {
            nameText->text = item.Name;
        } else {
            missing("Name");
        }
        engine::GameObject* price = FindBelow(holder, "Price");
        engine::Text* priceText = price != nullptr ? price->GetComponent<engine::Text>() : nullptr;
        if (priceText != nullptr) {
            priceText->text = std::to_string(item.Price);
        } else {
            missing("Price");
        }
        engine::GameObject* icon = FindBelow(holder, "Icon");
        engine::Image* iconImage = icon != nullptr ? icon->GetComponent<engine::Image>() : nullptr;
        if (iconImage != nullptr) {
            iconImage->sprite = item.Icon;
        } else {
            missing("Icon");
        }
        // Exactly one purchase action per button, however often this runs.
        button->onClick.RemoveAllListeners();
        const int id = static_cast<int>(i);
        // The action keeps the id by value rather than the loop's item, so the name and the price
        // are looked up at the time of the click.
        button->onClick.AddListener([this, id] { QueuePurchaseVirtualItem(id); }, this);
    }
    initialized = true;
}

bool Lumo_StoreManager::IsOpen() const {
    const engine::GameObject* panel = StorePanel.Get();
    // Looks at the panel's own flag, so an open panel still counts as open while a parent is
    // hidden.
    return panel != nullptr && panel->activeSelf();
}

void Lumo_StoreManager::OpenStore(bool StopTime) {
    if (!initialized) {
        Initialize();
    }
    UpdateCoins();
    if (engine::GameObject* panel = StorePanel.Get()) {
        panel->SetActive(true);
    }
    ButtonPressed();
    // With time running at 1, the first stop remembers 1. A second one would read the pause scale,
    // and remembering that would leave the game paused after closing.
    if (StopTime) {
        // A second stop keeps the scale from before the first.
        if (!timeScaleBeforeStop) {
            timeScaleBeforeStop = engine::Time::timeScale();
        }
        engine::Time::SetTimeScale(LumoSettings::GetPauseTimeScale());
    }
}

void Lumo_StoreManager::CloseStore() {
    UpdateCoins();
    if (engine::GameObject* panel = StorePanel.Get()) {
        panel->SetActive(false);
    }
    // Only a store that stopped time gives it back, and at the scale it found: a store opened
    // over a paused level leaves the level paused.
    if (timeScaleBeforeStop) {
        engine::Time::SetTimeScale(*timeScaleBeforeStop);
        // Clearing the remembered scale keeps a later close, after an opening that did not stop
        // time, from setting it again.
        timeScaleBeforeStop.reset();
    }
    ButtonPressed();
}

bool Lumo_StoreManager::CurrencyCheck(int amount, CurrencyTypes currency) const {
    // Coins are the one currency that can pay here; any other is refused whatever the balance. An
    // exact balance is enough, so 500 coins pay for an item of 500.
    return currency == CurrencyTypes::Coins && Balance() >= amount;
}

void Lumo_StoreManager::QueuePurchaseVirtualItem(int id) {
    if (id < 0 || id >= static_cast<int>(VirtualItems.size())) {
        engine::Debug::LogWarning("Lumo_StoreManager: there is no item " + std::to_string(id));
        return;
    }
    const VirtualItem& item = VirtualItems[static_cast<std::size_t>(id)];
    if (CurrencyCheck(item.Price, item.Currency)) {
        // Must be set before the prompt is built, because ShowItemPurchasePrompt takes its id from
        // here and not from a parameter.
        tempID = id;
        ShowItemPurchasePrompt(item.Name, std::to_string(item.Price), item.Identifier, item.Currency);
    } else {
        ShowDismissPrompt("Cannot Purchase",
                          "You don't have enough " + std::string(engine::EnumToString(item.Currency)) + ".");
    }
}

void Lumo_StoreManager::ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice,
                                               const std::string& identifier, CurrencyTypes currency) {
    // Holding a value here is also what PurchaseVirtualItem requires, so nothing can be bought
    // before a first prompt has been raised.
    tempIdentifer = identifier;
    tempCurrency = currency;
    // The prompt keeps its own copy of the id. If item 2 is queued and then item 5, tempID becomes
    // 5, yet confirming the first prompt still buys item 2.
    const int id = tempID;
    // The answer comes later, when the store may no longer exist, so the action holds a reference
    // that it looks up again instead of a plain pointer.
    const engine::Ref<Lumo_StoreManager> self(this);
    platform::NativeAlerts::Show("Confirm your purchase",
                                 "Do you want to buy " + itemName + " for " + itemPrice + " " +
                                     std::string(engine::EnumToString(currency)) + "?",
                                 {platform::AlertButton::Action("Purchase",
                                                                [self, id] {
                                                                    if (Lumo_StoreManager* store =
                                                                            self.Get()) {
                                                                        store->PurchaseVirtualItem(id);
                                                                    }
                                                                }),
                                  platform::AlertButton::CancelButton("Cancel")},
                                 this);
}

void Lumo_StoreManager::ShowDismissPrompt(const std::string& title, const std::string& message) {
    platform::NativeAlerts::Show(title, message, {platform::AlertButton::CancelButton("Ok")}, this);
}

void Lumo_StoreManager::PurchaseVirtualItem(int id) {
    if (!tempIdentifer || id < 0 || id >= static_cast<int>(VirtualItems.size())) {
        return;
    }
    const VirtualItem& item = VirtualItems[static_cast<std::size_t>(id)];
    // The save is tested on its own as well, because a price of 0 would pass the balance check
    // without one and the charge below would then use a null pointer.
    SaveData* save = SaveData::Instance.Get().get();
    // The balance may have changed since the prompt went up (another prompt confirmed first).
    if (!save || !CurrencyCheck(item.Price, item.Currency)) {
        ShowDismissPrompt("Cannot Purchase",
                          "You don't have enough " + std::string(engine::EnumToString(item.Currency)) + ".");
        // The label may still show the balance from before another purchase, so a refusal
        // refreshes it too.
        UpdateCoins();
        return;
    }
    save->Coins -= item.Price;
    if (item.Identifier == "onehundred_bullets") {
        SharedUtils::ShowMessage_Lumo("One Hundred Bullets");
    }
    menus::PurchaseSound();
    // Saved after the charge, so the file holds the reduced balance before the player is told of
    // the purchase.
    Lumo_SaveSystem::SaveProgress();
    ShowDismissPrompt("Item Purchased", item.Name + " Added to Your Inventory !");
    UpdateCoins();
}

// Only the label changes here; call it after anything that alters the saved coins, as nothing else
// in this class updates the text.
void Lumo_StoreManager::UpdateCoins() {
    if (engine::Text* coins = Coins.Get()) {
        coins->text = std::to_string(Balance());
    }
}

void Lumo_StoreManager::ButtonPressed() {
    menus::ButtonPressed();
}
