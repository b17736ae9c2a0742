// IStoreController: the coin store as the layers below the menus see it (the gameplay screen's
// demo driver opens it). The store (game/menus, Lumo_StoreManager) implements it and publishes
// itself when it wakes as the one store of the process:
//
//     if (IStoreController* store = IStoreController::Instance()) store->OpenStore(false);
#pragma once

#include "game/foundation/ServiceSlot.h"

class IStoreController {
public:
    // The live store, or null (none created yet, or its object is being destroyed).
    static IStoreController* Instance() { return slot.Get(); }
    template <class C> static void Publish(C& store) { slot.Publish(store); }

    // Shows the store; with `StopTime` it also pauses the game's time until it closes.
    virtual void OpenStore(bool StopTime) = 0;
    // Hides the store and gives back the time scale it stopped, if it did.
    virtual void CloseStore() = 0;
    virtual bool IsOpen() const = 0;

protected:
    ~IStoreController() = default;

private:
    static inline ServiceSlot<IStoreController> slot{};
};
