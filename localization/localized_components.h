// Localized labels and pictures: small components placed next to a label or an image, which
// write the text (or picture) of the current language into it.
//
// Each one, when enabled, subscribes its refresh to `MultiLanguageManager::LocalizationUpdate`
// and refreshes at once; when disabled it unsubscribes, so a disabled element is not touched by
// a language change and catches up when it is enabled again. A text whose entry is missing or
// empty (no table loaded yet, an empty table, an empty string) shows the component's
// `fallbackText`. A component whose object lacks its label or image has no effect.
//
// The subscribed handler holds a weak handle to its component, so an event raised after the
// component is gone (the event is static and outlives scenes) skips it.
//
// Targets:
//   LocalizationText          the plain interface label (`eng::Text`) of its object, looked up
//                             on every refresh; on an object with no interface label, its world
//                             label (`eng::TextMesh`).
//   LocalizationRichText      the rich interface label (`eng::RichText`) of its object, found
//                             once at creation.
//   LocalizationStoryRichText the same, with a story line instead of an interface label.
//   LocalizationUiSprite      the interface image (`eng::Image`) of its object, looked up on
//                             every refresh.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "localization/localization_ids.h"

/// The rich interface label that the rich localized components drive.
using LocalizedRichLabel = eng::RichText;

/// Shared subscription bookkeeping of the localized components.
class LocalizedElement : public eng::Behaviour {
  public:
    ~LocalizedElement() override;

  protected:
    /// Subscribes `Refresh` (once) to the language manager's refresh event.
    void Subscribe();
    void Unsubscribe();
    /// Writes the current language's text or picture.
    virtual void Refresh() = 0;

  private:
    int m_Token = 0;
};

class LocalizationText : public LocalizedElement {
  public:
    Enum_Localization textId = Enum_Localization::quit_0;
    std::string fallbackText = "default text";

    /// Looks the label up, logs "UpdateTranslation() str: <text>", and writes it (or the
    /// fallback when it is missing or empty) into the label.
    void UpdateTranslation();
    /// For editing tools: a designer value was changed. Logs and refreshes.
    void OnValidate();

    void OnEnable() override;
    void OnDisable() override;

  protected:
    void Refresh() override { UpdateTranslation(); }
};

class LocalizationRichText : public LocalizedElement {
  public:
    Enum_Localization textId = Enum_Localization::quit_0;
    std::string fallbackText = "default text";

    /// Writes the label's text of the current language (or the fallback) into the rich label.
    void UpdateTranslation();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  protected:
    void Refresh() override { UpdateTranslation(); }

  private:
    eng::Ref<LocalizedRichLabel> m_Label;
};

class LocalizationStoryRichText : public LocalizedElement {
  public:
    Enum_Story textId = Enum_Story::Mira_monologue_s3_06_25;
    std::string fallbackText = "default text";

    /// Writes the story line of the current language (or the fallback) into the rich label.
    void UpdateTranslation();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  protected:
    void Refresh() override { UpdateTranslation(); }

  private:
    eng::Ref<LocalizedRichLabel> m_Label;
};

class LocalizationUiSprite : public LocalizedElement {
  public:
    /// Picture names, indexed by `LanguageType` value.
    std::vector<std::string> localizationSprites;

    /// Sets the image's picture to the entry of the current language. No image on the object:
    /// nothing; no entry for the language: the picture is left as it is.
    void UpdateLocalizationSprite();
    /// For editing tools: a designer value was changed. Refreshes.
    void OnValidate() { UpdateLocalizationSprite(); }

    void OnEnable() override;
    void OnDisable() override;

  protected:
    void Refresh() override { UpdateLocalizationSprite(); }
};
