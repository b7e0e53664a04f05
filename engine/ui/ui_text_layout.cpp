/*
 * Turns UTF-8 text into positioned characters, lines and pages. LayoutText drives it: Parse
 * decodes the bytes and consumes markup, each character then gets an advance from the metric
 * model, BreakLines cuts the sequence into line ranges, and two passes place the lines, first
 * relative to their page's top and then in box coordinates. The metric model is one state shared
 * by all layouts, and its version number tells TextLayoutCache when a stored result is out of
 * date.
 */
#include "engine/ui/ui_text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace eng {

// ---- metric model -------------------------------------------------------------------------

namespace {
// The installed model and its change counter. The counter starts at 1 while a new TextLayoutCache
// holds 0.
struct MetricsState {
    FontMetrics metrics;
    uint32_t version = 1;
};
// A function-local static is built on first use, so the model also works when called while other
// globals are still being initialised.
MetricsState& MS() {
    static MetricsState s;
    return s;
}

bool InRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}
}  // namespace

namespace TextMetrics {

// Replaces the whole model and bumps the version in the same call. Changing the metrics by another
// route would leave cached layouts stale.
void SetFontMetrics(FontMetrics metrics) {
    MS().metrics = std::move(metrics);
    ++MS().version;
}

void ResetFontMetrics() {
    SetFontMetrics(FontMetrics{});
}

// Refers to the live model, so a reference kept across SetFontMetrics shows the new values.
const FontMetrics& Current() {
    return MS().metrics;
}

uint32_t version() {
    return MS().version;
}

// Decides two things at once: the 1 em default advance, and where BreakLines may wrap without a
// space. Adding a range here changes both.
bool IsCJK(char32_t c) {
    return InRange(c, 0x1100, 0x11FF) ||  // hangul jamo
           InRange(c, 0x2E80, 0x2FDF) ||  // CJK radicals, kangxi
           InRange(c, 0x3000, 0x303F) ||  // CJK symbols and punctuation
           InRange(c, 0x3040, 0x30FF) ||  // hiragana, katakana
           InRange(c, 0x3100, 0x31FF) ||  // bopomofo, kana extensions
           InRange(c, 0x3200, 0x33FF) ||  // enclosed CJK, compatibility
           InRange(c, 0x3400, 0x4DBF) ||  // extension A
           InRange(c, 0x4E00, 0x9FFF) ||  // unified ideographs
           InRange(c, 0xAC00, 0xD7AF) ||  // hangul syllables
           InRange(c, 0xF900, 0xFAFF) ||  // compatibility ideographs
           InRange(c, 0xFE30, 0xFE4F) ||  // compatibility forms
           InRange(c, 0xFF00, 0xFF60) ||  // full-width forms
           InRange(c, 0xFFE0, 0xFFE6) ||  // full-width signs
           InRange(c, 0x20000, 0x2FFFF);  // supplementary ideographs
}

// Works in em, so callers scale by font size. Control characters get 0, which also makes
// LayoutText mark them as not visible.
float DefaultAdvanceEm(char32_t c, bool bold) {
    float em;
    if (c == U' ')
        em = 0.3f;
    else if (c == U'\t')
        em = 1.2f;
    else if (c < 0x20 || c == 0x7F)
        em = 0.0f;
    else if (IsCJK(c))
        em = 1.0f;
    else
        em = 0.55f;
    // Bold widens glyphs by 5% (0.55 becomes 0.5775) but leaves spaces and tabs alone, so gaps
    // between words keep their width.
    return bold && em > 0 && c != U' ' && c != U'\t' ? em * 1.05f : em;
}

// An installed advance function takes over completely and returns final units. Only the default
// model's result is multiplied by the font size here.
float Advance(char32_t cp, float fontSize, bool bold) {
    const FontMetrics& m = MS().metrics;
    if (m.advance) return m.advance(cp, fontSize, bold);
    return DefaultAdvanceEm(cp, bold) * fontSize;
}

}  // namespace TextMetrics

// ---- UTF-8 --------------------------------------------------------------------------------

