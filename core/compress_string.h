// The toolkit's codec for configuration and save texts.
//
// `CompressString::StringCompressor` turns an object into a text (JSON, optionally compressed,
// optionally encrypted), turns such a text back into an object, and reads and writes such texts as
// files. The text forms are an external format shared by every build of an application, so their
// bytes are fixed:
//
//   compressed form  Base64( int32 little-endian UTF-8 byte count || one gzip member of the bytes )
//   encrypted form   Base64( AES-256-CBC/PKCS#7( UTF-16LE bytes of the text ) ), key and IV being
//                    bytes 0-31 and 32-47 of PBKDF2-HMAC-SHA1(password, 13-byte salt, 1000 rounds)
//
// Base64 is the standard alphabet with "=" padding and no line breaks; decoders skip white space
// (space, tab, CR, LF), and `Decrypt` first turns every space into "+" so that texts whose plus
// signs were URL-decoded into spaces still decrypt.
//
// The password and the salt are build settings (CMake cache variables BB_COMPRESS_PASSWORD and
// BB_COMPRESS_SALT, the salt being exactly 13 bytes); they are never part of the source and never
// logged. A build reads exactly the texts written with its own values. `Encrypt` and `Decrypt`
// also take a `Secret` from the caller; every other call uses the build's values.
//
// Texts are `std::string`s holding UTF-8. Decoders never fail on bad text encoding: invalid UTF-8
// or UTF-16 sequences become U+FFFD, as in the decoders of the platforms this format came from.
//
// JSON: "default settings" means compact output, null members written as null, and a null in the
// input assigned to its member. The plain-JSON path of `DDstring` ignores nulls instead: a member
// whose JSON value is null keeps the value it has after construction. A type T takes part through
// nlohmann-json's `to_json`/`from_json`; its `from_json` must leave a member that is missing from
// the JSON at its current value (as `NLOHMANN_DEFINE_TYPE_*_WITH_DEFAULT` does), and decides what
// a null means for a member (for instance `std::nullopt`). Readers return `std::nullopt` when the
// JSON document itself is null. nlohmann-json converts numbers to integers without a range check
// (a floating-point value outside the integer's range is undefined behaviour there), so a type
// reads its integer members through `CheckedGet`, which rejects numbers that do not fit.
//
// Errors reach the caller as exceptions:
//   FormatError               text or bytes not in the codec's form (Base64, length prefix, gzip,
//                             cipher length or padding, nesting deeper than kMaxNestingDepth)
//   nlohmann::json::exception JSON that does not parse, or does not fit T (the type_error is the
//                             "invalid cast" of the binary form)
//   std::system_error         files that cannot be opened, read or written
//   std::invalid_argument     file names that are empty, absolute or climb out of their folder
// Only `DDFromPath` catches: it logs and returns none.
//
// Safety bounds (not part of the text format; texts within them decode as the format says):
//   kMaxDecompressedLength  a length prefix above 1 MiB, more than any text of the toolkit
//                           needs, is rejected before anything is allocated, so a few bytes of
//                           outside input cannot demand more; a caller that needs longer texts
//                           passes its own limit to `DecompressString`. Prefixes up to the limit
//                           that exceed the data keep the format's zero fill.
//   kMaxNestingDepth        JSON and binary documents nested deeper than 128 levels are rejected,
//                           so that no recursive walk over a document can exhaust the stack.
//
// Thread safety: there is no mutable state; the derived key is computed once on first use under
// the language's static-initialisation guarantee. Every call is independent.
#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace CompressString {

/// Text or bytes that are not in the codec's form.
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A password and a 13-byte salt for the encrypted form, given by the caller instead of the build
/// settings (for texts of another application, and for known-answer tests that must not depend on
/// the build). The views must stay valid during the call.
struct Secret {
    std::string_view password;
    std::string_view salt;
};

/// Which serializer turns objects into the intermediate text (see `StringCompressor::ECstringAs`).
enum class Serializer { Json, Binary };

