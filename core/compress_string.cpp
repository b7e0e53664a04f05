/*
 * Turns text and JSON values into printable Base64 forms and back, and stores text plain or
 * encoded. Compression puts a 4-byte length before a gzip stream. Encryption converts the text to
 * UTF-16LE and runs it through AES-256-CBC with a key and IV derived from a password and salt. The
 * encoded file form chains the two, compressing first and encrypting second, so reading has to
 * decrypt first and decompress second. JSON is checked for nesting depth before a document is
 * built from it. The only state kept between calls is the build's own key, derived on first use;
 * malformed Base64, gzip or cipher text ends in a FormatError.
 */
#include "core/compress_string.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"

#if !defined(BB_COMPRESS_PASSWORD) || !defined(BB_COMPRESS_SALT)
#error "BB_COMPRESS_PASSWORD and BB_COMPRESS_SALT must be supplied by the build"
#endif

namespace CompressString {

namespace {

using nlohmann::json;

// ---- Secrets -------------------------------------------------------------------------------
// Supplied by the build; they never appear in a log line or an error message.

constexpr std::string_view ek = BB_COMPRESS_PASSWORD;
constexpr char kSalt[] = BB_COMPRESS_SALT;
// sizeof counts the literal's closing NUL, hence the minus one. KeyOf applies the same 13-byte
// rule at run time to a caller's salt.
static_assert(sizeof(kSalt) - 1 == 13, "BB_COMPRESS_SALT must be exactly 13 bytes");

// The array sizes are those AES-256-CBC reads through bare pointers in Aes: a 32-byte key and a
// 16-byte block for the IV.
struct DerivedKey {
    std::array<unsigned char, 32> key;
    std::array<unsigned char, 16> iv;
};

// Key and IV are consecutive bytes of one PBKDF2 output stream (0-31 key, 32-47 IV).
DerivedKey Derive(std::string_view password, std::string_view salt) {
    // 48 bytes is 32 for the key plus 16 for the IV. Changing the split, the iteration count or
    // the hash changes the key, and text encrypted earlier no longer decrypts.
    std::array<unsigned char, 48> out{};
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()),
                               static_cast<int>(salt.size()), 1000, static_cast<int>(out.size()),
                               out.data()) != 1) {
        throw std::runtime_error("StringCompressor: key derivation failed");
    }
    DerivedKey k{};
    std::copy_n(out.begin(), 32, k.key.begin());
    std::copy_n(out.begin() + 32, 16, k.iv.begin());
    return k;
}

// The key of the build's own password and salt.
const DerivedKey& Key() {
    // A function-local static runs the 1000 iterations once, on first use, with initialisation
    // guarded by the language against concurrent callers. If Derive throws, nothing is stored and
    // the next call tries again. The explicit length keeps a NUL inside the salt from cutting it
    // short.
    static const DerivedKey k = Derive(ek, std::string_view(kSalt, sizeof(kSalt) - 1));
    return k;
}

// The key of a password and salt given by the caller; neither value appears in the error.
DerivedKey KeyOf(const Secret& secret) {
    if (secret.salt.size() != 13) {
        throw std::invalid_argument("StringCompressor: the salt must be exactly 13 bytes, got " +
                                    std::to_string(secret.salt.size()));
    }
    // Derive passes the length to OpenSSL as an int, so a longer password would be narrowed to a
    // wrong value.
    if (secret.password.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::invalid_argument("StringCompressor: password too long");
    }
    return Derive(secret.password, secret.salt);
}

// ---- Text encodings ------------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as one to four bytes: U+20AC takes the third branch and gives E2 82 AC.
// There is no check here, so callers must already have replaced surrogates and values above
// U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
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

