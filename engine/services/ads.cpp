/*
 * Shows house banners as ordinary UI, with loads that finish later, as a network's would.
 * BannerView::Create builds a canvas with a hidden strip; LoadAd queues an entry in the engine's
 * AdsService, whose EndFrame later shows the strip or reports a failure through the view's events.
 * From then on the view's LateUpdate follows changes of screen size and house text. Each entry
 * carries the view's ticket number, and a load or destruction raises the view's number, so
 * outdated entries are ignored.
 */
#include "engine/services/ads.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"

namespace eng {

namespace {

constexpr const char* kHouseProvider = "house";
constexpr std::string_view kDefaultHouseText = "Aim, bounce, break: how many rows can you clear?";
// Banners sit above every canvas of the game, as a platform overlay would.
constexpr int kBannerSortingOrder = 1000;
// The banner's canvas keeps the default reference resolution.
constexpr Vector2 kReference{1080.0f, 1920.0f};

// Empty until SetHouseTextSource is called, in which case HouseText falls back to the default
// line.
std::function<std::string_view()>& HouseTextSource() {
    static std::function<std::string_view()> source;
    return source;
}

// Canvas units per screen pixel for a canvas scaled from the reference width.
float CanvasUnitsPerPixel() {
    // Only widths count: a screen area 540 pixels wide gives 1080 / 540 = 2 units per pixel.
    return kReference.x / Canvas::ScreenAreaFor(kReference).width;
}

}  // namespace

// ---- value types --------------------------------------------------------------------------

std::string AdsInitializationStatus::ToString() const {
    return provider + (ready ? ": ready (" : ": not ready (") + description + ")";
}

AdSize AdSize::CurrentOrientationAnchoredAdaptive(int width) {
    // At least 1, so that the clamp below never gets an upper bound under its lower one.
    const int sw = std::max(1, Screen::width());
    const int sh = std::max(1, Screen::height());
    AdSize s;
    s.width = width == FullWidth ? sw : std::clamp(width, 1, sw);
    // The smaller of 15% of the width and 8% of the screen height. At 1080x1920 that is min(162,
    // 153.6), rounded to 154; at 1920x1080 it is min(288, 86.4), rounded to 86.
    s.height = std::max(1, static_cast<int>(std::lround(std::min(0.15 * s.width, 0.08 * sh))));
    return s;
}

std::string AdSize::ToString() const {
    return std::to_string(width) + "x" + std::to_string(height);
}

AdRequest::Builder& AdRequest::Builder::AddKeyword(std::string keyword) {
    keywords_.push_back(std::move(keyword));
    return *this;
}

AdRequest AdRequest::Builder::Build() const {
    AdRequest r;
    // Copied, so the builder can go on changing without affecting requests already built.
    r.keywords_ = keywords_;
    return r;
}

std::string AdLoadedEventArgs::ToString() const {
    return "AdLoaded(provider=" + provider + ", size=" + size.ToString() + ")";
}

std::string AdFailedToLoadEventArgs::ToString() const {
    return "LoadAdError(code=" + std::to_string(code) + ", message=\"" + message +
           "\", provider=" + provider + ")";
}

// ---- banner view --------------------------------------------------------------------------

BannerView* BannerView::Create(std::string adUnitId, AdSize size, AdPosition position) {
    Scene* scene = Scene::current();
    if (!scene) {
        Debug::LogError("BannerView.Create: there is no scene to show a banner in");
        return nullptr;
    }
    GameObject* go = scene->CreateGameObject("Banner Ad", nullptr, true);
    auto* view = go->AddComponent<BannerView>();
    view->adUnitId_ = std::move(adUnitId);
    // The screen's own full-width adaptive size is kept as that when the screen changes size
    // (a window resized, a device turned), as an adaptive banner lays itself out again.
    view->fullWidth_ = size.width == AdSize::FullWidth ||
                       size == AdSize::CurrentOrientationAnchoredAdaptive(AdSize::FullWidth);
    // On a 1080x1920 screen a passed size of 1080x154 therefore counts as full width too, and is
    // recomputed from then on.
    view->size_ =
        view->fullWidth_ ? AdSize::CurrentOrientationAnchoredAdaptive(AdSize::FullWidth) : size;
    view->position_ = position;
    // Must come after the fields above: Build reads the position, and its call to ApplySize reads
    // the size.
    view->Build();
    return view;
}

// Builds the canvas on the view's own object, with the strip below it and the accent line and
// label inside the strip.
void BannerView::Build() {
    GameObject* root = gameObject();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kBannerSortingOrder;
    Scene* scene = root->scene();
    const bool bottom = position_ == AdPosition::Bottom;

    GameObject* banner = scene->CreateGameObject("Banner", root->transform(), true);
    RectTransform* r = banner->rectTransform();
    // Anchors and pivot share the screen edge, so a zero offset puts the strip flush against it
    // and its height grows inwards.
    r->SetAnchorMin({0.5f, bottom ? 0.0f : 1.0f});
    r->SetAnchorMax({0.5f, bottom ? 0.0f : 1.0f});
    r->SetPivot({0.5f, bottom ? 0.0f : 1.0f});
    r->SetAnchoredPosition({0, 0});
    // A banner takes the presses that land on it, as a platform banner would.
    auto* strip = banner->AddComponent<Image>();
    strip->color = Color{0.105f, 0.125f, 0.2f, 1};

    GameObject* accent = scene->CreateGameObject("Accent", banner->transform(), true);
    RectTransform* ar = accent->rectTransform();
    // The line runs along the strip's inner edge, the one facing the game: the top of a bottom
    // banner, the bottom of a top one. Its width delta of 0 keeps it as wide as the strip.
    ar->SetAnchorMin({0, bottom ? 1.0f : 0.0f});
    ar->SetAnchorMax({1, bottom ? 1.0f : 0.0f});
    ar->SetPivot({0.5f, bottom ? 1.0f : 0.0f});
    ar->SetAnchoredPosition({0, 0});
    ar->SetSizeDelta({0, 4});
    auto* line = accent->AddComponent<Image>();
    line->color = Color{1.0f, 0.83f, 0.23f, 0.55f};
    line->raycastTarget = false;

    GameObject* labelObj = scene->CreateGameObject("Label", banner->transform(), true);
    RectTransform* lr = labelObj->rectTransform();
    lr->SetAnchorMin({0, 0});
    lr->SetAnchorMax({1, 1});
    lr->SetAnchoredPosition({0, 0});
    // With stretched anchors this is relative to the strip: the label stays 48 units narrower and
    // 12 units shorter at any banner size.
    lr->SetSizeDelta({-48, -12});
    auto* text = labelObj->AddComponent<Text>();
    text->color = Color{0.78f, 0.82f, 0.91f, 1};
    text->alignment = TextAnchor::MiddleCenter;
    text->wordWrap = true;

    // Set before ApplySize, which reaches the strip and the label through these two handles.
    banner_ = banner;
    label_ = text;
    ApplySize();
    // Hidden until FinishLoaded activates it. Only the strip is switched off; the root that
    // carries the view is left alone.
    banner->SetActive(false);
}

// Turns the size in screen pixels into canvas units and fits the font to the strip's height.
void BannerView::ApplySize() {
    if (fullWidth_) size_ = AdSize::CurrentOrientationAnchoredAdaptive(AdSize::FullWidth);
    const float k = CanvasUnitsPerPixel();
    GameObject* banner = banner_.get();
    if (!banner) return;
    // Remembered so that LateUpdate notices a new scale even when the pixel size is fixed and has
    // not changed.
    appliedScale_ = k;
    // No wider than its canvas: in a letterboxed window that is the game's column, not the
    // window, so the banner stays under the board.
    const Vector2 want{std::min(static_cast<float>(size_.width) * k, kReference.x),
                       static_cast<float>(size_.height) * k};
    RectTransform* r = banner->rectTransform();
    if (r->sizeDelta() != want) r->SetSizeDelta(want);
    // A strip 154 units high gets round(41.58) = 42; the font never goes below 8.
    if (Text* t = label_.get()) t->fontSize = std::max(8.0f, std::round(want.y * 0.27f));
}

RectTransform* BannerView::bannerRect() const {
    GameObject* b = banner_.get();
    return b ? b->rectTransform() : nullptr;
}

Text* BannerView::label() const {
    return label_.get();
}

void BannerView::LateUpdate() {
    // Nothing is followed before the first successful load, because FinishLoaded applies the size
    // and text of that moment itself.
    if (destroyed_ || !loaded_) return;
    const AdSize now =
        fullWidth_ ? AdSize::CurrentOrientationAnchoredAdaptive(AdSize::FullWidth) : size_;
    if (now != size_ || appliedScale_ != CanvasUnitsPerPixel()) ApplySize();
    if (Text* t = label_.get()) {
        std::string_view line = Ads::HouseText();
        // Compared first, so the label is written only when the line has changed.
        if (t->text != line) t->text.assign(line);
    }
}

void BannerView::LoadAd(const AdRequest& request) {
    if (destroyed_) return;
    if (AdsService* s = AdsService::GetOrCreate()) s->Load(*this, request);
}

void BannerView::Destroy() {
    if (destroyed_) return;
    // Set before anything else, so a second Destroy, or OnDestroy running later, returns at once.
    destroyed_ = true;
    loading_ = false;
    // Cancel below removes an entry still in the queue; the new ticket voids one that EndFrame has
    // already taken out.
    ++ticket_;
    if (Engine* e = Engine::current())
        if (auto* s = e->GetModule<AdsService>()) s->Cancel(*this);
    OnBannerAdLoaded.Clear();
    OnBannerAdLoadFailed.Clear();
    GameObject* go = gameObject();
    if (go->IsDestroyRequested()) return;
    // Hides the banner now, whenever the scene carries out the destruction.
    if (GameObject* b = banner_.get()) b->SetActive(false);
    if (Scene* scene = go->scene()) scene->Destroy(go);
}

void BannerView::OnDestroy() {
    // Destroyed with its object or scene: the same as an explicit Destroy, minus the object.
    if (destroyed_) return;
    destroyed_ = true;
    loading_ = false;
    ++ticket_;
    if (Engine* e = Engine::current())
        if (auto* s = e->GetModule<AdsService>()) s->Cancel(*this);
    OnBannerAdLoaded.Clear();
    OnBannerAdLoadFailed.Clear();
}

// ---- service ------------------------------------------------------------------------------

AdsService* AdsService::GetOrCreate() {
    // One service per engine, created on first need; null when no engine is running.
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (auto* s = e->GetModule<AdsService>()) return s;
    return e->CreateModule<AdsService>();
}

void AdsService::Initialize(std::function<void(const AdsInitializationStatus&)> onComplete) {
    // Only stored here and called from EndFrame, so the callback never runs inside the caller's
    // own call. Each call to Initialize gets its own answer.
    pendingInit_.push_back(std::move(onComplete));
}

void AdsService::Load(BannerView& view, const AdRequest& /*request*/) {
    // Leaves at most one queued load per view; the replaced one raises no event.
    Cancel(view);
    PendingLoad p;
    p.view = &view;
    p.ticket = ++view.ticket_;
    view.loading_ = true;
    // Even this failure goes through the queue, so handlers attached just after LoadAd still
    // receive it.
    if (view.adUnitId().empty()) {
        p.fail = true;
        p.due = 0;  // reported at the end of this frame
        p.error.code = AdErrorCode::InvalidRequest;
        p.error.message = "ad unit id is empty";
        p.error.provider = kHouseProvider;
    } else {
        // Real time, so a paused game does not hold up the load. A negative delay counts as 0.
        p.due = Time::realtimeSinceStartupAsDouble() + std::max(0.0f, loadDelay);
    }
    pendingLoads_.push_back(std::move(p));
}

void AdsService::Cancel(BannerView& view) {
    std::erase_if(pendingLoads_, [&view](const PendingLoad& p) { return p.view == &view; });
}

void AdsService::EndFrame() {
    // Initialization goes before loads, so a load started in one of these callbacks can finish in
    // this same call if it is already due.
    if (!pendingInit_.empty()) {
        // Callbacks may start the service again; those run at the end of the next frame.
        auto due = std::move(pendingInit_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before
        // callbacks add to it.
        pendingInit_.clear();
        AdsInitializationStatus status{kHouseProvider, true,
                                       "no advertising network; house banners only"};
        for (auto& cb : due)
            if (cb) cb(status);
    }
    if (pendingLoads_.empty()) return;
    const double now = Time::realtimeSinceStartupAsDouble();
    // Handlers may load, cancel or destroy views: take the due entries out first, and act
    // only on those whose ticket is still the view's current one.
    std::vector<PendingLoad> due;
    for (auto it = pendingLoads_.begin(); it != pendingLoads_.end();) {
        if (it->fail || it->due <= now) {
            due.push_back(std::move(*it));
            // erase returns the next entry, so only the other branch advances.
            it = pendingLoads_.erase(it);
        } else {
            ++it;
        }
    }
    for (PendingLoad& p : due) {
        BannerView* v = p.view.get();
        // Example: a handler of one view calls LoadAd on a second view whose entry with ticket 1
        // is also in this batch. The second view's ticket becomes 2, so the old entry is skipped
        // and the new one waits in the queue.
        if (!v || v->destroyed_ || v->ticket_ != p.ticket) continue;
        if (p.fail) {
            FinishFailed(*v, p.error);
        } else {
            FinishLoaded(*v, AdLoadedEventArgs{kHouseProvider, v->size()});
        }
    }
}

void AdsService::FinishLoaded(BannerView& view, const AdLoadedEventArgs& args) {
    view.loading_ = false;
    view.loaded_ = true;
    if (GameObject* b = view.banner_.get()) b->SetActive(true);
    // The screen may have changed since Build, and LateUpdate did not follow it while the view was
    // unloaded.
    view.ApplySize();
    if (Text* t = view.label_.get()) t->text.assign(Ads::HouseText());
    // Comes last because a handler may destroy the view or load again.
    view.OnBannerAdLoaded.Invoke(&view, args);
}

void AdsService::FinishFailed(BannerView& view, const AdFailedToLoadEventArgs& args) {
    // The loaded flag and the strip are left as they are, so a banner already showing stays up
    // when a reload fails.
    view.loading_ = false;
    view.OnBannerAdLoadFailed.Invoke(&view, args);
}

// ---- facade -------------------------------------------------------------------------------

namespace Ads {

void Initialize(std::function<void(const AdsInitializationStatus&)> onComplete) {
    AdsService* s = AdsService::GetOrCreate();
    if (!s) {
        // The callback is dropped in this case and never called.
        Debug::LogError("Ads.Initialize: there is no engine to run the ads service");
        return;
    }
    s->Initialize(std::move(onComplete));
}

std::function<std::string_view()> SetHouseTextSource(std::function<std::string_view()> source) {
    // Hands back the previous source so that a caller can restore it later; an empty source brings
    // back the default line.
    return std::exchange(HouseTextSource(), std::move(source));
}

std::string_view HouseText() {
    const auto& source = HouseTextSource();
    if (source) {
        // The text is not copied here, so it must outlive the source's own call. Loaded views ask
        // for it in every LateUpdate.
        std::string_view t = source();
        if (!t.empty()) return t;
    }
    return kDefaultHouseText;
}

}  // namespace Ads

}  // namespace eng
