/*
 * Keeps labels and images in step with the current language. Enabling a component subscribes it
 * and refreshes it at once; later language events reach the same refresh through the virtual
 * `Refresh`, and disabling ends the subscription. Text goes from the manager's table through the
 * fallback check into the label, while pictures are picked from the component's own list.
 */
#include "localization/localized_components.h"

#include <optional>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/render.h"
#include "localization/multi_language_manager.h"

namespace {

// An empty entry counts as missing: "" with the fallback "default text" gives "default text". The
// presence test comes first because an empty optional must not be dereferenced.
std::string OrFallback(const std::optional<std::string>& s, const std::string& fallback) {
    return s && !s->empty() ? *s : fallback;
}

}  // namespace

// ---- LocalizedElement ---------------------------------------------------------------------

LocalizedElement::~LocalizedElement() {
    // Normally OnDisable has unsubscribed already; this covers objects torn down without it.
    Unsubscribe();
}

void LocalizedElement::Subscribe() {
    // Token 0 means not subscribed. A second subscription would overwrite the first token, leaving
    // that handler impossible to remove.
    if (m_Token != 0) return;
    eng::Ref<LocalizedElement> self(this);
    m_Token = MultiLanguageManager::LocalizationUpdate.Subscribe([self] {
        if (LocalizedElement* e = self.get()) e->Refresh();
    });
}

void LocalizedElement::Unsubscribe() {
    if (m_Token == 0) return;
    MultiLanguageManager::LocalizationUpdate.Unsubscribe(m_Token);
    // Clearing the token turns a repeated call, such as the destructor's after `OnDisable`, into a
    // no-op and lets the next `OnEnable` subscribe again.
    m_Token = 0;
}

// ---- LocalizationText ---------------------------------------------------------------------

void LocalizationText::OnEnable() {
    eng::Debug::Log("LocalizationText OnEnable()");
    Subscribe();
    UpdateTranslation();
}

void LocalizationText::OnDisable() {
    Unsubscribe();
}

void LocalizationText::OnValidate() {
    eng::Debug::Log("LocalizationText OnValidate()");
    UpdateTranslation();
}

// Finds its label on each call, so `OnValidate` can refresh without a handle prepared in `Awake`.
void LocalizationText::UpdateTranslation() {
    std::optional<std::string> str = MultiLanguageManager::GetText(textId);
    eng::Debug::Log("UpdateTranslation() str: " + str.value_or(""));
    const std::string shown = OrFallback(str, fallbackText);
    if (eng::Text* label = GetComponent<eng::Text>()) {
        label->text = shown;
    } else if (eng::TextMesh* mesh = GetComponent<eng::TextMesh>()) {
        mesh->text = shown;
    }
}

// ---- LocalizationRichText -----------------------------------------------------------------

void LocalizationRichText::Awake() {
    m_Label = GetComponent<LocalizedRichLabel>();
}

void LocalizationRichText::OnEnable() {
    Subscribe();
    UpdateTranslation();
}

void LocalizationRichText::OnDisable() {
    Unsubscribe();
}

void LocalizationRichText::UpdateTranslation() {
    const std::string shown = OrFallback(MultiLanguageManager::GetText(textId), fallbackText);
    // The handle is empty until `Awake` has found a label; the refresh then writes nothing.
    if (LocalizedRichLabel* label = m_Label.get()) label->SetText(shown);
}

// ---- LocalizationStoryRichText ------------------------------------------------------------

void LocalizationStoryRichText::Awake() {
    m_Label = GetComponent<LocalizedRichLabel>();
}

void LocalizationStoryRichText::OnEnable() {
    Subscribe();
    UpdateTranslation();
}

void LocalizationStoryRichText::OnDisable() {
    Unsubscribe();
}

void LocalizationStoryRichText::UpdateTranslation() {
    // Story ids index their own list: id 25 reads from `storyStrings`, not `texts`.
    const std::string shown = OrFallback(MultiLanguageManager::GetStoryText(textId), fallbackText);
    if (LocalizedRichLabel* label = m_Label.get()) label->SetText(shown);
}

// ---- LocalizationUiSprite -----------------------------------------------------------------

void LocalizationUiSprite::OnEnable() {
    Subscribe();
    UpdateLocalizationSprite();
}

void LocalizationUiSprite::OnDisable() {
    Unsubscribe();
}

void LocalizationUiSprite::UpdateLocalizationSprite() {
    eng::Image* image = GetComponent<eng::Image>();
    if (!image) return;
    const size_t lang = static_cast<size_t>(MultiLanguageManager::CurLang());
    // Pictures do not wrap as texts do: with one picture, SC (1) fails 1 < 1 and the image stays
    // unchanged. The unsigned cast makes a negative value too large to pass.
    if (lang < localizationSprites.size()) image->sprite = localizationSprites[lang];
}