// Decodes the code point at s[i] and returns the number of bytes it takes. An ill-formed
// sequence gives U+FFFD with `ok` false and consumes its maximal well-formed prefix (at least one
// byte), the replacement practice of the Unicode standard.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp, bool& ok) {
    ok = true;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    // The allowed range of the next continuation byte. Some lead bytes narrow it for the second
    // byte only; the loop below widens it again after that byte.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        // E0 followed by less than A0 would be an overlong form of a shorter sequence, and ED
        // followed by more than 9F would encode a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
        // exceed U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Reached for 80 to C1 and F5 to FF: stray continuation bytes, leads that could only start
        // overlong forms, and leads beyond the Unicode range.
        cp = kReplacement;
        ok = false;
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        // Past the end of the text the byte counts as 0, which is below any `lo`, so a truncated
        // sequence takes the same error path as a wrong byte.
        const auto b = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        if (b < lo || b > hi) {
            cp = kReplacement;
            ok = false;
            // Only the k accepted bytes are consumed, and the offending one is looked at again as
            // a new lead. E2 82 41 therefore gives one U+FFFD for the first two bytes and then the
            // letter A.
            return k;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

// Stops at the first ill-formed sequence. ASCII bytes skip the decoder, which keeps the check
// cheap for plain text.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        bool ok;
        i += DecodeUtf8(s, i, cp, ok);
        if (!ok) return false;
    }
    return true;
}

// Well-formed text is handed back unchanged. Otherwise it is rebuilt with U+FFFD for each
// ill-formed sequence; since that takes three bytes, the result can be longer than the input.
std::string SanitizeUtf8(std::string bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        bool ok;
        i += DecodeUtf8(bytes, i, cp, ok);
        AppendUtf8(out, cp);
    }
    return out;
}

// Writes no byte order mark. Ill-formed input becomes U+FFFD, so such text does not come back byte
// for byte after encryption and decryption.
std::string Utf8ToUtf16LE(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&out](char32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        bool ok;
        i += DecodeUtf8(text, i, cp, ok);
        if (cp >= 0x10000) {
            // Code points above U+FFFF need a surrogate pair. U+1F600 leaves F600 after the
            // subtraction; its upper bits give D83D and its lower ten bits DE00, stored as 3D D8
            // 00 DE.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Lone surrogates and a trailing odd byte become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? char32_t((a << 8) | b) : char32_t((b << 8) | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        char32_t u = unit(k);
        // A high surrogate in the last unit has no partner to read, so `k + 1 < units` both
        // prevents an overrun and sends it on to the replacement below.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                // The low half was used up with the high one; without this step it would be seen
                // again as a lone surrogate.
                ++k;
                continue;
            }
        }
        // A high surrogate without a low one after it is replaced on its own, and the unit that
        // followed is then decoded in its own right.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
    return out;
}

// Surrogates, values above U+10FFFF and a final group of fewer than four bytes each become U+FFFD,
// which meets the precondition of AppendUtf8.
std::string Utf32ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            // The bytes are taken from most to least significant in either order, so the shift
            // below is the same for both.
            const auto b = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            v = (v << 8) | b;
        }
        const bool valid = v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
        AppendUtf8(out, valid ? char32_t(v) : kReplacement);
    }
    if (bytes.size() % 4 != 0) AppendUtf8(out, kReplacement);
    return out;
}

// ---- Base64 ---------------------------------------------------------------------------------

bool IsBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Leaves out "=", because Base64Decode counts padding separately and must refuse an alphabet
// character that comes after it.
bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

std::string Base64Encode(std::string_view bytes) {
    constexpr std::size_t kChunk = 3 * 16384;  // a multiple of 3: chunks join without padding
    std::string out;
    // Rounds up to whole quads: 4 input bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    // The extra byte holds the NUL that EVP_EncodeBlock writes after its output; it is not counted
    // in `written`.
    std::vector<unsigned char> buf(kChunk / 3 * 4 + 1);
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - pos);
        const int written =
            EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                            static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(written));
    }
    return out;
}

// Standard Base64 with white space skipped: the quads must be complete, "=" may only pad the
// last quad (at most two), and any other character is an error.
std::string Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    std::size_t pad = 0;
    for (char c : text) {
        if (IsBase64Space(c)) continue;
        if (c == '=') {
            // Padding stays in `clean`, since it counts towards the length of the last quad; `pad`
            // records how many decoded bytes to drop at the end.
            ++pad;
        } else if (!IsBase64Char(c) || pad > 0) {
            throw FormatError("not a Base64 text: unexpected character");
        }
        clean.push_back(c);
    }
    if (clean.size() % 4 != 0) throw FormatError("not a Base64 text: incomplete final quad");
    // The quad test alone would let "A===" through, as it is four characters long.
    if (pad > 2) throw FormatError("not a Base64 text: too much padding");

    // A multiple of 4, so that no quad is split between two calls; the chunk size also keeps the
    // length well inside an int.
    constexpr std::size_t kChunk = 4 * 16384;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    std::vector<unsigned char> buf(kChunk / 4 * 3);
    for (std::size_t pos = 0; pos < clean.size(); pos += kChunk) {
        const std::size_t n = std::min(kChunk, clean.size() - pos);
        const int got =
            EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(clean.data() + pos),
                            static_cast<int>(n));
        if (got < 0) throw FormatError("not a Base64 text");
        out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(got));
    }
    // For example "TQ==" decodes to three bytes, and taking off the two padding bytes leaves the
    // single letter M. The subtraction cannot underflow, because padding implies at least one full
    // quad.
    out.resize(out.size() - pad);  // EVP_DecodeBlock counts the padding as zero bytes
    return out;
}

