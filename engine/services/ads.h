// The banner-advertising service.
//
// The calls a game makes to show one banner: start the service (`Ads::Initialize`, whose
// completion callback runs later, never inside the call), ask for an adaptive banner size at
// full screen width (`AdSize::CurrentOrientationAnchoredAdaptive(AdSize::FullWidth)`), create a
// banner view at the bottom of the screen for an ad unit id (`BannerView::Create`), subscribe
// to its loaded and failed-to-load events, build a default request (`AdRequest::Builder().Build()`)
// and load it (`BannerView::LoadAd`); `BannerView::Destroy` removes the banner. Nothing here
// blocks: loads finish in a later frame, and a failure only raises the failed event.
//
// The service behind these calls is an engine module (`AdsService`). This build ships the house
// provider, for machines without an advertising network: it "loads" a banner `loadDelay`
// seconds of real time after the request (so a paused game still gets it), draws it as
// interface objects — a quiet strip with one line of text promoting the game itself, in
// whatever language the installed text source returns — and fails at once (reported at the end
// of the frame) with a reason when the ad unit id is empty. It makes no network traffic and
// stores nothing. A platform with a real network installs its own module derived from
// `AdsService` before the first call (`Engine::CreateModule`).
//
// A banner view is a component on its own scene-root object "Banner Ad" (a Canvas drawn above
// every other canvas). Keep it through `Ref<BannerView>`: it is gone once destroyed, with its
// object, or with its scene. Events are raised on the main thread at the end of a frame,
// never after `Destroy`. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace eng {

class RectTransform;
class Text;

/// The outcome of starting the service.
struct AdsInitializationStatus {
    std::string provider;
    bool ready = false;
    std::string description;
    /// "<provider>: ready (<description>)" or "<provider>: not ready (<description>)".
    std::string ToString() const;
};

/// A banner size in screen pixels.
struct AdSize {
    /// Width value meaning "the full width of the screen".
    static constexpr int FullWidth = -1;
    int width = 0;
    int height = 0;
    /// The anchored adaptive banner size for the screen's current orientation: `width` pixels
    /// wide (FullWidth: the screen width; other values are clamped to 1 .. screen width), and
    /// 15% of that width tall, but at most 8% of the screen height (and at least 1 pixel): a
    /// portrait phone gets a banner of the usual proportions that never takes more than a
    /// twelfth of the screen, and taller screens give it a smaller share.
    static AdSize CurrentOrientationAnchoredAdaptive(int width);
    /// "<width>x<height>".
    std::string ToString() const;
    bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Top = 0, Bottom = 1 };

/// A request for one ad. The default request carries no targeting.
class AdRequest {
  public:
    class Builder {
      public:
        /// Adds a targeting keyword (kept by the request; the house provider ignores them).
        Builder& AddKeyword(std::string keyword);
        AdRequest Build() const;

      private:
        std::vector<std::string> keywords_;
    };
    const std::vector<std::string>& keywords() const { return keywords_; }

  private:
    std::vector<std::string> keywords_;
};

struct AdLoadedEventArgs {
    std::string provider;
    AdSize size;
    /// "AdLoaded(provider=<p>, size=<w>x<h>)".
    std::string ToString() const;
};

struct AdFailedToLoadEventArgs {
    int code = 0;
    std::string message;
    std::string provider;
    /// "LoadAdError(code=<c>, message=\"<m>\", provider=<p>)".
    std::string ToString() const;
};

/// Error codes of `AdFailedToLoadEventArgs`.
namespace AdErrorCode {
constexpr int InvalidRequest = 1;  // the ad unit id is empty
constexpr int NoFill = 3;          // the provider had nothing to show
}  // namespace AdErrorCode

class BannerView : public Behaviour {
  public:
    using LoadedHandler = std::function<void(BannerView* sender, const AdLoadedEventArgs&)>;
    using FailedHandler =
        std::function<void(BannerView* sender, const AdFailedToLoadEventArgs& args)>;

