// Plays a dialogue group in the toolkit's showcase scene: the group's first conversation when
// the scene starts, each next one `delayBetween` seconds of real time after the previous one
// closed, and, from a button, the next one again (with the group's `keepLastOne`, the last one
// repeats once the chain is through).
//
// The chain ends when the group has handed out every conversation; it never resets the group's
// progress. Without a dialogue layer in the scene nothing is shown.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "localization/dialogue/dialogue_config.h"

namespace Olvane::DialogueSystem {

class StoryShowcaseDirector : public eng::Behaviour {
  public:
    eng::Ref<DialogueConfigGroup> group;
    /// Seconds of real time between a conversation closing and the next one opening.
    float delayBetween = 0.8f;
    bool playOnStart = true;

    void Start() override;
    /// Shows the group's next conversation unless one is open.
    void OnStoryButtonClick();
    /// Conversations shown so far.
    int shownCount() const { return shown_; }

  private:
    void PlayNext();
    void AfterConversation();
    int shown_ = 0;
};

}  // namespace Olvane::DialogueSystem