namespace Utf8 {
// The lead byte gives the sequence length and the top bits, and each continuation byte adds six
// more. For E4 B8 AD, 0x4 becomes 0x138 and then 0x4E2D. Every failure returns with len still 1,
// so callers advance one byte and cannot get stuck.
char32_t DecodeAt(std::string_view s, size_t i, int& len) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    len = 1;
    if (c < 0x80) return c;
    int n;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // never reads past it.
    if (i + static_cast<size_t>(n) > s.size()) return 0xFFFD;
    for (int k = 1; k < n; ++k) {
        unsigned char cc = b(i + static_cast<size_t>(k));
        if ((cc & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each length, indexed by n. It rejects overlong forms: C0 80
    // decodes to 0, below 0x80, and becomes U+FFFD. Surrogates and values above 0x10FFFF are
    // refused as well.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    len = n;
    return cp;
}

std::u32string Decode(std::string_view text) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound and the string
    // never regrows.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        int len = 1;
        out.push_back(DecodeAt(text, i, len));
        i += static_cast<size_t>(len);
    }
    return out;
}

// Writes the shortest form, and replaces values DecodeAt would refuse with U+FFFD. For example
// U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void Append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) Append(out, c);
    return out;
}

// Steps with DecodeAt, so the count matches Decode on malformed text too, where each invalid byte
// counts as one.
int Length(std::string_view text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++n) {
        int len = 1;
        DecodeAt(text, i, len);
        i += static_cast<size_t>(len);
    }
    return n;
}

// Walks code points to find byte offsets, then cuts the source bytes without re-encoding them.
// With a one-byte, a three-byte and another one-byte character, first 1 and count 1 return bytes 1
// to 3. A start past the end leaves `begin` at the text size and gives an empty string.
std::string Substring(std::string_view text, int first, int count) {
    if (count <= 0) return {};
    if (first < 0) first = 0;
    size_t i = 0;
    int index = 0;
    size_t begin = text.size();
    for (; i < text.size(); ++index) {
        if (index == first) begin = i;
        if (index == first + count) return std::string(text.substr(begin, i - begin));
        int len = 1;
        DecodeAt(text, i, len);
        i += static_cast<size_t>(len);
    }
    if (index == first) begin = i;
    return begin >= text.size() ? std::string() : std::string(text.substr(begin));
}

}  // namespace Utf8

// ---- layout -------------------------------------------------------------------------------

namespace {

// Includes the full-width space U+3000, which is 1 em wide but still hangs at a line's end. A
// no-break space is not listed, so it neither breaks nor hangs.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}
bool IsBreak(char32_t c) {
    return c == U'\n';
}

// Characters that must not begin a line.
bool NoLineStart(char32_t c) {
    // Consulted only through CanBreakBetween, so the ASCII marks matter only beside a CJK
    // character.
    static const std::u32string_view kSet =
        U",.!?;:)]}%'"
        U"\"、。，．！？；：）】」』〉》〕〗〙〛”’…—～・ー々ゝゞぁぃぅぇぉっゃゅょァィゥェォッャュ"
        U"ョ";
    return kSet.find(c) != std::u32string_view::npos;
}
// Characters that must not end a line.
bool NoLineEnd(char32_t c) {
    static const std::u32string_view kSet = U"([{（【「『〈《〔〖〘〚“‘";
    return kSet.find(c) != std::u32string_view::npos;
}

// Covers breaks without white space; BreakLines handles spaces and newlines itself. Two
// ideographs, or an ideograph and a Latin letter, may be split, but two Latin letters may not.
bool CanBreakBetween(char32_t a, char32_t b) {
    if (IsSpace(a) || IsSpace(b) || IsBreak(a) || IsBreak(b)) return false;
    if (!TextMetrics::IsCJK(a) && !TextMetrics::IsCJK(b)) return false;
    return !NoLineStart(b) && !NoLineEnd(a);
}

// Changes ASCII letters only and keeps the length, so offsets into the result also fit the
// original string.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& ch : r)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return r;
}

