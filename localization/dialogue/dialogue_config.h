// The story dialogue data: characters, chains of conversations, the cursors that walk them, and
// the pages of one line; plus the persisted records of a node-graph dialogue editor.
//
// Ownership. `ChaProfileConfig` and `DialogueConfigGroup` are data assets (data/assets/<name>.json,
// types "ChaProfileConfig" and "DialogueConfigGroup"), loaded once and shared by everybody who
// names them. A group holds its conversations (story `DialogueConfig`) by value, and each
// conversation its speakers (`DiglogueSingleConfig`) by value; a speaker refers to a shared
// character by a weak handle, which reads as absent once the data library has released it.
//
// Cursors. `dialogueIndex` (which conversation a group gives out next) and every speaker's
// `curIndex` (how many of its lines were given out) live inside the shared group, so progress is
// shared by every user of the group and lasts while the asset stays loaded; nothing here writes
// it to storage. `DialogueConfigGroup::CurDialogueConfig` advances the group and resets the
// cursors of the conversation it gives out; `DiglogueSingleConfig::CurText` advances a speaker.
//
// Turn order. Line s of a conversation (s = `DialogueCurStep()` before the line is taken) is
// spoken by speaker s modulo the number of speakers, whatever the speakers' own line counts.
// A conversation is well formed when every speaker still has a line whenever its turn comes:
// with n speakers and P lines, speaker i has ceil((P - i) / n) lines. `IsWellFormed` checks it.
//
// Pointer stability: a `DialogueConfig*` from a group points into the group's list; it stays
// valid while the group asset is loaded and its list is not resized.
//
// Bad data never crashes: a missing name for the current language, or a group with nothing to
// repeat, is logged as an error and reads as none.
//
// The dialogue-graph records (`::DialogueConfig` with `NodeData` and `NodeLinkData`, outside the
// namespace) are what a node-graph dialogue editor saves: nodes with their text, picture and
// canvas place, and the links between the nodes' choice ports. Nothing reads them at run time;
// they load as the data asset type "DialogueConfig" so that such files can be shipped and
// checked with the rest of the data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/ui_text_layout.h"
#include "localization/localization_ids.h"

namespace Olvane::DialogueSystem {

/// One character of the story: a name per language and a portrait.
class ChaProfileConfig : public eng::DataAsset {
  public:
    /// The character's name, indexed by `LanguageType` value.
    std::vector<std::string> names;
    /// Portrait: a picture name under data/pictures (empty: none).
    std::string chaIcon;

    /// The name in the current language: none when there is no language manager or `names` is
    /// empty; none (and an error in the log) when `names` has no entry for the language.
    std::optional<std::string> ChaName() const;
};

/// One speaker's share of a conversation.
struct DiglogueSingleConfig {
    eng::Ref<ChaProfileConfig> chaConfig;
    /// This speaker's lines, in order.
    std::vector<Enum_Story> textArrays;
    /// How many of this speaker's lines were already given out.
    int curIndex = 0;

    /// The next line's text in the current language (`GetStoryText`), advancing the cursor;
    /// none, with the cursor unchanged, once every line was given out. While no language table
    /// is loaded the line reads as none too, but the cursor advances.
    std::optional<std::string> CurText();
};

/// One conversation: its speakers in turn order.
struct DialogueConfig {
    std::vector<DiglogueSingleConfig> dialogueConfigs;

    /// Sets every speaker's cursor to 0; returns this conversation.
    DialogueConfig* Init();
    /// Number of lines: the sum of the speakers' line counts.
    int DialoguePages() const;
    /// Lines already given out: the sum of the speakers' cursors.
    int DialogueCurStep() const;
    bool IsNextDialogueAvailable() const { return DialogueCurStep() < DialoguePages(); }
    /// True when the turn order never reaches a speaker without lines left (see the header).
    bool IsWellFormed() const;
};

/// A chain of conversations given out one after another.
class DialogueConfigGroup : public eng::DataAsset {
  public:
    std::vector<DialogueConfig> dialogueConfigs;
    /// Index of the conversation to give out next. Only grows.
    int dialogueIndex = 0;
    /// Once every conversation was given out, give the last one out again each time.
    bool keepLastOne = false;

