// IAdFacade: the ad facade as the layers below advertising see it (the loading screen of the
// scene flow). The facade (game/advertising, AdsManager) registers itself as the default when it is
// linked into a program; without it every request is dropped. A test may put a recorder in place of
// it for its own world.
//
//     if (IAdFacade* ads = IAdFacade::Instance()) ads->ShowAds(PlacementNames::LoadingScreen);
#pragma once

#include "engine/core/WorldStatic.h"
#include "game/foundation/Enums.h"

class IAdFacade {
public:
    // The recorder of this world if a test set one, else the linked facade, else null.
    static IAdFacade* Instance() {
        IAdFacade* mine = local.Get();
        return mine != nullptr ? mine : linked;
    }
    // The facade of the program; called once from a static initialiser of the advertising layer.
    static bool RegisterLinked(IAdFacade& facade) {
        linked = &facade;
        return true;
    }
    // For tests: `facade` answers in the world in force (null restores the linked one).
    static void SetForThisWorld(IAdFacade* facade) { local = facade; }

    virtual bool ShowAds(PlacementNames placementName) = 0;
    virtual void ShowBanner(PlacementNames placementName) = 0;
    virtual void HideBanner() = 0;
    virtual void ShowCrosspromoNativeAd() = 0;
    virtual void HideCrosspromoNativeAd() = 0;

protected:
    ~IAdFacade() = default;

private:
    static inline IAdFacade* linked = nullptr; // code, not state: which facade the program links
    static inline engine::WorldStatic<IAdFacade*> local{nullptr};
};