/// `j.get<T>()`, except that for an integer T a JSON number outside T's range (or NaN) throws
/// nlohmann::json::out_of_range (406) instead of wrapping or being undefined behaviour. A
/// fraction is truncated towards zero, as nlohmann-json does.
template <class T>
T CheckedGet(const nlohmann::json& j) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        using L = std::numeric_limits<T>;
        bool fits = true;
        if (j.is_number_float()) {
            // Truncation lands in T exactly for v in (min - 1, max + 1); both bounds are exact
            // doubles or round to a value that keeps the test conservative.
            const double v = j.template get<double>();
            fits =
                v > static_cast<double>(L::min()) - 1.0 && v < static_cast<double>(L::max()) + 1.0;
        } else if (j.is_number_unsigned()) {
            fits = std::cmp_less_equal(j.template get<std::uint64_t>(), L::max());
        } else if (j.is_number_integer()) {
            fits = std::in_range<T>(j.template get<std::int64_t>());
        }
        if (!fits) {
            throw nlohmann::json::out_of_range::create(
                406, "number " + j.dump() + " does not fit the member's type", &j);
        }
    }
    return j.template get<T>();
}

namespace detail {
/// Parses a JSON text (a leading UTF-8 byte-order mark is skipped). `ignoreNulls` removes every
/// object member whose value is null, at every depth, before the value reaches a type.
nlohmann::json ParseJson(std::string_view text, bool ignoreNulls);
/// Compact JSON text; invalid UTF-8 in strings is written as U+FFFD.
std::string DumpJson(const nlohmann::json& value);
/// Decodes the bytes of a text file or stream: a byte-order mark (UTF-8, UTF-16 LE/BE, UTF-32
/// LE/BE) selects its encoding and is dropped; otherwise UTF-8. The result is valid UTF-8.
std::string DecodeTextBytes(std::string_view bytes);
/// The whole text of a built-in text resource (see `StringCompressor::DDEstring`).
std::string ReadTextResource(std::string_view name);
/// The full path of `fileName` in the raw-assets folder, after checking the name stays inside.
std::string RawAssetPath(std::string_view fileName);
/// Logs the two error entries of `DDFromPath`.
void LogParseFailure(std::string_view fileName, std::string_view error);

template <class T>
std::optional<T> FromModel(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    return value.template get<T>();
}
}  // namespace detail

class StringCompressor {
  public:
    StringCompressor() = delete;

    /// When true, objects would be serialized to the binary form instead of JSON. Fixed at false:
    /// no stored text uses the binary form. `ECstringAs`/`DDstringAs` select it explicitly.
    static constexpr bool useBinSerialize = false;
    /// Largest length prefix `DecompressString` accepts unless its caller names another limit
    /// (1 MiB).
    static constexpr std::int32_t kMaxDecompressedLength = 1024 * 1024;
    /// Deepest nesting of arrays and objects the JSON and binary readers accept.
    static constexpr int kMaxNestingDepth = 128;

    // ---- Text transforms -------------------------------------------------------------------

    /// The compressed form of `text` (its bytes are taken as they are, UTF-8 by convention).
    /// Throws FormatError for a text longer than the 32-bit length prefix can hold. A text longer
    /// than kMaxDecompressedLength reads back through `DecompressString` with a larger limit.
    static std::string CompressString(std::string_view text);
    /// The text that a compressed form holds: exactly n bytes, n being the length prefix; when the
    /// gzip data holds fewer, the rest are NUL characters; when it holds more, the rest is ignored
    /// (so with n = 0 the gzip data is not read). Ill-formed UTF-8 among the n bytes then becomes
    /// U+FFFD (3 bytes each), so the text is at most 3n bytes long. Throws FormatError for bad
    /// Base64, a block shorter than 4 bytes, a negative prefix or one above `maxLength`, and gzip
    /// data that is damaged or ends before n bytes or its member's end. A prefix is checked against
    /// `maxLength` before anything is allocated or inflated.
    static std::string DecompressString(std::string_view compressedText,
                                        std::int32_t maxLength = kMaxDecompressedLength);
    /// The encrypted form of `clearText` under the build's password and salt; the same text
    /// always gives the same form.
    static std::string Encrypt(std::string_view clearText);
    /// `Encrypt` under `secret`. Throws std::invalid_argument when the salt is not 13 bytes.
    static std::string Encrypt(std::string_view clearText, const Secret& secret);
    /// The text that an encrypted form holds, under the build's password and salt. Throws
    /// FormatError for bad Base64, a cipher text that is empty or not a whole number of blocks,
    /// and a padding error (wrong key or damaged text).
    static std::string Decrypt(std::string_view cipherText);
    /// `Decrypt` under `secret`. Throws std::invalid_argument when the salt is not 13 bytes.
    static std::string Decrypt(std::string_view cipherText, const Secret& secret);