// ---- gzip -----------------------------------------------------------------------------------

constexpr int kGzipWindow = 15 + 16;  // zlib: 32 KiB window, gzip wrapper

// Releases zlib's inflate state on each return and throw of InflateInto. It is created only after
// inflateInit2 has succeeded.
struct InflateGuard {
    z_stream* zs;
    ~InflateGuard() { inflateEnd(zs); }
};

// Keeps running out of memory apart from bad data: the first becomes bad_alloc, any other zlib
// code a FormatError with the given text.
[[noreturn]] void ThrowZlib(int ret, const char* what) {
    if (ret == Z_MEM_ERROR) throw std::bad_alloc();
    throw FormatError(what);
}

// Tests for the two gzip signature bytes, to tell a further member from other trailing bytes,
// which InflateInto ignores.
bool StartsGzipMember(const z_stream& zs) {
    return zs.avail_in >= 2 && zs.next_in[0] == 0x1F && zs.next_in[1] == 0x8B;
}

// Fills `out` with the first out.size() bytes held by the gzip members in `data`; returns how
// many bytes the members supplied (the rest of `out` is left as it was).
std::size_t InflateInto(std::string_view data, std::string& out) {
    // With no bytes wanted, the gzip data is not looked at, so a zero length prefix gives empty
    // text whatever follows it.
    if (out.empty()) return 0;
    // zlib counts input in an unsigned int, and a larger size would be silently narrowed by the
    // cast below.
    if (data.size() > UINT_MAX) throw FormatError("gzip data too large");
    z_stream zs{};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    if (int ret = inflateInit2(&zs, kGzipWindow); ret != Z_OK) ThrowZlib(ret, "gzip init failed");
    InflateGuard guard{&zs};

    const std::size_t n = out.size();
    std::size_t produced = 0;
    int ret = Z_OK;
    while (produced < n) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(n - produced);
        ret = inflate(&zs, Z_NO_FLUSH);
        // Computed before the result code is examined, because inflate may deliver bytes in the
        // same call that reports the end of the member.
        produced = n - zs.avail_out;
        if (ret == Z_STREAM_END) {
            if (produced == n || !StartsGzipMember(zs)) return produced;  // the rest stays zero
            // Resetting clears the decoder but leaves the input position alone, so the next
            // inflate call starts at the following member's header.
            inflateReset(&zs);  // a further member follows
            continue;
        }
        // Z_OK means some progress was made. If the input has run out with room still left in
        // `out`, the next call makes none and reports Z_BUF_ERROR.
        if (ret == Z_OK) continue;
        if (ret == Z_BUF_ERROR) throw FormatError("gzip data ends early");
        ThrowZlib(ret, "damaged gzip data");
    }
    // The buffer is full. If the member ends right here, finish it so its trailer (CRC and
    // length) is checked; if it holds more bytes, those are not taken.
    unsigned char extra = 0;
    // Offers a single spare byte of room. If inflate fills it, the member holds more than was
    // asked for and the call returns without reaching the trailer; if it reaches the stream end
    // instead, zlib has checked CRC and length.
    for (;;) {
        zs.next_out = &extra;
        zs.avail_out = 1;
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret == Z_STREAM_END || zs.avail_out == 0) return n;
        if (ret == Z_OK) continue;
        if (ret == Z_BUF_ERROR) throw FormatError("gzip data ends early");
        ThrowZlib(ret, "damaged gzip data");
    }
}

