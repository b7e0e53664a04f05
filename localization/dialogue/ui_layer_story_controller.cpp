#include "localization/dialogue/ui_layer_story_controller.h"

#include <utility>

#include "core/scene_extension.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/ui_text_layout.h"

namespace Olvane::DialogueSystem {

namespace {
// Shows every character of a label.
constexpr int kAllCharacters = 99999;
// Timed waits resume in the first frame whose clock has reached the target; waiting a hair
// less than the remaining time keeps a character that is due on an exact frame boundary from
// slipping to the next frame through rounding of the clock.
constexpr double kScheduleSlack = 1e-4;
}  // namespace

void UILayer_StoryController::SetCurPagePlaying(bool playing) {
    dialoguePlaying = playing;
    if (eng::GameObject* tip = arrowTip.get()) tip->SetActive(!playing);
}

void UILayer_StoryController::Init() {
    SingletonMono<UILayer_StoryController>::Init();
    // A layer that starts inactive in its scene wakes up when ShowDialogue shows it: it must
    // not hide itself again then.
    if (!m_Showing) gameObject()->SetActive(false);
}

void UILayer_StoryController::ShowDialogue(DialogueConfigGroup* dialogueConfigGroup,
                                           std::function<void()> preAction,
                                           std::function<void()> post) {
    if (preAction) preAction();
    DialogueConfig* config =
        dialogueConfigGroup ? dialogueConfigGroup->CurDialogueConfig() : nullptr;
    Show(config, dialogueConfigGroup, std::move(post));
}

void UILayer_StoryController::ShowDialogue(DialogueConfig* dialogueConfig,
                                           std::function<void()> post) {
    Show(dialogueConfig, nullptr, std::move(post));
}

void UILayer_StoryController::Show(DialogueConfig* config, eng::Ref<DialogueConfigGroup> owner,
                                   std::function<void()> post) {
    if (!config) {
        if (post) post();
        return;
    }
    postAction = std::move(post);
    m_Showing = true;
    gameObject()->SetActive(true);
    m_Showing = false;
    // A conversation shown while another is open replaces it: its typing stops here.
    StopAllCoroutines();
    _dialogueConfig = config;
    m_Owner = owner;
    m_HasOwner = static_cast<bool>(owner);
    PlayDialogue();
    if (eng::Button* b = _button.get()) {
        eng::Ref<UILayer_StoryController> self(this);
        SceneExtension::AddListener(
            b->onClick,
            [self] {
                if (UILayer_StoryController* s = self.get()) s->OnCloseDialogue();
            },
            true);
    }
}

DialogueConfig* UILayer_StoryController::Current() const {
    if (m_HasOwner && !m_Owner) return nullptr;
    return _dialogueConfig;
}

void UILayer_StoryController::PlayDialogue() {
    DialogueConfig* config = Current();
    if (!config) {
        eng::Debug::LogError("UILayer_StoryController: the conversation's group was released");
        ExitDialogue();
        return;
    }
    const int speakers = static_cast<int>(config->dialogueConfigs.size());
    if (speakers == 0) {
        eng::Debug::LogError("UILayer_StoryController: the conversation has no speakers");
        ExitDialogue();
        return;
    }
    const int turn = config->DialogueCurStep() % speakers;
    PlaySingleText(config->dialogueConfigs[static_cast<size_t>(turn)]);
}

void UILayer_StoryController::PlaySingleText(DiglogueSingleConfig& speaker) {
    ChaProfileConfig* cha = speaker.chaConfig.get();
    if (eng::Image* img = protrait.get()) {
        const std::string icon = cha ? cha->chaIcon : std::string();
        // No portrait: hide the image rather than draw a blank box.
        img->SetEnabled(!icon.empty());
        if (!icon.empty()) {
            img->shape = eng::SpriteShape::Picture;
            img->sprite = icon;
            img->SetNativeSize();
        }
    }
    if (eng::RichText* name = playerName.get())
        name->SetText(cha ? cha->ChaName().value_or(std::string()) : std::string());

    std::optional<std::string> line = speaker.CurText();
    if (!line) {
        eng::Debug::LogError(
            "UILayer_StoryController: a speaker has no line left at its turn (or no language "
            "table is loaded); the conversation is not well formed");
        line = std::string();
    }
    eng::TextInfo layout;
    if (eng::RichText* box = dialogue.get()) layout = box->GetTextInfo(*line);
    curDialoguePageInfo = std::make_unique<DialoguePageInfo>(std::move(*line), layout);
    ShowTextPage();
}

void UILayer_StoryController::ShowTextPage() {
    if (!curDialoguePageInfo) return;
    StartCoroutine(CoShowTextPage(curDialoguePageInfo->CurPageString()));
}

eng::Coroutine UILayer_StoryController::CoShowTextPage(std::string pageStr) {
    SetCurPagePlaying(true);
    curPageStr = pageStr;
    if (eng::RichText* box = dialogue.get()) {
        box->SetText(pageStr);
        box->pageToDisplay = 1;
        box->maxVisibleCharacters = 0;
    }
    const int count = eng::Utf8::Length(pageStr);
    const double start = eng::Time::realtimeSinceStartupAsDouble();
    // A float division, as designers expect: 0 characters a second waits for ever.
    const double step = static_cast<double>(1.0f / static_cast<float>(dialogueSpeed));
    for (int i = 0; i < count; ++i) {
        if (eng::RichText* box = dialogue.get()) box->maxVisibleCharacters = i + 1;
        const double left =
            start + step * (i + 1) - eng::Time::realtimeSinceStartupAsDouble() - kScheduleSlack;
        if (left > 0) co_await eng::WaitForSecondsRealtime{static_cast<float>(left)};
    }
    if (eng::RichText* box = dialogue.get()) box->maxVisibleCharacters = kAllCharacters;
    SetCurPagePlaying(false);
}

void UILayer_StoryController::OnCloseDialogue() {
    if (!gameObject()->activeInHierarchy()) return;
    if (dialoguePlaying) {
        StopAllCoroutines();
        SetCurPagePlaying(false);
        if (eng::RichText* box = dialogue.get()) {
            box->SetText(curPageStr);
            box->pageToDisplay = 1;
            box->maxVisibleCharacters = kAllCharacters;
        }
        return;
    }
    if (curDialoguePageInfo && curDialoguePageInfo->IsNextPageAvailable()) {
        ShowTextPage();
        return;
    }
    DialogueConfig* config = Current();
    if (config && config->IsNextDialogueAvailable()) {
        PlayDialogue();
        return;
    }
    ExitDialogue();
}

void UILayer_StoryController::ExitDialogue() {
    gameObject()->SetActive(false);
    // Handed over and forgotten before it runs: the action may open the next conversation,
    // which stores an action of its own.
    std::function<void()> post = std::exchange(postAction, nullptr);
    if (post) post();
}

}  // namespace Olvane::DialogueSystem
