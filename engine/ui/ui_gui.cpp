// Immediate-mode labels: OnGUI handlers and the per-frame list of labels.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"

namespace eng {

namespace {

struct GuiState {
    std::vector<IOnGUI*> handlers;
    int iterating = 0;
    bool dirty = false;
    // Label slots are reused from frame to frame, so a steady overlay does not allocate.
    std::vector<GUI::LabelCommand> labels;
    size_t count = 0;
    int labelsFrame = -1;
    int collectedFrame = -1;
};
GuiState& S() {
    static GuiState s;
    return s;
}

void ForgetFrames() {
    S().labelsFrame = -1;
    S().collectedFrame = -1;
    S().count = 0;
}

// Runs the collection in the rendering step (so headless runs call OnGUI too). One per engine,
// created with the engine's first handler; creating it forgets the frame numbers of a
// previous engine, whose frames restarted at 0.
class GuiModule : public EngineModule {
  public:
    GuiModule() { ForgetFrames(); }
    void Render() override { GUI::Collect(); }
};

// Frames are numbered per engine; without a module (no handler yet) a change of engine is
// noticed by its address, which is the best that can be done then.
const Engine*& LastEngine() {
    static const Engine* e = nullptr;
    return e;
}
void NoticeEngine() {
    if (LastEngine() != Engine::current()) {
        LastEngine() = Engine::current();
        ForgetFrames();
    }
}

void EnsureModule() {
    // Adding a module while the engine walks its modules would invalidate that walk; fixed
    // steps (contact dispatch) are the one place behaviours are created during such a walk.
    Engine* e = Engine::current();
    if (!e || e->GetModule<GuiModule>() || detail::MutableTime().inFixed) return;
    NoticeEngine();
    e->CreateModule<GuiModule>();
}

void BeginLabelsFrame() {
    NoticeEngine();
    GuiState& s = S();
    if (s.labelsFrame != Time::frameCount()) {
        s.labelsFrame = Time::frameCount();
        s.count = 0;
    }
}

}  // namespace

IOnGUI::IOnGUI() {
    S().handlers.push_back(this);
    EnsureModule();
}

IOnGUI::~IOnGUI() {
    GuiState& s = S();
    auto it = std::find(s.handlers.begin(), s.handlers.end(), this);
    if (it == s.handlers.end()) return;
    if (s.iterating > 0) {
        *it = nullptr;
        s.dirty = true;
    } else {
        s.handlers.erase(it);
    }
}

namespace GUI {

void Label(Rect position, std::string_view text, const GUIStyle& style) {
    BeginLabelsFrame();
    GuiState& s = S();
    if (s.count == s.labels.size()) s.labels.emplace_back();
    LabelCommand& l = s.labels[s.count++];
    l.position = position;
    l.text.assign(text.data(), text.size());
    l.style.normal.textColor = style.normal.textColor;
    l.style.normal.background.assign(style.normal.background);
    l.style.alignment = style.alignment;
    l.style.fontSize = style.fontSize;
    l.style.wordWrap = style.wordWrap;
    l.frame = s.labelsFrame;
}

std::span<const LabelCommand> Collect() {
    NoticeEngine();
    GuiState& s = S();
    if (s.collectedFrame == Time::frameCount()) return Labels();
    s.collectedFrame = Time::frameCount();
    BeginLabelsFrame();
    ++s.iterating;
    for (size_t i = 0; i < s.handlers.size(); ++i) {
        IOnGUI* h = s.handlers[i];
        if (!h) continue;
        if (auto* b = dynamic_cast<Behaviour*>(h)) {
            if (!b->awakened() || !b->isActiveAndEnabled() || b->IsDestroyRequested()) continue;
        }
        h->OnGUI();
    }
    if (--s.iterating == 0 && s.dirty) {
        s.handlers.erase(std::remove(s.handlers.begin(), s.handlers.end(), nullptr),
                         s.handlers.end());
        s.dirty = false;
    }
    return Labels();
}

std::span<const LabelCommand> Labels() {
    NoticeEngine();
    GuiState& s = S();
    if (s.labelsFrame != Time::frameCount()) return {};
    return {s.labels.data(), s.count};
}

}  // namespace GUI

}  // namespace eng