// Returns `offset` zero bytes followed by one complete gzip member. The caller fills the gap,
// which saves copying the compressed data to put a prefix before it.
std::string GzipMember(std::string_view bytes, std::size_t offset) {
    z_stream zs{};
    if (int ret = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8,
                               Z_DEFAULT_STRATEGY);
        ret != Z_OK) {
        ThrowZlib(ret, "gzip init failed");
    }
    // deflateBound needs the initialised stream, as the bound depends on its settings. With that
    // much room a single deflate call with Z_FINISH can complete, so anything other than
    // Z_STREAM_END below is an error.
    std::string out(offset + deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + offset);
    zs.avail_out = static_cast<uInt>(out.size() - offset);
    const int ret = deflate(&zs, Z_FINISH);
    // Read before deflateEnd, which gives up the stream's state; the result code is examined only
    // after that release.
    const std::size_t total = zs.total_out;
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) ThrowZlib(ret, "gzip compression failed");
    out.resize(offset + total);
    return out;
}

// ---- AES ------------------------------------------------------------------------------------

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string Aes(std::string_view in, bool encrypt, const DerivedKey& k) {
    // OpenSSL takes and returns lengths as int; the margin of 64 leaves room for the padding.
    if (in.size() > static_cast<std::size_t>(INT_MAX) - 64)
        throw std::length_error("text too long");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::bad_alloc();
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key.data(), k.iv.data(),
                          encrypt ? 1 : 0) != 1) {
        throw std::runtime_error("StringCompressor: cipher init failed");
    }
    // Encryption adds 1 to 16 bytes of padding, so 10 bytes become 16 and 16 bytes become 32. The
    // extra 32 cover that in both directions, and the resize below trims to the real length.
    std::string out(in.size() + 32, '\0');
    int len1 = 0, len2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &len1, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1) {
        // When encrypting, a failure is a library error. When decrypting, it means the final
        // block's padding did not check out, which is reported as bad input.
        if (encrypt) throw std::runtime_error("StringCompressor: encryption failed");
        throw FormatError(
            "cipher text does not decrypt: padding error (wrong key or damaged text)");
    }
    out.resize(static_cast<std::size_t>(len1 + len2));
    return out;
}

// ---- JSON -----------------------------------------------------------------------------------

// Walks a document without building it and stops at the first level beyond the limit, so the
// recursive readers and writers never see an arbitrarily deep document.
class DepthGuard final : public nlohmann::json_sax<json> {
  public:
    // Lets the caller tell a stop caused by depth from one caused by a syntax error, since
    // sax_parse returns false for both.
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) override {
        return false;  // the real parse reports it
    }

  private:
    int depth_ = 0;
    // Arrays and objects count alike, and a document exactly at the limit passes. Returning false
    // makes the parser stop at once.
    bool Enter() {
        if (++depth_ > StringCompressor::kMaxNestingDepth) tooDeep = true;
        return !tooDeep;
    }
    bool Leave() {
        --depth_;
        return true;
    }
};

[[noreturn]] void ThrowTooDeep() {
    throw FormatError("document nested deeper than " +
                      std::to_string(StringCompressor::kMaxNestingDepth) + " levels");
}

// Removes null members from objects at any level but keeps null array elements, whose removal
// would shift the others: {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}. A null root
// stays null. The explicit work list replaces recursion.
void StripNulls(json& root) {
    std::vector<json*> pending{&root};
    while (!pending.empty()) {
        json* v = pending.back();
        pending.pop_back();
        if (v->is_object()) {
            for (auto it = v->begin(); it != v->end();) {
                if (it->is_null()) {
                    it = v->erase(it);
                } else {
                    // The stored pointer stays valid while siblings are erased, because the
                    // default json object is a std::map, whose other nodes do not move.
                    if (it->is_structured()) pending.push_back(&*it);
                    ++it;
                }
            }
        } else if (v->is_array()) {
            for (json& e : *v) {
                if (e.is_structured()) pending.push_back(&e);
            }
        }
    }
}

// ---- Files ----------------------------------------------------------------------------------

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Falls back to EIO when errno was left at 0, since error code 0 would read as success.
[[noreturn]] void ThrowFileError(int err, const std::string& what) {
    throw std::system_error(err ? err : EIO, std::generic_category(), what);
}

std::string ReadFileBytes(const std::string& path) {
    errno = 0;
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) ThrowFileError(errno, "cannot open " + path);
    std::string bytes;
    std::array<char, 65536> buf;
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), f.get());
        bytes.append(buf.data(), got);
        // A short read means either end of file or an error, and only ferror tells them apart.
        if (got < buf.size()) {
            if (std::ferror(f.get())) ThrowFileError(errno, "cannot read " + path);
            break;
        }
    }
    return bytes;
}