    /// The binary form of `o`: CBOR of its JSON model, as Base64. None when T has no `to_json`.
    template <class T>
    static std::optional<std::string> SerializeObject(const T& o) {
        if constexpr (std::is_constructible_v<nlohmann::json, const T&>) {
            return SerializeModel(nlohmann::json(o));
        } else {
            return std::nullopt;
        }
    }
    /// The JSON model whose binary form `str` is. Throws FormatError (Base64, nesting) or
    /// nlohmann::json::parse_error (not CBOR, or bytes left over).
    static nlohmann::json DeserializeObject(std::string_view str);

    // ---- Object codec ----------------------------------------------------------------------

    /// The text form of `o`: JSON with default settings (binary form when `useBinSerialize`),
    /// compressed when `compressString`, then encrypted when `encrypt`.
    template <class T>
    static std::string ECstring(const T& o, bool compressString, bool encrypt) {
        return ECstringAs(useBinSerialize ? Serializer::Binary : Serializer::Json, o,
                          compressString, encrypt);
    }
    /// The T that a text form holds; the flags must be those the text was made with. Plain JSON
    /// ignores nulls; compressed JSON assigns them. None when the document is null.
    template <class T>
    static std::optional<T> DDstring(std::string_view Text, bool compressString, bool encrypt) {
        return DDstringAs<T>(useBinSerialize ? Serializer::Binary : Serializer::Json, Text,
                             compressString, encrypt);
    }

    /// `ECstring` with the serializer chosen by the caller. With `Serializer::Binary` the
    /// intermediate text is always the compressed form of the binary form (`compressString` is not
    /// consulted); it throws std::invalid_argument when T has no binary form.
    template <class T>
    static std::string ECstringAs(Serializer serializer, const T& o, bool compressString,
                                  bool encrypt) {
        static_assert(std::is_constructible_v<nlohmann::json, const T&>,
                      "ECstring needs a type with an nlohmann-json to_json");
        std::string text;
        if (serializer == Serializer::Binary) {
            std::optional<std::string> bin = SerializeObject(o);
            if (!bin) throw std::invalid_argument("CompressString requires a text");
            text = CompressString(*bin);
        } else {
            text = detail::DumpJson(nlohmann::json(o));
            if (compressString) text = CompressString(text);
        }
        return encrypt ? Encrypt(text) : text;
    }
    /// `DDstring` with the serializer chosen by the caller (the exact reverse of `ECstringAs`).
    template <class T>
    static std::optional<T> DDstringAs(Serializer serializer, std::string_view Text,
                                       bool compressString, bool encrypt) {
        std::string text = encrypt ? Decrypt(Text) : std::string(Text);
        if (serializer == Serializer::Binary) {
            return detail::FromModel<T>(DeserializeObject(DecompressString(text)));
        }
        if (compressString) {
            return detail::FromModel<T>(detail::ParseJson(DecompressString(text), false));
        }
        return detail::FromModel<T>(detail::ParseJson(text, true));
    }

    /// The JSON text of a list (a JSON array), default settings, compressed when
    /// `compressString`. Throws std::invalid_argument when `list` is not an array.
    static std::string ECstring_dyn(const nlohmann::json& list, bool compressString);
    /// The JSON array that `Text` (or `DecompressString(Text)`) holds, nulls kept.
    /// Throws FormatError when the document is not an array.
    static nlohmann::json DDstring_dyn(std::string_view Text, bool compressString);

