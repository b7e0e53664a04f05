/*
 * Chains conversations through callbacks: `PlayNext` opens one on the dialogue layer, and its
 * closing callback leads to `AfterConversation`, which schedules `PlayNext` again. Callbacks hold
 * a weak handle to the director, so they do nothing once it is gone.
 */
#include "localization/dialogue/story_showcase.h"

#include "core/timer_manager.h"
#include "engine/core/game_object.h"
#include "localization/dialogue/ui_layer_story_controller.h"

namespace Olvane::DialogueSystem {

void StoryShowcaseDirector::Start() {
    if (playOnStart) PlayNext();
}

void StoryShowcaseDirector::OnStoryButtonClick() {
    UILayer_StoryController* layer = UILayer_StoryController::Instance();
    if (!layer || layer->gameObject()->activeSelf()) return;
    StopAllCoroutines();  // a pending chained conversation would open over this one
    PlayNext();
}

void StoryShowcaseDirector::PlayNext() {
    UILayer_StoryController* layer = UILayer_StoryController::Instance();
    DialogueConfigGroup* g = group.get();
    if (!layer || !g) return;
    // This only looks at the group's index and doesn't advance it.
    const bool fresh = g->dialogueIndex < static_cast<int>(g->dialogueConfigs.size());
    if (!fresh && !g->keepLastOne) return;
    eng::Ref<StoryShowcaseDirector> self(this);
    layer->ShowDialogue(
        g,
        [self] {
            if (StoryShowcaseDirector* d = self.get()) ++d->shown_;
        },
        [self] {
            if (StoryShowcaseDirector* d = self.get()) d->AfterConversation();
        });
}

void StoryShowcaseDirector::AfterConversation() {
    DialogueConfigGroup* g = group.get();
    // An exhausted group stops the chain here even with `keepLastOne`; otherwise the last
    // conversation would reopen by itself endlessly. Repeats come only from the button.
    if (!g || g->dialogueIndex >= static_cast<int>(g->dialogueConfigs.size())) return;
    if (!isActiveAndEnabled()) return;
    eng::Ref<StoryShowcaseDirector> self(this);
    StartCoroutine(TimerManager::CoDelayAction(
        [self] {
            if (StoryShowcaseDirector* d = self.get()) d->PlayNext();
        },
        delayBetween));
}

}  // namespace Olvane::DialogueSystem