// Replaces the file's contents with `a` followed directly by `b`. Taking two pieces lets the
// caller add a line end without copying the text.
void WriteFileBytes(const std::string& path, std::string_view a, std::string_view b) {
    errno = 0;
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw) ThrowFileError(errno, "cannot open " + path + " for writing");
    File f(raw, &std::fclose);
    const bool ok = std::fwrite(a.data(), 1, a.size(), raw) == a.size() &&
                    std::fwrite(b.data(), 1, b.size(), raw) == b.size();
    // Saved now because fclose may overwrite errno; a failed write is then reported with its own
    // cause.
    const int err = errno;
    // Buffered data may reach the disk only on closing, so the result of fclose counts as part of
    // the write. release() keeps the smart pointer from closing the file a second time.
    if (std::fclose(f.release()) != 0 || !ok)
        ThrowFileError(ok ? errno : err, "cannot write " + path);
}

// A name relative to a folder must stay inside it: not empty, not absolute, no ".." part.
void CheckRelativeName(std::string_view name, const char* what) {
    const std::string n(name);
    if (n.empty()) throw std::invalid_argument(std::string(what) + ": empty file name");
    // The file functions take C strings, so a NUL would cut the path short and open a different
    // name from the one checked.
    if (n.find('\0') != std::string::npos) {
        throw std::invalid_argument(std::string(what) + ": file name contains NUL");
    }
    if (n.front() == '/' || n.front() == '\\') {
        throw std::invalid_argument(std::string(what) + ": file name is absolute: " + n);
    }
    std::size_t start = 0;
    while (start <= n.size()) {
        const std::size_t end = std::min(n.find_first_of("/\\", start), n.size());
        // Compares whole parts between separators: "a/../b" is refused while "a..b" is allowed.
        // Slash and backslash both separate, whatever the platform.
        if (n.compare(start, end - start, "..") == 0) {
            throw std::invalid_argument(std::string(what) + ": file name leaves its folder: " + n);
        }
        start = end + 1;
    }
}

}  // namespace

// ---- detail ---------------------------------------------------------------------------------

namespace detail {

// Parses twice: the first pass only measures depth, and the second builds the value and throws
// json's own exception on a syntax error. That is why the result of sax_parse is not used.
json ParseJson(std::string_view text, bool ignoreNulls) {
    DepthGuard guard;
    json::sax_parse(text.begin(), text.end(), &guard);
    if (guard.tooDeep) ThrowTooDeep();
    json value = json::parse(text.begin(), text.end());
    if (ignoreNulls) StripNulls(value);
    return value;
}

// Gives compact single-line output with non-ASCII text kept as UTF-8. Ill-formed UTF-8 in a string
// is replaced; the library's default would throw.
std::string DumpJson(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string DecodeTextBytes(std::string_view b) {
    // substr shortens itself at the end of the data, so input smaller than the mark compares
    // unequal and does not throw.
    auto starts = [b](std::string_view bom) { return b.substr(0, bom.size()) == bom; };
    using namespace std::string_view_literals;
    // Must come before the UTF-16 test, because FF FE is also the start of this mark. The sv
    // suffix keeps the zero bytes, which a plain C string would end at.
    if (starts("\xFF\xFE\x00\x00"sv)) return Utf32ToUtf8(b.substr(4), false);
    if (starts("\x00\x00\xFE\xFF"sv)) return Utf32ToUtf8(b.substr(4), true);
    if (starts("\xEF\xBB\xBF"sv)) return SanitizeUtf8(std::string(b.substr(3)));
    if (starts("\xFF\xFE"sv)) return Utf16ToUtf8(b.substr(2), false);
    if (starts("\xFE\xFF"sv)) return Utf16ToUtf8(b.substr(2), true);
    return SanitizeUtf8(std::string(b));
}

std::string ReadTextResource(std::string_view name) {
    CheckRelativeName(name, "DDEstring");
    const std::string base = eng::Application::dataPath() + "/resources/" + std::string(name);
    // The first existing file wins, so "a.txt" hides "a.json"; the empty entry at the end tries
    // the name exactly as given.
    for (const char* ext : {".txt", ".json", ".bytes", ""}) {
        // With an error code, a candidate that is missing or cannot be examined is skipped and
        // does not throw.
        std::error_code ec;
        if (std::filesystem::is_regular_file(base + ext, ec)) {
            return DecodeTextBytes(ReadFileBytes(base + ext));
        }
    }
    throw std::system_error(ENOENT, std::generic_category(),
                            "no built-in text resource named " + std::string(name));
}

std::string RawAssetPath(std::string_view fileName) {
    CheckRelativeName(fileName, "raw asset");
    return eng::Application::streamingAssetsPath() + "/" + std::string(fileName);
}

void LogParseFailure(std::string_view fileName, std::string_view error) {
    eng::Debug::LogError("<color=red>!!!!!!! 解析配置" + std::string(fileName) + "出错</color>");
    eng::Debug::LogError(error);
}

}  // namespace detail

// ---- Text transforms ------------------------------------------------------------------------

std::string StringCompressor::CompressString(std::string_view text) {
    // The prefix is read back as a signed 32-bit number, so a longer text would come out negative.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw FormatError("text too long for the 32-bit length prefix");
    }
    std::string block = GzipMember(text, 4);
    const auto n = static_cast<std::uint32_t>(text.size());
    // Stores the UTF-8 byte count, lowest byte first: 300 is written as 2C 01 00 00.
    for (int k = 0; k < 4; ++k)
        block[static_cast<std::size_t>(k)] = static_cast<char>(n >> (8 * k));
    return Base64Encode(block);
}

