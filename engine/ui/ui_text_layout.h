// Text measurement, line breaking and paging for interface labels.
//
// Layout is pure computation: it needs no window and no font file, so headless runs, tests and
// the SDL backend lay text out identically. Glyph advances come from a font metric model; the
// default model is deterministic (Latin ~0.55 em, space 0.3 em, CJK and full-width forms 1.0 em;
// ascender 0.8 em, descender -0.2 em, line height 1.2 em). A backend with real fonts installs
// its own advances with `TextMetrics::SetFontMetrics`; every cached layout is refreshed then.
//
// Characters are Unicode code points decoded from UTF-8 (an invalid byte counts as one U+FFFD
// character). Character indices in the results count the characters that are laid out: with
// rich text on, markup tags are not characters. Every laid-out character, line breaks and
// spaces included, belongs to exactly one line, and every line to exactly one page, so the
// pages of a text are contiguous and cover it from the first character to the last.
//
// Line breaking: "\n" always breaks (and ends the line it is on); with word wrapping, a line
// breaks after a space or tab, and between two characters when either is CJK (Chinese text has
// no spaces), except before closing punctuation such as "，。！？" and after opening
// punctuation such as "（《“". A word longer than the box breaks between characters. Spaces at a
// line's end hang past the box and do not count towards its width.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace eng {

/// Alignment of text inside its box (the nine anchor points).
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

/// What happens to lines that do not fit the box's height.
enum class TextOverflowModes {
    /// Every line is laid out; text may run past the box. One page.
    Overflow = 0,
    /// Lines that do not fit are laid out but not visible. One page.
    Truncate = 1,
    /// Lines are split into pages that each fit the box (a line taller than the box gets a page
    /// of its own). `pageToDisplay` picks the page shown.
    Page = 2,
};

/// The font metric model: vertical metrics in em and a glyph advance function.
struct FontMetrics {
    float ascender = 0.8f;
    float descender = -0.2f;
    float lineHeight = 1.2f;
    /// Advance of `cp` at `fontSize`, in the units of `fontSize`; empty: the default model.
    std::function<float(char32_t cp, float fontSize, bool bold)> advance;
};

namespace TextMetrics {
/// Installs a metric model (the SDL backend's real fonts); bumps `version()`.
void SetFontMetrics(FontMetrics metrics);
/// Back to the deterministic default model.
void ResetFontMetrics();
const FontMetrics& Current();
/// Increases whenever the model changes, so cached layouts know to refresh.
uint32_t version();
float Advance(char32_t cp, float fontSize, bool bold);
/// The default model's advance in em.
float DefaultAdvanceEm(char32_t cp, bool bold);
/// CJK ideographs, kana, hangul, CJK and full-width punctuation.
bool IsCJK(char32_t cp);
}  // namespace TextMetrics

namespace Utf8 {
/// Code points of a UTF-8 text; each invalid byte becomes U+FFFD.
std::u32string Decode(std::string_view text);
/// The code point at byte `i` (which must be inside the text); `len` receives its byte length
/// (1 for an invalid byte, which decodes as U+FFFD).
char32_t DecodeAt(std::string_view text, size_t i, int& len);
std::string Encode(std::u32string_view text);
void Append(std::string& out, char32_t cp);
/// Number of code points.
int Length(std::string_view text);
/// `count` code points starting at code point `first` (clamped to the text; never throws).
std::string Substring(std::string_view text, int first, int count);
}  // namespace Utf8

/// One laid-out character. Positions are in the coordinates of the layout box (y up).
struct CharacterInfo {
    char32_t character = 0;
    /// Byte range of the character in the source text.
    int byteOffset = 0, byteLength = 0;
    float x = 0, advance = 0;
    float size = 0;
    int lineNumber = 0, pageNumber = 0;
    /// Inside the box (not truncated) and not white space.
    bool isVisible = false;
    bool bold = false, italic = false;
    /// Set by a rich-text colour tag; otherwise the label's colour applies.
    bool hasColor = false;
    Color color{};
};

struct LineInfo {
    int firstCharacterIndex = 0, lastCharacterIndex = 0, characterCount = 0;
    float ascender = 0, baseline = 0, descender = 0;
    /// Left edge after alignment, and width without trailing white space.
    float x = 0, width = 0;
    int pageNumber = 0;
};

/// A page of laid-out text: first and last character index (inclusive), the ascender and
/// baseline of its first line and the descender of its last line.
struct PageInfo {
    int firstCharacterIndex = 0, lastCharacterIndex = 0;
    float ascender = 0, baseline = 0, descender = 0;
};

struct TextInfo {
    int characterCount = 0, lineCount = 0, pageCount = 0;
    /// First character that does not fit (Truncate mode), or -1.
    int firstOverflowCharacterIndex = -1;
    /// Size the text needs: widest line, and the height of all lines.
    float preferredWidth = 0, preferredHeight = 0;
    std::vector<CharacterInfo> characterInfo;
    std::vector<LineInfo> lineInfo;
    std::vector<PageInfo> pageInfo;
};

struct TextLayoutSettings {
    float fontSize = 36;
    /// The box, in the coordinates the results use (y up; `x, y` is the bottom-left corner).
    Rect box{};
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = true;
    TextOverflowModes overflow = TextOverflowModes::Overflow;
    /// Parse <b> <i> <color=#RRGGBB(AA)|name> <size=N|N%> <br> and their closing tags; other
    /// text in angle brackets is shown as it is.
    bool richText = false;
    bool bold = false;
    bool operator==(const TextLayoutSettings&) const = default;
};

/// Lays `text` out into `out` (its vectors keep their capacity between calls).
void LayoutText(std::string_view text, const TextLayoutSettings& settings, TextInfo& out);

/// A layout remembered with its inputs; `Get` lays out again only when an input or the metric
/// model changed.
class TextLayoutCache {
  public:
    const TextInfo& Get(const std::string& text, const TextLayoutSettings& settings);
    void Invalidate() { valid_ = false; }

  private:
    std::string text_;
    TextLayoutSettings settings_;
    uint32_t metricsVersion_ = 0;
    bool valid_ = false;
    TextInfo info_;
};

}  // namespace eng
