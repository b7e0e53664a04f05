/*
 * Walks story conversations by cursor and reads their records from JSON. A group hands out a
 * conversation with its speakers' cursors at zero, each speaker then turns its next line id into
 * text, and a line that has been laid out is cut into pages. The cursors sit in the shared objects
 * themselves, so reading a line or page changes what the next caller gets. The codecs in the
 * second half build on one strict record reader that rejects unknown keys.
 */
#include "localization/dialogue/dialogue_config.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "engine/core/log.h"
#include "localization/multi_language_manager.h"

namespace Olvane::DialogueSystem {

std::optional<std::string> ChaProfileConfig::ChaName() const {
    if (!MultiLanguageManager::Instance() || names.empty()) return std::nullopt;
    const int lang = static_cast<int>(MultiLanguageManager::CurLang());
    // The language value is used directly as an index, so `names` must follow the enum's order:
    // with two names, values 0 and 1 work and 2 is logged and gives none.
    if (lang < 0 || lang >= static_cast<int>(names.size())) {
        eng::Debug::LogError("ChaProfileConfig " + name() + ": no name for language " +
                             std::to_string(lang) + " (names holds " +
                             std::to_string(names.size()) + ")");
        return std::nullopt;
    }
    return names[static_cast<size_t>(lang)];
}

std::optional<std::string> DiglogueSingleConfig::CurText() {
    if (curIndex < 0 || curIndex >= static_cast<int>(textArrays.size())) return std::nullopt;
    const Enum_Story id = textArrays[static_cast<size_t>(curIndex)];
    // Advancing before the lookup means a line without text still counts in `DialogueCurStep`, so
    // the turn order moves on.
    ++curIndex;
    return MultiLanguageManager::GetStoryText(id);
}

// Returning `this` lets `CurDialogueConfig` reset and hand out a conversation in one expression.
DialogueConfig* DialogueConfig::Init() {
    for (DiglogueSingleConfig& s : dialogueConfigs) s.curIndex = 0;
    return this;
}

int DialogueConfig::DialoguePages() const {
    int n = 0;
    for (const DiglogueSingleConfig& s : dialogueConfigs)
        n += static_cast<int>(s.textArrays.size());
    return n;
}

int DialogueConfig::DialogueCurStep() const {
    int n = 0;
    for (const DiglogueSingleConfig& s : dialogueConfigs) n += s.curIndex;
    return n;
}

bool DialogueConfig::IsWellFormed() const {
    const int n = static_cast<int>(dialogueConfigs.size());
    const int lines = DialoguePages();
    if (n == 0) return lines == 0;
    for (int i = 0; i < n; ++i) {
        // Rounds (lines - i) / n up, the number of turns that fall to speaker i. With 2 speakers
        // and 5 lines, speaker 0 needs (5 + 1) / 2 = 3 and speaker 1 needs (4 + 1) / 2 = 2; a
        // speaker whose turn never comes needs 0.
        const int expected = lines > i ? (lines - i + n - 1) / n : 0;
        if (static_cast<int>(dialogueConfigs[static_cast<size_t>(i)].textArrays.size()) != expected)
            return false;
    }
    return true;
}

DialogueConfig* DialogueConfigGroup::CurDialogueConfig() {
    const int count = static_cast<int>(dialogueConfigs.size());
    // With three conversations, index 2 gives out the last one and leaves the index at 3, so later
    // calls fall through to the `keepLastOne` branch.
    if (dialogueIndex >= 0 && dialogueIndex < count) {
        DialogueConfig& c = dialogueConfigs[static_cast<size_t>(dialogueIndex)];
        ++dialogueIndex;
        return c.Init();
    }
    if (!keepLastOne) return nullptr;
    // `back()` on an empty list is undefined, so this test must come before it.
    if (count == 0) {
        eng::Debug::LogError("DialogueConfigGroup " + name() +
                             ": keepLastOne is set but the group has no conversations");
        return nullptr;
    }
    return dialogueConfigs.back().Init();
}

DialoguePageInfo::DialoguePageInfo(std::string wholeStr, const eng::TextInfo& textInfo)
    : wholeString(std::move(wholeStr)) {
    // Takes the smaller of the reported count and the records present, with a negative count read
    // as 0, so the copy never runs past the end of the layout's list.
    const size_t pages =
        std::min(static_cast<size_t>(std::max(textInfo.pageCount, 0)), textInfo.pageInfo.size());
    pageInfo.assign(textInfo.pageInfo.begin(),
                    textInfo.pageInfo.begin() + static_cast<std::ptrdiff_t>(pages));
    eng::Debug::Log("!!!!DialoguePageInfo -- textInfo.characterCount: " +
                    std::to_string(textInfo.characterCount));
    eng::Debug::Log("textInfo.lineCount: " + std::to_string(textInfo.lineCount) +
                    " textInfo.pageCount: " + std::to_string(textInfo.pageCount));
}

std::string DialoguePageInfo::CurPageString() {
    const int pages = static_cast<int>(pageInfo.size());
    if (pages < 2) {
        // The cursor moves here too, so that `IsNextPageAvailable` turns false after a one-page
        // line is read.
        ++curIndex;
        return wholeString;
    }
    // With three pages, calls give pages 0, 1 and 2; after that the cursor stays at 3 and page 2
    // repeats.
    int k = curIndex;
    if (k < pages)
        ++curIndex;
    else
        k = pages - 1;
    const eng::PageInfo& p = pageInfo[static_cast<size_t>(k)];
    // Both indices are inclusive: the page's last character belongs to it.
    const int first = std::max(p.firstCharacterIndex, 0);
    // Characters 10 to 24 make 15; a last index before the first gives 0 and so an empty page.
    const int count = std::max(p.lastCharacterIndex - first + 1, 0);
    return eng::Utf8::Substring(wholeString, first, count);
}

}  // namespace Olvane::DialogueSystem

