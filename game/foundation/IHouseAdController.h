// IHouseAdController: the cross-promotion manager as the mediation controller and the ad facade see
// it: whether it is set up, which house ads are ready, and the show and destroy operations. The
// manager (game/crosspromo, TesselAds) implements it and publishes itself when it wakes; the
// mediation controller adds it to its own object by its registered name and then reaches it only
// through this interface, so advertising never includes the cross-promotion layer.
#pragma once

#include "game/foundation/Enums.h"
#include "game/foundation/ServiceSlot.h"

class IHouseAdController {
public:
    // The live manager, or null.
    static IHouseAdController* Instance() { return slot.Get(); }
    // Called by an implementation at Awake once it is the instance that stays.
    template <class C> static void Publish(C& manager) { slot.Publish(manager); }

    // --- state -------------------------------------------------------------------------------------
    // Starts the catalogue fetch; does nothing once set up.
    virtual void Initialize() = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsInterstitialAdReady() const = 0;
    virtual bool IsInterstitialVideoAdReady() const = 0;
    virtual bool IsNativeAdReady() const = 0;
    virtual bool IsNativeVideoAdReady() const = 0;

    // --- shows (each prepares the next campaign of its kind) ----------------------------------------
    virtual void ShowIconAd() = 0;
    virtual void ShowBannerAd() = 0;
    virtual void ShowInterstitialAd() = 0;
    virtual void ShowInterstitialVideoAd() = 0;
    virtual void ShowVideoAd() = 0;
    virtual void ShowVideoWithPosition(float posX, float posY) = 0;
    virtual void ShowNativeAd() = 0;
    virtual void ShowNativeAdWithPosition(float posX, float posY) = 0;
    virtual void ShowNativeVideoAd() = 0;
    // Removes the view of that kind and releases its pictures.
    virtual void DestroyAd(AdTypes adType) = 0;

protected:
    ~IHouseAdController() = default;

private:
    static inline ServiceSlot<IHouseAdController> slot{};
};