    /// The next conversation after `Init`, advancing `dialogueIndex`; once all were given out,
    /// the last one again (after `Init`, index unchanged) when `keepLastOne`, otherwise none.
    /// A group with no conversations gives none (an error in the log when `keepLastOne`).
    DialogueConfig* CurDialogueConfig();
};

/// The pages of one line as the dialogue box's text renderer laid them out.
class DialoguePageInfo {
  public:
    /// Keeps `wholeStr` and copies the layout's first `pageCount` page records; logs the
    /// layout's character, line and page counts.
    DialoguePageInfo(std::string wholeStr, const eng::TextInfo& textInfo);

    std::string wholeString;
    std::vector<eng::PageInfo> pageInfo;
    /// Index of the next page to give out.
    int curIndex = 0;

    /// The next page's text, advancing the cursor: the whole text for a line of fewer than two
    /// pages; otherwise page `curIndex`, or the last page again once all were given out. A page
    /// is cut from the whole text by its first and last character index (both included),
    /// counted in characters (code points); the cut is clamped to the text.
    std::string CurPageString();
    bool IsNextPageAvailable() const { return curIndex < static_cast<int>(pageInfo.size()); }
};

}  // namespace Olvane::DialogueSystem

// ---- dialogue-graph records (node-graph editor output; no reader at run time) --------------

/// One node of a dialogue graph.
struct NodeData {
    /// The node's unique identifier.
    std::string Guid;
    std::string DialogueText;
    /// Picture name under data/pictures (empty: none).
    std::string sprite;
    /// The node's place on the editor's canvas.
    eng::Vector2 position{};
};

/// A link from one node's output port (one per choice) to another node.
struct NodeLinkData {
    std::string BaseNodeGuid;
    std::string PortName;
    std::string NextNodeGuid;
};

/// A whole dialogue graph as the editor saves it.
class DialogueConfig : public eng::DataAsset {
  public:
    std::vector<NodeData> Nodes;
    std::vector<NodeLinkData> NodeLinks;
};

// ---- data codecs of the records -------------------------------------------------------------

namespace eng {
/// A speaker's character names the asset ("Cha_Mira"); the field keeps a weak handle, so a
/// character released by the data library reads as absent instead of dangling.
template <>
struct FieldCodec<Ref<Olvane::DialogueSystem::ChaProfileConfig>, void> {
    static void Read(const Json& j, Ref<Olvane::DialogueSystem::ChaProfileConfig>& v,
                     LoadContext& c);
};
/// A group field names the asset; the field keeps a weak handle.
template <>
struct FieldCodec<Ref<Olvane::DialogueSystem::DialogueConfigGroup>, void> {
    static void Read(const Json& j, Ref<Olvane::DialogueSystem::DialogueConfigGroup>& v,
                     LoadContext& c);
};
template <>
struct FieldCodec<Olvane::DialogueSystem::DiglogueSingleConfig, void> {
    static void Read(const Json& j, Olvane::DialogueSystem::DiglogueSingleConfig& v,
                     LoadContext& c);
};
template <>
struct FieldCodec<Olvane::DialogueSystem::DialogueConfig, void> {
    static void Read(const Json& j, Olvane::DialogueSystem::DialogueConfig& v, LoadContext& c);
};
template <>
struct FieldCodec<NodeData, void> {
    static void Read(const Json& j, NodeData& v, LoadContext& c);
};
template <>
struct FieldCodec<NodeLinkData, void> {
    static void Read(const Json& j, NodeLinkData& v, LoadContext& c);
};
}  // namespace eng