std::string StringCompressor::DecompressString(std::string_view compressedText,
                                               std::int32_t maxLength) {
    const std::string block = Base64Decode(compressedText);
    if (block.size() < 4) throw FormatError("compressed form shorter than its length prefix");
    std::uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(block[std::size_t(k)]);
    const auto n = static_cast<std::int32_t>(u);
    if (n < 0) throw FormatError("negative length prefix in compressed form");
    // Checked before the buffer is allocated, so a damaged prefix cannot ask for more memory than
    // the caller permits.
    if (n > maxLength) {
        throw FormatError("length prefix " + std::to_string(n) + " exceeds the limit of " +
                          std::to_string(maxLength) + " bytes");
    }
    // The prefix fixes the size handed to InflateInto: a stream that yields less leaves zero bytes
    // at the end, and one that yields more is cut off.
    std::string out(static_cast<std::size_t>(n), '\0');
    const std::size_t produced = InflateInto(std::string_view(block).substr(4), out);
    // Only the inflated bytes can be ill-formed; the zero fill after them is ASCII.
    if (IsValidUtf8(std::string_view(out).substr(0, produced))) return out;
    // Only the inflated part is repaired and the zero fill is put back after it. The result can
    // exceed the prefixed length, since each U+FFFD takes three bytes.
    return SanitizeUtf8(out.substr(0, produced)) + out.substr(produced);
}

namespace {
std::string EncryptWith(std::string_view clearText, const DerivedKey& key) {
    return Base64Encode(Aes(Utf8ToUtf16LE(clearText), true, key));
}

std::string DecryptWith(std::string_view cipherText, const DerivedKey& key) {
    std::string repaired(cipherText);
    // A "+" turns into a space when Base64 text passes through URL form decoding. Base64Decode
    // would skip that space and lose a character, so it is restored first. Spaces used merely as
    // layout therefore break the text, while line ends and tabs are still skipped.
    std::replace(repaired.begin(), repaired.end(), ' ', '+');
    const std::string cipher = Base64Decode(repaired);
    // Padded CBC output has at least one block, even for empty text, so an empty input cannot be a
    // valid cipher text.
    if (cipher.empty() || cipher.size() % 16 != 0) {
        throw FormatError("cipher text is not a whole number of 16-byte blocks");
    }
    return Utf16ToUtf8(Aes(cipher, false, key), false);
}
}  // namespace

std::string StringCompressor::Encrypt(std::string_view clearText) {
    return EncryptWith(clearText, Key());
}

// Derives the key anew on each call, unlike the overload above, which uses the cached one; this
// cost counts when many short texts are handled.
std::string StringCompressor::Encrypt(std::string_view clearText, const Secret& secret) {
    return EncryptWith(clearText, KeyOf(secret));
}

std::string StringCompressor::Decrypt(std::string_view cipherText) {
    return DecryptWith(cipherText, Key());
}

std::string StringCompressor::Decrypt(std::string_view cipherText, const Secret& secret) {
    return DecryptWith(cipherText, KeyOf(secret));
}

