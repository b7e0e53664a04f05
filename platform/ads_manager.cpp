/*
 * Runs one banner from the component's start to its destruction, with `bannerAd` as the only
 * state. `Start` begins initialisation and calls `RequestBanner`, which replaces any earlier view,
 * connects the handlers and then starts the load. Results come back through the two events and are
 * only logged.
 */
#include "platform/ads_manager.h"

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

void AdsManager::Start() {
    eng::Ads::Initialize([](const eng::AdsInitializationStatus& status) {
        eng::Debug::Log("Ads service initialised, status: " + status.ToString());
    });
    RequestBanner();
}

const std::string& AdsManager::AdUnitId() const {
    // Returns a reference to one of the component's own strings, so it must not be kept after the
    // component is gone.
    return eng::Application::platform() == "iOS" ? AdUnitId_IOS : AdUnitId_Android;
}

void AdsManager::RequestBanner() {
    if (eng::BannerView* old = bannerAd.get()) old->Destroy();
    // Cleared before the new view is created, so the early return below leaves an empty reference
    // and not one to the destroyed view.
    bannerAd = nullptr;
    const eng::AdSize size =
        eng::AdSize::CurrentOrientationAnchoredAdaptive(eng::AdSize::FullWidth);
    eng::BannerView* view = eng::BannerView::Create(AdUnitId(), size, eng::AdPosition::Bottom);
    if (!view) return;
    bannerAd = view;
    // The banner may outlive this component by a frame: the handlers check it is still there.
    eng::Ref<AdsManager> self(this);
    view->OnBannerAdLoaded.Subscribe(
        [self](eng::BannerView* sender, const eng::AdLoadedEventArgs& args) {
            if (AdsManager* m = self.get()) m->OnAdsLoaded(sender, args);
        });
    view->OnBannerAdLoadFailed.Subscribe(
        [self](eng::BannerView* sender, const eng::AdFailedToLoadEventArgs& args) {
            if (AdsManager* m = self.get()) m->OnAdsLoadFailed(sender, args);
        });
    // Loading comes last, so both handlers are already in place whenever the result is reported.
    view->LoadAd(eng::AdRequest::Builder().Build());
}

void AdsManager::OnAdsLoaded(eng::BannerView* /*sender*/, const eng::AdLoadedEventArgs& args) {
    eng::Debug::Log("OnAdsLoaded() args: " + args.ToString());
}

void AdsManager::OnAdsLoadFailed(eng::BannerView* /*sender*/,
                                 const eng::AdFailedToLoadEventArgs& args) {
    eng::Debug::Log("OnAdsLoadFailed() args: " + args.ToString());
}

void AdsManager::OnDestroy() {
    if (eng::BannerView* view = bannerAd.get()) view->Destroy();
    bannerAd = nullptr;
}

BB_REGISTER_TYPES(RegisterAdsManager) {
    eng::Registry::Component<AdsManager>("AdsManager")
        .Field("AdUnitId_Android", &AdsManager::AdUnitId_Android)
        .Field("AdUnitId_IOS", &AdsManager::AdUnitId_IOS);
}
