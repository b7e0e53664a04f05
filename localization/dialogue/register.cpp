// Registers the dialogue data assets and the dialogue layer for the data loader.
#include "engine/assets/data.h"
#include "localization/dialogue/dialogue_config.h"
#include "localization/dialogue/story_showcase.h"
#include "localization/dialogue/ui_layer_story_controller.h"

BB_REGISTER_TYPES(RegisterDialogueTypes) {
    using namespace Olvane::DialogueSystem;
    eng::Registry::Asset<ChaProfileConfig>("ChaProfileConfig")
        .Field("names", &ChaProfileConfig::names)
        .Field("chaIcon", &ChaProfileConfig::chaIcon);
    eng::Registry::Asset<DialogueConfigGroup>("DialogueConfigGroup")
        .Field("dialogueConfigs", &DialogueConfigGroup::dialogueConfigs)
        .Field("dialogueIndex", &DialogueConfigGroup::dialogueIndex, eng::NonNegative())
        .Field("keepLastOne", &DialogueConfigGroup::keepLastOne);
    // The dialogue graph of the node editor (the global `DialogueConfig`).
    eng::Registry::Asset<::DialogueConfig>("DialogueConfig")
        .Field("Nodes", &::DialogueConfig::Nodes)
        .Field("NodeLinks", &::DialogueConfig::NodeLinks);
    eng::Registry::Component<UILayer_StoryController>("UILayer_StoryController")
        .Field("protrait", &UILayer_StoryController::protrait)
        .Field("playerName", &UILayer_StoryController::playerName)
        .Field("dialogue", &UILayer_StoryController::dialogue)
        .Field("arrowTip", &UILayer_StoryController::arrowTip)
        // Data keys that start with "_" are comments, so the click area's key is "button".
        .Field("button", &UILayer_StoryController::_button)
        .Field("dialogueSpeed", &UILayer_StoryController::dialogueSpeed, eng::Positive())
        .Method("OnCloseDialogue", &UILayer_StoryController::OnCloseDialogue);
    eng::Registry::Component<StoryShowcaseDirector>("StoryShowcaseDirector")
        .Field("group", &StoryShowcaseDirector::group)
        .Field("delayBetween", &StoryShowcaseDirector::delayBetween, eng::NonNegative())
        .Field("playOnStart", &StoryShowcaseDirector::playOnStart)
        .Method("OnStoryButtonClick", &StoryShowcaseDirector::OnStoryButtonClick);
}