// Packs the model as CBOR before Base64, so the result is read back by DeserializeObject and not
// by the JSON text functions.
std::string StringCompressor::SerializeModel(const json& model) {
    const std::vector<std::uint8_t> cbor = json::to_cbor(model);
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(cbor.data()), cbor.size()));
}

json StringCompressor::DeserializeObject(std::string_view str) {
    const std::string bytes = Base64Decode(str);
    DepthGuard guard;
    // Applies the same depth limit to the binary form; damaged CBOR is left for from_cbor below to
    // report.
    json::sax_parse(bytes.begin(), bytes.end(), &guard, json::input_format_t::cbor);
    if (guard.tooDeep) ThrowTooDeep();
    return json::from_cbor(bytes.begin(), bytes.end());
}

// ---- Object codec ---------------------------------------------------------------------------

std::string StringCompressor::ECstring_dyn(const json& list, bool compressString) {
    if (!list.is_array()) throw std::invalid_argument("ECstring_dyn: the list is not a JSON array");
    std::string text = detail::DumpJson(list);
    return compressString ? CompressString(text) : text;
}

// The flag must match the one given to ECstring_dyn, as nothing in the text records whether it was
// compressed. Null elements are kept.
json StringCompressor::DDstring_dyn(std::string_view Text, bool compressString) {
    json value = compressString ? detail::ParseJson(DecompressString(Text), false)
                                : detail::ParseJson(Text, false);
    if (!value.is_array()) throw FormatError("DDstring_dyn: the JSON document is not an array");
    return value;
}

// Takes ownership of the stream, which is destroyed when this function ends, also when it throws.
std::string StringCompressor::ReadWholeStream(std::unique_ptr<std::istream> stream) {
    if (!stream) throw std::invalid_argument("CreateFromJsonStream: no stream");
    std::string bytes{std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()};
    if (stream->bad()) throw std::system_error(EIO, std::generic_category(), "stream read failed");
    return bytes;
}

// ---- Files ----------------------------------------------------------------------------------

void StringCompressor::WriteStringBasic(const std::string& fullPath, std::string_view str,
                                        bool ec) {
    // Compression has to come first, because cipher text has no redundancy left to compress. Both
    // forms end in a line feed: the encoded one loses it again in Base64Decode, but plain "abc"
    // reads back as "abc" plus the line feed.
    if (ec) {
        WriteFileBytes(fullPath, Encrypt(CompressString(str)), "\n");
    } else {
        WriteFileBytes(fullPath, str, "\n");
    }
}

std::string StringCompressor::ReadStringBasic(const std::string& fullPath, bool ec) {
    // The byte order mark is handled before decryption, so an encoded file saved again as UTF-16
    // still yields its Base64 text.
    std::string text = detail::DecodeTextBytes(ReadFileBytes(fullPath));
    return ec ? DecompressString(Decrypt(text)) : text;
}

void StringCompressor::WriteString(std::string_view fileName, std::string_view str, bool ec) {
    const std::string path = detail::RawAssetPath(fileName);
    eng::Debug::Log(path);
    WriteStringBasic(path, str, ec);
}

std::string StringCompressor::ReadString(std::string_view fileName, bool ec) {
    const std::string path = detail::RawAssetPath(fileName);
    eng::Debug::Log("ReadString(): " + path);
    return ReadStringBasic(path, ec);
}

void StringCompressor::WriteStringStream(std::string_view fileName, std::string_view ss) {
    WriteStringBasic(detail::RawAssetPath(fileName), ss, false);
}

std::string StringCompressor::ReadStringStream(std::string_view fileName) {
    std::string path = detail::RawAssetPath(fileName);
    if (eng::Application::platform() == "Android") {
        path = "jar:file://" + eng::Application::streamingAssetsPath() + "!/assets/" +
               std::string(fileName);
    }
    return detail::DecodeTextBytes(ReadFileBytes(path));
}

// The file is read and closed before it is opened for writing, because the argument is evaluated
// first. The result is encrypted but not compressed, so it is undone with Decrypt and not with
// ReadString's encoded mode. Running it again on its own output adds a second layer of encryption.
void StringCompressor::ECResTxt(std::string_view res_name) {
    WriteStringStream(res_name, Encrypt(ReadStringStream(res_name)));
}

}  // namespace CompressString