    /// Creates the banner view object in the current scene: a scene root named "Banner Ad"
    /// with an interface canvas, and the banner's rectangle of `size` (in screen pixels) at
    /// `position`, hidden until an ad loads. Returns nullptr when there is no scene. A size of
    /// `AdSize::FullWidth`, or the size that the full-width adaptive banner has on the screen
    /// right now, follows later changes of the screen's size. The rectangle is never wider than
    /// the banner's canvas (the game's column in a letterboxed window).
    static BannerView* Create(std::string adUnitId, AdSize size, AdPosition position);

    /// Raised when an ad has loaded (the banner is shown from then on).
    MulticastEvent<BannerView*, const AdLoadedEventArgs&> OnBannerAdLoaded;
    /// Raised when a load fails; the banner stays hidden.
    MulticastEvent<BannerView*, const AdFailedToLoadEventArgs&> OnBannerAdLoadFailed;

    /// Starts loading an ad into this banner; the outcome is raised in a later frame. A new
    /// request while one is loading replaces it. Does nothing after `Destroy`.
    void LoadAd(const AdRequest& request);
    /// Removes the banner at once (hidden in this frame, its object destroyed at the end of the
    /// frame) and drops its event handlers; no event is raised afterwards. Harmless twice.
    void Destroy();

    const std::string& adUnitId() const { return adUnitId_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    bool isLoading() const { return loading_; }
    bool isLoaded() const { return loaded_; }
    bool isDestroyed() const { return destroyed_; }
    /// The banner's rectangle (a child of the view's object), inactive until an ad loads.
    RectTransform* bannerRect() const;
    /// The line of text drawn on the banner (house banners).
    Text* label() const;

    /// Keeps the rectangle at the banner's size as the screen changes, and the house text in
    /// step with the text source (it allocates only when one of them changes).
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    friend class AdsService;
    void Build();
    void ApplySize();
    std::string adUnitId_;
    AdSize size_;
    bool fullWidth_ = false;
    AdPosition position_ = AdPosition::Bottom;
    bool loading_ = false;
    bool loaded_ = false;
    bool destroyed_ = false;
    Ref<GameObject> banner_;
    Ref<Text> label_;
    float appliedScale_ = 0;
    uint32_t ticket_ = 0;  // identifies the current request; bumped by every load and cancel
};

/// The ads service: an engine module. The base class is the house provider (see the header
/// comment); a real provider overrides the virtual calls.
class AdsService : public EngineModule {
  public:
    AdsService() = default;
    ~AdsService() override = default;
    AdsService(const AdsService&) = delete;
    AdsService& operator=(const AdsService&) = delete;

    /// The current engine's service, created (as the house provider) when missing; nullptr
    /// when there is no engine.
    static AdsService* GetOrCreate();

    /// Seconds of real time from a request to a house banner's "loaded".
    float loadDelay = 0.5f;

    virtual void Initialize(std::function<void(const AdsInitializationStatus&)> onComplete);
    virtual void Load(BannerView& view, const AdRequest& request);
    virtual void Cancel(BannerView& view);
    /// Runs due completions and loads (frame step 8).
    void EndFrame() override;

  protected:
    /// Shows the banner and raises its loaded event (providers call it when an ad arrived).
    static void FinishLoaded(BannerView& view, const AdLoadedEventArgs& args);
    static void FinishFailed(BannerView& view, const AdFailedToLoadEventArgs& args);

  private:
    struct PendingLoad {
        Ref<BannerView> view;
        uint32_t ticket = 0;
        double due = 0;
        bool fail = false;
        AdFailedToLoadEventArgs error;
    };
    std::vector<std::function<void(const AdsInitializationStatus&)>> pendingInit_;
    std::vector<PendingLoad> pendingLoads_;
};

namespace Ads {
/// Starts the service; `onComplete` (may be empty) runs at the end of the frame.
void Initialize(std::function<void(const AdsInitializationStatus&)> onComplete);
/// What house banners say: `source` is asked every frame and should return quickly (a view
/// of text it keeps; an empty view means "use the default"). An empty function restores the
/// default English line. Returns the previous source. Process-wide, like the log sink.
std::function<std::string_view()> SetHouseTextSource(std::function<std::string_view()> source);
/// The current house banner line.
std::string_view HouseText();
}  // namespace Ads

}  // namespace eng