    /// A T read as JSON (default settings, byte-order mark honoured) from the whole of `stream`,
    /// which is closed (destroyed) afterwards, also on error. None for a JSON null.
    template <class T>
    static std::optional<T> CreateFromJsonStream(std::unique_ptr<std::istream> stream) {
        std::string bytes = ReadWholeStream(std::move(stream));
        return detail::FromModel<T>(detail::ParseJson(detail::DecodeTextBytes(bytes), false));
    }
    /// `CreateFromJsonStream` over an in-memory stream holding the UTF-8 bytes of `json`.
    template <class T>
    static std::optional<T> CreateFromJsonString(std::string_view json) {
        return CreateFromJsonStream<T>(std::make_unique<std::istringstream>(std::string(json)));
    }

    // ---- Files -----------------------------------------------------------------------------
    // The raw-assets folder is eng::Application::streamingAssetsPath(); file names are joined to
    // it with "/" and must be relative names that stay inside it (no "..", not absolute).

    /// Creates or empties the file and writes `str` (or `Encrypt(CompressString(str))` when `ec`)
    /// followed by "\n", byte for byte, with no byte-order mark.
    static void WriteStringBasic(const std::string& fullPath, std::string_view str, bool ec);
    /// The whole file as text (line terminators included), or `DecompressString(Decrypt(text))`
    /// when `ec`.
    static std::string ReadStringBasic(const std::string& fullPath, bool ec);
    /// `WriteStringBasic` on the raw-assets file, after logging its full path (information).
    static void WriteString(std::string_view fileName, std::string_view str, bool ec);
    /// `ReadStringBasic` of the raw-assets file, after logging "ReadString(): " + full path.
    static std::string ReadString(std::string_view fileName, bool ec);
    /// Writes `ss` to the raw-assets file like `WriteStringBasic` with ec false; no log line.
    static void WriteStringStream(std::string_view fileName, std::string_view ss);
    /// The whole text of the raw-assets file. On Android the path is
    /// "jar:file://" + raw-assets folder + "!/assets/" + fileName, handed to the same reader.
    static std::string ReadStringStream(std::string_view fileName);

    /// `ReadString(fileName, false)` parsed as a T. Catches every error: logs
    /// "<color=red>!!!!!!! 解析配置{fileName}出错</color>" and then the error, both at error
    /// level, and returns none.
    template <class T>
    static std::optional<T> DDFromPath(std::string_view fileName) {
        try {
            return detail::FromModel<T>(detail::ParseJson(ReadString(fileName, false), false));
        } catch (const std::exception& e) {
            detail::LogParseFailure(fileName, e.what());
        } catch (...) {
            detail::LogParseFailure(fileName, "unknown error");
        }
        return std::nullopt;
    }
    /// `ReadStringBasic(path, false)` parsed as a T; errors reach the caller.
    template <class T>
    static std::optional<T> DDFromPathBasic(const std::string& path) {
        return detail::FromModel<T>(detail::ParseJson(ReadStringBasic(path, false), false));
    }
    /// `ReadStringStream(fileName)` parsed as a T; errors reach the caller.
    template <class T>
    static std::optional<T> DDFromStreamPath(std::string_view fileName) {
        return detail::FromModel<T>(detail::ParseJson(ReadStringStream(fileName), false));
    }
    /// The built-in text resource `name`, decrypted (not decompressed) and parsed as a T.
    /// Built-in text resources are the files of eng::Application::dataPath() + "/resources";
    /// `name` is looked up with the extensions ".txt", ".json", ".bytes", then as given.
    template <class T>
    static std::optional<T> DDEstring(std::string_view name) {
        return detail::FromModel<T>(
            detail::ParseJson(Decrypt(detail::ReadTextResource(name)), false));
    }
    /// Replaces the raw-assets file by `Encrypt` of its whole text (trailing line feed included),
    /// written with `WriteStringStream`: the form `DDEstring` reads.
    static void ECResTxt(std::string_view res_name);

  private:
    static std::string SerializeModel(const nlohmann::json& model);
    static std::string ReadWholeStream(std::unique_ptr<std::istream> stream);
};

}  // namespace CompressString