// ---- data codecs ------------------------------------------------------------------------------

namespace {

using Olvane::DialogueSystem::ChaProfileConfig;
using StoryDialogueConfig = Olvane::DialogueSystem::DialogueConfig;
using Olvane::DialogueSystem::DiglogueSingleConfig;

// Pairs a JSON key with the function that stores its value.
struct RecordField {
    const char* name;
    std::function<void(const eng::Json&, eng::LoadContext&)> read;
};

// Reads a record written as a JSON object; keys starting with "_" are comments, any other
// unknown key is an error naming it.
void ReadRecord(const eng::Json& j, eng::LoadContext& c, const char* what,
                std::initializer_list<RecordField> fields) {
    if (!j.is_object()) c.Fail(std::string("expected an object (") + what + ")");
    // Only keys present in the JSON are visited, so a field left out keeps the value it already
    // had.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (!key.empty() && key[0] == '_') continue;
        // The scope brings the key into the error, whose own text names just the record type.
        eng::LoadContext::Scope s(c, key);
        const RecordField* f = nullptr;
        for (const RecordField& r : fields)
            if (key == r.name) f = &r;
        // The call below needs a match, so it relies on `Fail` not returning.
        if (!f) c.Fail(std::string("unknown field of ") + what);
        f->read(it.value(), c);
    }
}

// The reader holds a reference to `target`, so it must be used while the record is alive, as it is
// within a single `ReadRecord` call.
template <class T>
std::function<void(const eng::Json&, eng::LoadContext&)> Into(T& target) {
    return [&target](const eng::Json& j, eng::LoadContext& c) {
        eng::FieldCodec<T>::Read(j, target, c);
    };
}

}  // namespace

namespace eng {

// JSON null clears the handle. The cast relies on `ReadAsset` being asked for this same type.
void FieldCodec<Ref<ChaProfileConfig>, void>::Read(const Json& j, Ref<ChaProfileConfig>& v,
                                                   LoadContext& c) {
    v = detail::IsNull(j)
            ? nullptr
            : static_cast<ChaProfileConfig*>(detail::ReadAsset(j, typeid(ChaProfileConfig), c));
}

void FieldCodec<Ref<Olvane::DialogueSystem::DialogueConfigGroup>, void>::Read(
    const Json& j, Ref<Olvane::DialogueSystem::DialogueConfigGroup>& v, LoadContext& c) {
    using Olvane::DialogueSystem::DialogueConfigGroup;
    v = detail::IsNull(j) ? nullptr
                          : static_cast<DialogueConfigGroup*>(
                                detail::ReadAsset(j, typeid(DialogueConfigGroup), c));
}

// A `curIndex` set in data lasts only until the group gives out the conversation, when `Init`
// zeroes it.
void FieldCodec<DiglogueSingleConfig, void>::Read(const Json& j, DiglogueSingleConfig& v,
                                                  LoadContext& c) {
    ReadRecord(j, c, "DiglogueSingleConfig",
               {{"chaConfig", Into(v.chaConfig)},
                {"textArrays",
                 [&v](const Json& a, LoadContext& cc) {
                     FieldCodec<std::vector<Enum_Story>>::Read(a, v.textArrays, cc);
                     // Ids are checked after the whole list is read, with the element's index in
                     // scope so that the error points at the bad line.
                     for (size_t i = 0; i < v.textArrays.size(); ++i) {
                         const int id = static_cast<int>(v.textArrays[i]);
                         if (id < 0 || id >= kStoryCount) {
                             LoadContext::Scope s(cc, i);
                             cc.Fail("story line " + std::to_string(id) + " is outside 0.." +
                                     std::to_string(kStoryCount - 1));
                         }
                     }
                 }},
                {"curIndex", Into(v.curIndex)}});
}

// The alias keeps this story record apart from the global graph asset that is also called
// `DialogueConfig`.
void FieldCodec<StoryDialogueConfig, void>::Read(const Json& j, StoryDialogueConfig& v,
                                                 LoadContext& c) {
    ReadRecord(j, c, "DialogueConfig", {{"dialogueConfigs", Into(v.dialogueConfigs)}});
}

void FieldCodec<NodeData, void>::Read(const Json& j, NodeData& v, LoadContext& c) {
    ReadRecord(j, c, "NodeData",
               {{"Guid", Into(v.Guid)},
                {"DialogueText", Into(v.DialogueText)},
                {"sprite", Into(v.sprite)},
                {"position", Into(v.position)}});
}

// The Guids are stored as read; whether they match a node is not checked here.
void FieldCodec<NodeLinkData, void>::Read(const Json& j, NodeLinkData& v, LoadContext& c) {
    ReadRecord(j, c, "NodeLinkData",
               {{"BaseNodeGuid", Into(v.BaseNodeGuid)},
                {"PortName", Into(v.PortName)},
                {"NextNodeGuid", Into(v.NextNodeGuid)}});
}

}  // namespace eng
