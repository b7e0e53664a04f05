// The banner advertisement along the bottom edge of the screen.
//
// `AdsManager` (a plain scene component) starts the ads service once before its first frame,
// logging "Ads service initialised, status: " and the status when the service reports back,
// and at once, without waiting for that, requests one full-width adaptive banner at the bottom
// of the screen: "OnAdsLoaded() args: ..." or "OnAdsLoadFailed() args: ..." is logged when the
// load ends. It never retries, refreshes, hides or moves the banner; a failed load leaves the
// scene without one. The banner is destroyed with the component (at the latest when the scene
// ends). The game never waits for the service and nothing of it reaches the player.
//
// The ad unit id is `AdUnitId_IOS` on iOS and `AdUnitId_Android` everywhere else. Ad unit ids
// are per-build settings of the scene, not secrets, but they are still never logged.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/services/ads.h"

class AdsManager : public eng::Behaviour {
  public:
    // Designer fields (scene data).
    std::string AdUnitId_Android;
    std::string AdUnitId_IOS;

    /// The banner made by `RequestBanner`, kept until the component is destroyed.
    eng::Ref<eng::BannerView> bannerAd;

    void Start() override;
    /// Creates the banner view (destroying one made earlier by this component), subscribes the
    /// two handlers and loads a default request into it.
    void RequestBanner();
    void OnAdsLoaded(eng::BannerView* sender, const eng::AdLoadedEventArgs& args);
    void OnAdsLoadFailed(eng::BannerView* sender, const eng::AdFailedToLoadEventArgs& args);
    void OnDestroy() override;

    /// The unit id used on this platform.
    const std::string& AdUnitId() const;
};
