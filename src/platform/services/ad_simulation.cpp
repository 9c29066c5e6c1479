// Simulated ad networks: settings, the video overlay, the event queue and both networks.
#include "platform/services/ad_simulation.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace platform {

// ---- Settings ------------------------------------------------------------------------------

namespace {

// Matches the words exactly, case included. Each accepted value replaces the whole of `out`, so a
// message from an earlier setting can't linger, while an unknown value leaves `out` as it was.
bool ParseBehaviour(std::string_view value, AdNetworkBehaviour& out) {
    if (value == "fill") {
        out = {AdFill::Fill, {}};
    } else if (value == "nofill") {
        out = {AdFill::NoFill, {}};
    } else if (value == "fail") {
        out = {AdFill::Fail, {}};
    } else if (value.substr(0, 5) == "fail:") {
        // Everything after the first five characters is the message, further colons included:
        // "fail:code: 3" gives "code: 3". Both "fail" and "fail:" give an empty message.
        out = {AdFill::Fail, std::string(value.substr(5))};
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool ParseAdSimulationSettings(std::string_view text, AdSimulationSettings& out, std::string& error) {
    // Collects the result apart from `out`, which is written only once the whole text has parsed;
    // a bad second item therefore leaves the caller's settings untouched.
    AdSimulationSettings parsed;
    bool seenPrimary = false, seenSecond = false;
    if (text.empty()) return error = "the ad settings are empty", false;
    while (true) {
        // Without a comma this is npos, and the item is all the remaining text. After a trailing
        // comma, as in "primary=fill,", the last item is empty and is refused below for having no
        // key.
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        // The npos case needs its own branch: npos + 1 wraps to 0, and substr would return the
        // whole item as its value.
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        bool* seen = key == "primary" ? &seenPrimary : key == "second" ? &seenSecond : nullptr;
        // A bare "primary" gets past the key lookup, because without '=' the key is the whole
        // item, so the missing '=' has to be tested too.
        if (!seen || eq == std::string_view::npos)
            return error = "ad settings are primary=VALUE and second=VALUE, not '" + std::string(item) + "'", false;
        if (*seen) return error = "the ad setting '" + std::string(key) + "' is given twice", false;
        *seen = true;
        if (!ParseBehaviour(value, key == "primary" ? parsed.primary : parsed.second))
            return error = "an ad network's value is fill, nofill or fail:MESSAGE, not '" + std::string(value) + "'",
                   false;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    out = parsed;
    return true;
}

// ---- The overlay ---------------------------------------------------------------------------

namespace {

GameObject* Widget(Scene& scene, GameObject* parent, const char* name) {
    GameObject* g = scene.CreateGameObject(name, parent);
    g->AddComponent<ui::RectTransform>();
    return g;
}

ui::Text* AddLabel(GameObject* g, const std::string& text, float size) {
    auto* t = g->AddComponent<ui::Text>();
    t->text = text;
    t->fontSize = size;
    t->bold = true;
    return t;
}

// Returns the button, not its object, so that the caller can place it through its RectTransform;
// the caption is a child stretched over the background.
ui::Button* AddButton(Scene& scene, GameObject* parent, const char* name, const std::string& caption,
                      Color color, std::function<void()> onClick) {
    GameObject* g = Widget(scene, parent, name);
    auto* bg = g->AddComponent<ui::Image>();
    bg->color = color;
    bg->sprite = "button";
    bg->cornerRadius = 10;
    auto* b = g->AddComponent<ui::Button>();
    b->onClick.Add(std::move(onClick));
    GameObject* label = Widget(scene, g, "label");
    label->GetComponent<ui::RectTransform>()->Stretch();
    AddLabel(label, caption, 30);
    return b;
}

}  // namespace

void AdVideoScreen::Open(Scene& scene, const std::string& title, float seconds, std::function<void()> onSkip,
                         std::function<void()> onVisit) {
    // Opening over a running video replaces it without calling its `onSkip`.
    Close();
    seconds_ = secondsLeft_ = std::max(seconds, 0.0f);
    // No countdown value equals -1, so the new label is always written. Had the last video also
    // stopped at 5, a kept 5 would leave the new label blank.
    shownSeconds_ = -1;
    GameObject* root = scene.CreateGameObject("adVideo");
    root->AddComponent<ui::Canvas>();
    root->AddComponent<ui::RectTransform>();
    root_ = root;

    // The screen takes every press that misses the overlay's buttons: nothing below is reachable.
    GameObject* back = Widget(scene, root, "adVideoScreen");
    back->GetComponent<ui::RectTransform>()->Stretch();
    back->AddComponent<ui::Image>()->color = {0.02f, 0.02f, 0.05f, 1};

    GameObject* heading = Widget(scene, root, "adVideoTitle");
    heading->GetComponent<ui::RectTransform>()->Place({0.5f, 1}, {0, -60}, {900, 60});
    AddLabel(heading, title, 40);

    GameObject* picture = Widget(scene, root, "adVideoPicture");
    picture->GetComponent<ui::RectTransform>()->Place({0.5f, 0.5f}, {0, 40}, {360, 220});
    auto* pic = picture->AddComponent<ui::Image>();  // the video's frame: a plain panel
    pic->color = {0.16f, 0.18f, 0.27f, 1};
    pic->cornerRadius = 6;
    pic->raycastTarget = false;

    GameObject* track = Widget(scene, root, "adVideoTrack");
    track->GetComponent<ui::RectTransform>()->Place({0.5f, 0}, {0, 60}, {900, 16});
    auto* trackImage = track->AddComponent<ui::Image>();
    trackImage->color = {1, 1, 1, 0.15f};
    trackImage->raycastTarget = false;
    // Same rectangle as the track and created after it, so the filled part lies over the track and
    // the rest of the track shows through.
    GameObject* bar = Widget(scene, root, "adVideoProgress");
    bar->GetComponent<ui::RectTransform>()->Place({0.5f, 0}, {0, 60}, {900, 16});
    auto* fill = bar->AddComponent<ui::Image>();
    fill->color = {0.95f, 0.72f, 0.2f, 1};
    fill->type = ui::ImageType::Filled;
    fill->fillMethod = ui::FillMethod::Horizontal;
    fill->raycastTarget = false;
    progress_ = fill;

    GameObject* count = Widget(scene, root, "adVideoCountdown");
    count->GetComponent<ui::RectTransform>()->Place({0.5f, 0.5f}, {0, -120}, {700, 50});
    countdown_ = AddLabel(count, "", 32);

    auto* skip = AddButton(scene, root, "adVideoClose", "SKIP", {0.78f, 0.3f, 0.22f, 1}, std::move(onSkip));
    skip->GetComponent<ui::RectTransform>()->Place({1, 1}, {-20, -20}, {140, 70}, {1, 1});
    if (onVisit) {
        auto* visit = AddButton(scene, root, "adVideoVisit", "LEARN MORE", {0.25f, 0.42f, 0.78f, 1}, std::move(onVisit));
        visit->GetComponent<ui::RectTransform>()->Place({0.5f, 0}, {0, 110}, {300, 80}, {0.5f, 0});
    }
    // Has to come after `countdown_` and `progress_` are set, since it writes through them; it
    // gives the overlay its first text before any time has passed.
    ShowCountdown();
}

// The clamp to zero and the guard together make the end show up in a single call: with 0.01 s
// left, a 0.016 s frame leaves 0 and returns true, and the next call stops at the guard.
bool AdVideoScreen::Advance(float seconds) {
    if (!IsOpen() || secondsLeft_ <= 0) return false;
    secondsLeft_ = std::max(0.0f, secondsLeft_ - seconds);
    ShowCountdown();
    return secondsLeft_ <= 0;
}

// May be called with nothing open. A skip arrives here from inside the skip button's own callback,
// while that button is part of the tree being destroyed.
void AdVideoScreen::Close() {
    if (GameObject* root = root_.get()) {
        root->SetActive(false);  // gone from the screen and the pointer at once
        root->scene().Destroy(root);
    }
    // Dropping the reference makes IsOpen false immediately, without waiting for the destruction,
    // so a new video can open in the same frame.
    root_.Reset();
    countdown_.Reset();
    progress_.Reset();
    secondsLeft_ = 0;
}

void AdVideoScreen::ShowCountdown() {
    // The label changes once a second: a frame of the video allocates nothing.
    const int whole = static_cast<int>(std::ceil(secondsLeft_));
    // Rounding up keeps the label ahead of zero while time remains: 4.2 s left reads 5, 0.3 s
    // reads 1, and at exactly 0 the text is emptied.
    if (countdown_ && whole != shownSeconds_)
        countdown_->text = whole > 0 ? "Reward in " + std::to_string(whole) + " s" : "";
    shownSeconds_ = whole;
    // The bar grows with the time played: 2 s left of 5 gives 1 - 2/5 = 0.6. A length of zero
    // counts as full, which avoids dividing by zero.
    if (progress_) progress_->fillAmount = seconds_ > 0 ? 1 - secondsLeft_ / seconds_ : 1;
}

// ---- Event queue ---------------------------------------------------------------------------

void AdEventQueue::Post(double due, std::function<void()> deliver) {
    // Raises the due time to that of the last waiting event, which keeps the queue sorted, so
    // delivery need only look at the front. With a load outcome due at 11.0, an event posted for
    // 10.5 also waits until 11.0.
    if (!events_.empty()) due = std::max(due, events_.back().due);
    events_.push_back({due, std::move(deliver)});
}

void AdEventQueue::DeliverDue(double now) {
    while (!events_.empty() && events_.front().due <= now) {
        // The callback is moved out and its entry removed before the call, because the callback
        // may post to this same queue. Anything it posts that is already due goes out in this same
        // loop.
        std::function<void()> deliver = std::move(events_.front().deliver);
        events_.pop_front();
        deliver();
    }
}

// ---- Primary network -----------------------------------------------------------------------

class SimulatedPrimaryNetwork::Video final : public RewardedVideoAd {
public:
    // Holds only the event lists and this reference; whether a video is loaded or playing is kept
    // by the network, which owns this object.
    explicit Video(SimulatedPrimaryNetwork& network) : network_(network) {}
    void LoadAd(const AdRequest&, const std::string& adUnitId) override { network_.Load(adUnitId); }
    bool IsLoaded() const override { return network_.loaded_; }
    void Show() override { network_.Play(); }

private:
    SimulatedPrimaryNetwork& network_;
};

// The video is built while later members of the network do not exist yet, so its constructor may
// store the reference but must not use it.
SimulatedPrimaryNetwork::SimulatedPrimaryNetwork() : video_(std::make_unique<Video>(*this)) {}

// Queued callbacks hold the original's `this`, and its video refers back to the original, so
// neither can be copied; handlers attached to the original's events are not carried over either.
SimulatedPrimaryNetwork::SimulatedPrimaryNetwork(const SimulatedPrimaryNetwork& o)
    : Cloneable(o), behaviour(o.behaviour), loadSeconds(o.loadSeconds), videoSeconds(o.videoSeconds),
      video_(std::make_unique<Video>(*this)) {}

// Defined here, where Video is a complete type, as the unique_ptr needs that to delete it.
SimulatedPrimaryNetwork::~SimulatedPrimaryNetwork() = default;

double SimulatedPrimaryNetwork::Now() const { return engine().time().unscaledTime(); }

void SimulatedPrimaryNetwork::Initialize(std::function<void(const AdInitializationStatus&)> onComplete) {
    // `initialized_` turns true only when this event is delivered from Update, not when Initialize
    // returns. Capturing `this` is sound because the queue is a member and goes away with the
    // network.
    queue_.Post(Now(), [this, onComplete = std::move(onComplete)] {
        initialized_ = true;
        if (onComplete) onComplete(AdInitializationStatus{});
    });
}

RewardedVideoAd& SimulatedPrimaryNetwork::RewardedVideo() { return *video_; }

void SimulatedPrimaryNetwork::Load(const std::string& adUnitId) {
    lastAdUnitId_ = adUnitId;
    ++loadsRequested_;
    // Changing `behaviour` while a load is waiting affects only later loads. Each request posts
    // its own outcome, so two requests bring two reports.
    const AdNetworkBehaviour outcome = behaviour;  // decided when asked
    queue_.Post(Now() + loadSeconds, [this, outcome] {
        if (outcome.fill == AdFill::Fill) {
            // Set before the event is raised, so a handler of `loaded` already sees IsLoaded as
            // true and can call Show directly.
            loaded_ = true;
            video_->loaded.Raise(video_.get(), AdEventArgs{});
        } else {
            // NoFill has a fixed text and ignores the configured message; a Fail without a message
            // reports an empty string.
            const std::string message = outcome.fill == AdFill::NoFill ? "No fill" : outcome.message;
            video_->failedToLoad.Raise(video_.get(), AdFailedToLoadArgs{message});
        }
    });
}

void SimulatedPrimaryNetwork::Play() {
    // A video loaded while another plays stays loaded, since a refused Show returns before the
    // flag is cleared.
    if (!loaded_ || screen_.IsOpen()) return;
    loaded_ = false;  // a video is shown once
    // The button callbacks belong to overlay objects in the scene, not to this component, so they
    // hold a checked reference in case the network is gone when a button is pressed.
    Ref<SimulatedPrimaryNetwork> self(this);
    screen_.Open(
        scene(), "Sponsored video", videoSeconds,
        [self] {
            if (self) self->EndVideo(false);
        },
        [self] {
            // Posted instead of raised, to keep the promise that events do not arrive from inside
            // the causing call. The overlay stays open and the countdown goes on.
            if (self) self->queue_.Post(self->Now(), [n = self.get()] { n->video_->leftApplication.Raise(n->video_.get(), {}); });
        });
    queue_.Post(Now(), [this] { video_->opening.Raise(video_.get(), AdEventArgs{}); });
    queue_.Post(Now(), [this] { video_->started.Raise(video_.get(), AdEventArgs{}); });
}

void SimulatedPrimaryNetwork::EndVideo(bool watched) {
    // The first ending wins: once the screen is closed, a further call posts neither a second
    // reward nor a second `closed`.
    if (!screen_.IsOpen()) return;
    screen_.Close();
    // The reward is posted ahead of `closed`, so a handler of `closed` can already know whether
    // the video paid. A skipped video posts `closed` alone.
    if (watched)
        queue_.Post(Now(), [this] { video_->rewarded.Raise(video_.get(), AdReward{"soldier", 1}); });
    queue_.Post(Now(), [this] { video_->closed.Raise(video_.get(), AdEventArgs{}); });
}

void SimulatedPrimaryNetwork::Update() {
    // Runs before delivery so that a video ending in this frame can have its reward and `closed`
    // delivered in this frame too, unless a later event is already waiting ahead of them.
    if (screen_.Advance(engine().time().unscaledDeltaTime())) EndVideo(true);
    queue_.DeliverDue(Now());
}

// ---- Second network ------------------------------------------------------------------------

double SimulatedVideoNetwork::Now() const { return engine().time().unscaledTime(); }

template <class F>
void SimulatedVideoNetwork::Tell(F&& call) {
    queue_.Post(Now(), [this, call = std::forward<F>(call)] {
        // The list is read at delivery, not at posting, so a listener added in between still hears
        // the event. The copy keeps the loop valid if a listener registers another one during its
        // call.
        const auto listeners = listeners_;
        for (VideoAdListener* l : listeners) call(*l);
    });
}

void SimulatedVideoNetwork::AddListener(VideoAdListener* listener) {
    // Null and repeated registrations are ignored, so a listener gets each event once; listeners
    // are called in the order added.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void SimulatedVideoNetwork::Initialize(const std::string& gameId, bool testMode) {
    // Set at once, unlike the primary network's flag, so Show is accepted straight after this
    // call.
    initialized_ = true;
    gameId_ = gameId;
    testMode_ = testMode;
    // With NoFill or Fail nothing is reported here; listeners learn of it only when a video is
    // requested.
    if (behaviour.fill == AdFill::Fill)
        Tell([p = placement](VideoAdListener& l) { l.OnVideoAdsReady(p); });
}

void SimulatedVideoNetwork::Show(const std::string& placementId) {
    ++showsRequested_;
    // `behaviour` is read at the moment of the request, so a change made after Initialize counts.
    // The placement is not compared with the configured one.
    const bool fails = !initialized_ || screen_.IsOpen() || behaviour.fill != AdFill::Fill;
    if (fails) {
        const std::string error = !initialized_                        ? "The network is not initialized"
                                  : screen_.IsOpen()                   ? "A video is already showing"
                                  : behaviour.fill == AdFill::NoFill ? "No video available for placement " + placementId
                                                                       : behaviour.message;
        // A failed request reports twice, first the error text and then a finish marked Failed, so
        // code waiting only for the finish still gets an answer. `showing_` is left alone, as a
        // video may be playing under it.
        Tell([error](VideoAdListener& l) { l.OnVideoAdsDidError(error); });
        Tell([placementId](VideoAdListener& l) { l.OnVideoAdsDidFinish(placementId, AdShowResult::Failed); });
        return;
    }
    showing_ = placementId;
    Ref<SimulatedVideoNetwork> self(this);
    screen_.Open(scene(), "Video", videoSeconds, [self] {
        if (self) self->EndVideo(AdShowResult::Skipped);
    });
    Tell([placementId](VideoAdListener& l) { l.OnVideoAdsDidStart(placementId); });
}

void SimulatedVideoNetwork::EndVideo(AdShowResult result) {
    if (!screen_.IsOpen()) return;
    screen_.Close();
    // The placement is copied into the event because `showing_` is cleared before the event is
    // delivered.
    Tell([p = showing_, result](VideoAdListener& l) { l.OnVideoAdsDidFinish(p, result); });
    showing_.clear();
}

void SimulatedVideoNetwork::Update() {
    if (screen_.Advance(engine().time().unscaledDeltaTime())) EndVideo(AdShowResult::Finished);
    queue_.DeliverDue(Now());
}

// ---- Scene helpers -------------------------------------------------------------------------

void ConfigureAdSimulation(Scene& scene, const AdSimulationSettings& settings) {
    std::vector<SimulatedPrimaryNetwork*> primaries;
    std::vector<SimulatedVideoNetwork*> seconds;
    scene.FindObjectsOfType(primaries, true);
    scene.FindObjectsOfType(seconds, true);
    // Loads already waiting keep the outcome they were asked with; only requests made after this
    // follow the new setting.
    for (auto* p : primaries) p->behaviour = settings.primary;
    for (auto* s : seconds) s->behaviour = settings.second;
}

AdSimulationState ReadAdSimulation(const Scene& scene) {
    std::vector<SimulatedPrimaryNetwork*> primaries;
    std::vector<SimulatedVideoNetwork*> seconds;
    scene.FindObjectsOfType(primaries, true);
    scene.FindObjectsOfType(seconds, true);
    AdSimulationState s;
    for (auto* p : primaries) {
        s.primaryLoaded = s.primaryLoaded || p->RewardedVideo().IsLoaded();
        // The assignment replaces the whole state, so the loaded flag gathered so far is passed
        // back in. It stays true if at least one primary network has a video ready.
        if (p->Showing()) s = {"primary", p->SecondsLeft(), s.primaryLoaded};
    }
    // Runs after the primaries, so if both kinds of network are showing a video, "second" is what
    // gets reported.
    for (auto* v : seconds)
        if (v->Showing()) s = {"second", v->SecondsLeft(), s.primaryLoaded};
    return s;
}

}  // namespace platform