// Accepts six or eight digits after '#'. With six, alpha keeps its initial 1: "#FF8000" gives 1,
// 128/255 (about 0.502), 0 and 1. `out` is written only on success.
bool ParseHexColor(std::string_view v, Color& out) {
    if (v.empty() || v[0] != '#') return false;
    v.remove_prefix(1);
    if (v.size() != 6 && v.size() != 8) return false;
    float ch[4] = {1, 1, 1, 1};
    for (size_t k = 0; k < v.size() / 2; ++k) {
        int val = 0;
        for (size_t d = 0; d < 2; ++d) {
            char x = v[k * 2 + d];
            int digit = x >= '0' && x <= '9'   ? x - '0'
                        : x >= 'a' && x <= 'f' ? x - 'a' + 10
                        : x >= 'A' && x <= 'F' ? x - 'A' + 10
                                               : -1;
            if (digit < 0) return false;
            val = val * 16 + digit;
        }
        ch[k] = static_cast<float>(val) / 255.0f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}

bool ParseColor(std::string_view v, Color& out) {
    if (ParseHexColor(v, out)) return true;
    struct Named {
        const char* name;
        Color c;
    };
    static const Named kNames[] = {{"black", {0, 0, 0, 1}},
                                   {"blue", {0, 0, 1, 1}},
                                   {"green", {0, 1, 0, 1}},
                                   {"orange", {1, 0.5f, 0, 1}},
                                   {"purple", {0.63f, 0.13f, 0.94f, 1}},
                                   {"red", {1, 0, 0, 1}},
                                   {"white", {1, 1, 1, 1}},
                                   {"yellow", {1, 1, 0, 1}}};
    std::string l = Lower(v);
    for (const Named& n : kNames)
        if (l == n.name) {
            out = n.c;
            return true;
        }
    return false;
}

// Strips one pair of matching quotes. The size check stops a lone quote from counting as both
// ends.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Open styles during parsing. Bold and italic are nesting depths, while colours and sizes are
// stacks whose last entry applies. They are independent, so closing tags need not mirror the
// opening order.
struct StyleStacks {
    int bold = 0, italic = 0;
    std::vector<Color> colors;
    std::vector<float> sizes;
};

// Applies a rich-text tag; false when the tag is not one we know (it is then shown as text).
bool ApplyTag(std::string_view tag, float baseSize, StyleStacks& st, bool& lineBreak) {
    std::string l = Lower(tag);
    if (l == "b") return ++st.bold, true;
    // The floor at zero means a stray closing tag cannot cancel a later opening one.
    if (l == "/b") return st.bold = std::max(0, st.bold - 1), true;
    if (l == "i") return ++st.italic, true;
    if (l == "/i") return st.italic = std::max(0, st.italic - 1), true;
    if (l == "br" || l == "br/" || l == "br /") return lineBreak = true, true;
    if (l == "/color") {
        // An unmatched closing tag is still consumed, so it does not show up as text.
        if (!st.colors.empty()) st.colors.pop_back();
        return true;
    }
    if (l == "/size") {
        if (!st.sizes.empty()) st.sizes.pop_back();
        return true;
    }
    if (l.rfind("color=", 0) == 0) {
        Color c;
        // Takes the value from the original tag at the offset found in the lowered copy, which
        // works because Lower keeps the length.
        if (!ParseColor(Unquote(std::string_view(tag).substr(6)), c)) return false;
        st.colors.push_back(c);
        return true;
    }
    if (l.rfind("size=", 0) == 0) {
        // Copied into a string because strtof needs a terminating null.
        std::string v(Unquote(std::string_view(l).substr(5)));
        bool percent = !v.empty() && v.back() == '%';
        if (percent) v.pop_back();
        if (v.empty()) return false;
        char* end = nullptr;
        float f = std::strtof(v.c_str(), &end);
        // The number must use up the whole value and be finite and positive. "12px" or "0" is
        // refused, and the tag then appears as text.
        if (!end || *end != '\0' || !std::isfinite(f) || f <= 0) return false;
        // A percentage refers to the label's base size, not the enclosing tag's: with base 36, 50%
        // gives 18 even inside a larger size.
        st.sizes.push_back(percent ? baseSize * f / 100.0f : f);
        return true;
    }
    return false;
}

// Emits one CharacterInfo per laid-out character, stamped with the styles open at that point. Byte
// offsets refer to the source with its markup, so results can be mapped back to it.
void Parse(std::string_view text, const TextLayoutSettings& s, std::vector<CharacterInfo>& out) {
    StyleStacks st;
    auto push = [&](char32_t cp, size_t off, size_t len) {
        CharacterInfo ci;
        ci.character = cp;
        ci.byteOffset = static_cast<int>(off);
        ci.byteLength = static_cast<int>(len);
        ci.size = st.sizes.empty() ? s.fontSize : st.sizes.back();
        ci.bold = s.bold || st.bold > 0;
        ci.italic = st.italic > 0;
        ci.hasColor = !st.colors.empty();
        if (ci.hasColor) ci.color = st.colors.back();
        out.push_back(ci);
    };
    for (size_t i = 0; i < text.size();) {
        if (s.richText && text[i] == '<') {
            size_t close = text.find('>', i + 1);
            // Allows at most 63 bytes between the brackets and refuses an empty pair. When this or
            // ApplyTag fails, the '<' falls through as an ordinary character and scanning resumes
            // right after it.
            if (close != std::string_view::npos && close - i <= 64 && close > i + 1) {
                bool lineBreak = false;
                if (ApplyTag(text.substr(i + 1, close - i - 1), s.fontSize, st, lineBreak)) {
                    // A break tag becomes a newline character spanning the tag's bytes: in
                    // "a<br>b" it has offset 1 and length 4.
                    if (lineBreak) push(U'\n', i, close + 1 - i);
                    i = close + 1;
                    continue;
                }
            }
        }
        int len = 1;
        char32_t cp = Utf8::DecodeAt(text, i, len);
        push(cp, i, static_cast<size_t>(len));
        i += static_cast<size_t>(len);
    }
}

// Both ends are inclusive. BreakLines emits ranges in order without gaps, so each character falls
// in exactly one.
struct LineRange {
    int first, last;
};

// Greedy wrapping: characters join the current line until one does not fit, and the line is then
// cut at the last allowed break. At size 20 in a box 40 wide, "ab cd" reaches 39 after 'c'; 'd'
// would make 50, so the line ends at the space and "cd" starts the next.
void BreakLines(const TextLayoutSettings& s, std::vector<CharacterInfo>& ch,
                std::vector<LineRange>& lines) {
    const int n = static_cast<int>(ch.size());
    // Without wrapping, or with a box of no width, the limit is infinite and only newlines end
    // lines.
    const float maxW =
        s.wordWrap && s.box.width > 0 ? s.box.width : std::numeric_limits<float>::infinity();
    // Absorbs rounding in the summed advances, so text that exactly fills the box does not wrap.
    const float eps = 1e-3f;
    int lineStart = 0, lastBreak = -1;
    float width = 0;
    auto rescan = [&](int to) {  // width and last break of [lineStart, to)
        width = 0;
        lastBreak = -1;
        for (int k = lineStart; k < to; ++k) {
            width += ch[static_cast<size_t>(k)].advance;
            if (IsSpace(ch[static_cast<size_t>(k)].character))
                lastBreak = k;
            else if (k > lineStart && CanBreakBetween(ch[static_cast<size_t>(k - 1)].character,
                                                      ch[static_cast<size_t>(k)].character))
                lastBreak = k - 1;
        }
    };
    for (int i = 0; i < n; ++i) {
        char32_t c = ch[static_cast<size_t>(i)].character;
        if (IsBreak(c)) {
            // The newline belongs to the line it ends, so an empty line still holds one character
            // whose size gives it height.
            lines.push_back({lineStart, i});
            lineStart = i + 1;
            width = 0;
            lastBreak = -1;
            continue;
        }
        // White space never starts a wrap, however far it runs past the box. It only records a
        // place where the next character may wrap.
        if (IsSpace(c)) {
            width += ch[static_cast<size_t>(i)].advance;
            lastBreak = i;
            continue;
        }
        if (i > lineStart && CanBreakBetween(ch[static_cast<size_t>(i - 1)].character, c))
            lastBreak = i - 1;
        float adv = ch[static_cast<size_t>(i)].advance;
        // Repeats because the part carried over may itself be too wide with the new character.
        // Each pass moves lineStart forward, and a single character wider than the box stays on
        // its own line.
        while (i > lineStart && width + adv > maxW + eps) {
            if (lastBreak >= lineStart) {
                lines.push_back({lineStart, lastBreak});
                lineStart = lastBreak + 1;
            } else {
                // With no allowed break in the line, it is cut just before this character.
                lines.push_back({lineStart, i - 1});
                lineStart = i;
            }
            // The carried-over characters now start the line, so width and lastBreak must be
            // recomputed for them alone.
            rescan(i);
        }
        width += adv;
    }
    // A text ending in a newline has lineStart equal to n here, so no empty last line is added.
    if (lineStart < n) lines.push_back({lineStart, n - 1});
}

}  // namespace

