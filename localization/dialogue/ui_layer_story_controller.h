// The story dialogue box: the speaker's portrait and name, a text box that types each page of
// the line in on real time, a continue indicator and one click area.
//
// A component singleton on the dialogue layer's object. It hides its object when it is created;
// `ShowDialogue` shows it for one conversation and, when the player has clicked through the last
// page of the last line, hides it again and runs the action given with it (exactly once).
//
// Typing runs on real time, `dialogueSpeed` characters a second, so a game paused by a time
// scale of 0 still types. Character i of a page (0-based) appears i / dialogueSpeed seconds after
// the page starts and the indicator after (page length) / dialogueSpeed seconds; the schedule
// is kept from the page's start, so frame rounding never slows typing down, and a slow frame
// shows every character that is due. A speed of 0 types the first character and waits for a
// click; a negative speed shows the page at once. The page text is written into the `dialogue`
// label whole and revealed through its visible-character limit, so a word that is being typed
// never jumps to the next line when it reaches the box's edge.
//
// The action runs once per conversation: closing hands it over and forgets it, so a click area
// placed outside the layer cannot run it twice.
//
// Each click on `_button` (bound by code with `SceneExtension::AddListener`, replacing earlier
// code listeners; data-bound listeners stay): while a page is typing, it completes the page;
// otherwise it shows the line's next page, else the conversation's next line, else it closes.
//
// The conversation is not owned: a conversation handed in directly must stay alive while it is
// shown; one given out by a group is dropped (the box closes) if the group asset goes away.
// A conversation without speakers, or one whose turn reaches a speaker with no lines left, is
// reported in the log; the first closes the box at once, the second shows an empty page.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/singleton.h"
#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "localization/dialogue/dialogue_config.h"

namespace Olvane::DialogueSystem {

class UILayer_StoryController : public SingletonMono<UILayer_StoryController> {
  public:
    // UI组件
    eng::Ref<eng::Image> protrait;
    eng::Ref<eng::RichText> playerName;
    /// The text box; its overflow mode must be Page.
    eng::Ref<eng::RichText> dialogue;
    /// Shown while no page is being typed.
    eng::Ref<eng::GameObject> arrowTip;
    /// The click area. Its data key is "button": keys starting with "_" are data comments.
    eng::Ref<eng::Button> _button;
    // 属性
    /// 每秒显示字符数: characters typed per second of real time.
    int dialogueSpeed = 30;

    /// True while a page is being typed.
    bool CurPagePlaying() const { return dialoguePlaying; }
    /// Stores the state; shows `arrowTip` when false, hides it when true.
    void SetCurPagePlaying(bool playing);

    /// Runs the base set-up, then hides this object: the layer starts hidden.
    void Init() override;

    /// Runs `preAction` when given, then shows the group's next conversation (advancing the
    /// group). A missing group, or one with nothing to give, runs `postAction` at once and
    /// leaves the layer as it is.
    void ShowDialogue(DialogueConfigGroup* dialogueConfigGroup, std::function<void()> preAction,
                      std::function<void()> postAction);
    /// Shows `dialogueConfig` from its current cursors (a group hands it out reset) and runs
    /// `postAction` when it closes. A null conversation runs `postAction` at once and changes
    /// nothing.
    void ShowDialogue(DialogueConfig* dialogueConfig, std::function<void()> postAction);
    /// The click: completes the typing page, or moves on (next page, next line, close).
    /// Nothing while the layer is hidden.
    void OnCloseDialogue();

    // Run-time state (read by tools and tests).
    DialogueConfig* _dialogueConfig = nullptr;
    std::unique_ptr<DialoguePageInfo> curDialoguePageInfo;
    std::function<void()> postAction;
    std::string curPageStr;
    bool dialoguePlaying = false;

  private:
    void Show(DialogueConfig* config, eng::Ref<DialogueConfigGroup> owner,
              std::function<void()> post);
    /// The conversation, or nullptr when its group was released meanwhile.
    DialogueConfig* Current() const;
    void PlayDialogue();
    void PlaySingleText(DiglogueSingleConfig& speaker);
    void ShowTextPage();
    eng::Coroutine CoShowTextPage(std::string pageStr);
    void ExitDialogue();

    eng::Ref<DialogueConfigGroup> m_Owner;
    bool m_HasOwner = false;
    bool m_Showing = false;  // ShowDialogue is activating the object
};

}  // namespace Olvane::DialogueSystem