// The first pass stacks lines downwards from 0 at each page's top. The second knows each page's
// height, so it can align the block and assign final positions.
void LayoutText(std::string_view text, const TextLayoutSettings& s, TextInfo& out) {
    out.characterCount = out.lineCount = out.pageCount = 0;
    out.firstOverflowCharacterIndex = -1;
    out.preferredWidth = out.preferredHeight = 0;
    out.characterInfo.clear();
    out.lineInfo.clear();
    out.pageInfo.clear();
    auto& ch = out.characterInfo;
    Parse(text, s, ch);
    // Empty text, or text made only of style tags, ends here with zero lines and zero pages.
    if (ch.empty()) return;
    // Newlines get 0 here without asking the metric model, so an installed advance function is
    // never called for them.
    for (CharacterInfo& c : ch)
        c.advance = IsBreak(c.character) ? 0 : TextMetrics::Advance(c.character, c.size, c.bold);

    // Scratch storage kept per thread to save allocations; it must be cleared because it still
    // holds the previous call's ranges.
    thread_local std::vector<LineRange> ranges;
    ranges.clear();
    BreakLines(s, ch, ranges);

    const FontMetrics& m = TextMetrics::Current();
    // Extra space between lines, never negative. The default model gives 1.2 - (0.8 + 0.2) = 0.2
    // em.
    const float gapEm = std::max(0.0f, m.lineHeight - (m.ascender - m.descender));
    const float H = s.box.height;
    const bool limited = H > 0 && s.overflow != TextOverflowModes::Overflow;

    // Vertical chain: baselines relative to the top of the current page (y up, so negative).
    struct Metrics {
        float asc, desc, gap;
    };
    // The largest character sets the height of the whole line, so mixed sizes share one baseline
    // without running into the line above.
    auto lineMetrics = [&](const LineRange& r) {
        float size = 0;
        for (int k = r.first; k <= r.last; ++k)
            size = std::max(size, ch[static_cast<size_t>(k)].size);
        return Metrics{m.ascender * size, m.descender * size, gapEm * size};
    };

    out.lineInfo.resize(ranges.size());
    int page = 0;
    float prevBaseline = 0, prevDesc = 0;
    bool firstOnPage = true, truncated = false;
    float chainBaseline = 0, chainDesc = 0;
    for (size_t li = 0; li < ranges.size(); ++li) {
        const LineRange& r = ranges[li];
        Metrics lm = lineMetrics(r);
        // Preferred height: every line on one page.
        chainBaseline = li == 0 ? -lm.asc : chainBaseline + chainDesc - lm.gap - lm.asc;
        chainDesc = lm.desc;
        // At size 20 with default metrics, ascent is 16, descent -4 and gap 4, so baselines fall
        // at -16 and -40. Two lines therefore need a height of 44.
        float baseline = firstOnPage ? -lm.asc : prevBaseline + prevDesc - lm.gap - lm.asc;
        bool fits = !limited || -(baseline + lm.desc) <= H + 1e-3f;
        // The first line is kept even when it is taller than the box, so neither mode starts with
        // an empty page.
        if (!fits && !firstOnPage) {
            if (s.overflow == TextOverflowModes::Page) {
                ++page;
                baseline = -lm.asc;
            } else {
                // Stays set for the rest of the text, so every later line is hidden too.
                truncated = true;
            }
        }
        if (truncated && out.firstOverflowCharacterIndex < 0)
            out.firstOverflowCharacterIndex = r.first;
        LineInfo& L = out.lineInfo[li];
        L.firstCharacterIndex = r.first;
        L.lastCharacterIndex = r.last;
        L.characterCount = r.last - r.first + 1;
        L.baseline = baseline;
        L.ascender = baseline + lm.asc;
        L.descender = baseline + lm.desc;
        // The -1 marks hidden lines for the second pass and is replaced by a real page number at
        // the end.
        L.pageNumber = truncated ? -1 : page;
        // Width without trailing white space and line breaks.
        float w = 0, run = 0;
        // `w` catches up with `run` at each character that is not white space, so inner spaces
        // count and trailing ones do not.
        for (int k = r.first; k <= r.last; ++k) {
            const CharacterInfo& c = ch[static_cast<size_t>(k)];
            run += c.advance;
            if (!IsSpace(c.character) && !IsBreak(c.character)) w = run;
        }
        L.width = w;
        out.preferredWidth = std::max(out.preferredWidth, w);
        prevBaseline = baseline;
        prevDesc = lm.desc;
        firstOnPage = false;
    }
    out.preferredHeight = -(chainBaseline + chainDesc);
    out.characterCount = static_cast<int>(ch.size());
    out.lineCount = static_cast<int>(ranges.size());
    out.pageCount = page + 1;

    // Alignment: vertical per page, horizontal per line; then absolute coordinates.
    int col = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
    out.pageInfo.resize(static_cast<size_t>(out.pageCount));
    size_t li = 0;
    for (int p = 0; p < out.pageCount; ++p) {
        size_t begin = li;
        while (li < out.lineInfo.size() && out.lineInfo[li].pageNumber == p) ++li;
        size_t end = li;  // lines [begin, end) are visible on page p
        // Page-relative coordinates start at 0 and go down, so the last visible line's negated
        // descender is the block's height. Truncated lines do not affect alignment.
        float block = end > begin ? -out.lineInfo[end - 1].descender : 0;
        // With a height of 100 and a block of 44, the text moves down by 0, 28 or 56 for upper,
        // middle and lower. A block taller than the box makes the last two negative, so it spills
        // over the top.
        float offset = row == 0 ? 0 : row == 1 ? (H - block) / 2 : H - block;
        float top = s.box.yMax() - offset;
        // Truncated lines follow the last page's lines, placed as if on it.
        size_t last = p + 1 == out.pageCount ? out.lineInfo.size() : end;
        for (size_t k = begin; k < last; ++k) {
            LineInfo& L = out.lineInfo[k];
            L.baseline += top;
            L.ascender += top;
            L.descender += top;
            float W = std::max(0.0f, s.box.width);
            // Uses the width without trailing spaces, so hanging spaces do not shift centred or
            // right-aligned lines. A line wider than the box gets a negative offset and starts
            // left of it.
            L.x = s.box.x + (col == 0 ? 0 : col == 1 ? (W - L.width) / 2 : W - L.width);
            float x = L.x;
            for (int c = L.firstCharacterIndex; c <= L.lastCharacterIndex; ++c) {
                CharacterInfo& ci = ch[static_cast<size_t>(c)];
                ci.x = x;
                x += ci.advance;
                ci.lineNumber = static_cast<int>(k);
                // Characters of truncated lines still get a real page and position; only isVisible
                // tells them apart.
                ci.pageNumber = L.pageNumber < 0 ? p : L.pageNumber;
                ci.isVisible = L.pageNumber >= 0 && !IsSpace(ci.character) &&
                               !IsBreak(ci.character) && ci.advance > 0;
            }
        }
        li = last;
        PageInfo& P = out.pageInfo[static_cast<size_t>(p)];
        const LineInfo& firstLine = out.lineInfo[begin];
        const LineInfo& lastLine = out.lineInfo[(end > begin ? end : begin + 1) - 1];
        P.firstCharacterIndex = firstLine.firstCharacterIndex;
        P.lastCharacterIndex = lastLine.lastCharacterIndex;
        P.ascender = firstLine.ascender;
        P.baseline = firstLine.baseline;
        P.descender = lastLine.descender;
    }
    // Done last because the loop above relies on -1 to end a page's visible lines and to hide
    // characters.
    for (LineInfo& L : out.lineInfo)
        if (L.pageNumber < 0) L.pageNumber = out.pageCount - 1;
}

// The box is part of the settings, so moving it triggers a new layout as much as resizing it. The
// returned reference points into the cache, and the next refresh overwrites its contents.
const TextInfo& TextLayoutCache::Get(const std::string& text, const TextLayoutSettings& settings) {
    if (!valid_ || metricsVersion_ != TextMetrics::version() || !(settings_ == settings) ||
        text_ != text) {
        text_ = text;
        settings_ = settings;
        metricsVersion_ = TextMetrics::version();
        LayoutText(text_, settings_, info_);
        valid_ = true;
    }
    return info_;
}

}  // namespace eng
