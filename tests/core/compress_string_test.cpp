/*
 * Checks the string codec from three sides: text transforms, typed object encoding, and files on
 * disk. The helpers at the top build and take apart Base64 and gzip data directly with OpenSSL and
 * zlib, so the expected bytes do not depend on the code under test. Objects pass through JSON,
 * then optional compression, then optional encryption, and decoding undoes the steps in reverse.
 * The file tests share a fixture that points the application's data path at a temporary directory
 * and restores it afterwards, because that path belongs to the whole process.
 */
#include "core/compress_string.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"

namespace {

using CompressString::FormatError;
using CompressString::Serializer;
using CompressString::StringCompressor;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::string_literals;

// A configuration type with a nullable member; members missing from the JSON keep their value.
struct Config {
    // The defaults are markers: a decoded object that still holds 3 or "initial" shows that the
    // member was absent or dropped, while an empty title shows that a null was assigned.
    int level = 3;
    std::optional<std::string> title = "initial";
    bool operator==(const Config&) const = default;
};
void to_json(json& j, const Config& c) {
    // An empty title is written as an explicit null, so both keys are present in the output
    // whatever the value.
    j = json{{"level", c.level}, {"title", c.title ? json(*c.title) : json(nullptr)}};
}
void from_json(const json& j, Config& c) {
    // CheckedGet turns a number outside int into an exception instead of a wrapped value;
    // IntegerMembersRejectNumbersOutOfRange depends on this call.
    if (auto it = j.find("level"); it != j.end()) c.level = CompressString::CheckedGet<int>(*it);
    if (auto it = j.find("title"); it != j.end()) {
        // Null has to be handled first, because get<std::string>() on a null throws type_error.
        c.title = it->is_null() ? std::nullopt : std::optional<std::string>(it->get<std::string>());
    }
}

// Has no JSON conversion, which is the case where SerializeObject must give an empty optional.
struct NotSerializable {
    int x = 0;
};

// The last text needs the s suffix: without it the conversion to std::string would stop at the
// embedded NUL and the bytes after it would never be tested.
const std::vector<std::string> kTexts = {
    "",
    "plain ASCII text, with punctuation: {\"a\":1}",
    "中文配置：砖块与小球，第12关",
    "mixed 🎮 emoji\nwith a NUL\0inside"s,
};

std::string B64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes at the end. For 15 bytes that is 17 / 3 * 4 + 1 = 21, and the resize
    // below cuts it to 20.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Expects padded Base64 in whole quads, without line breaks inside.
std::string B64Decode(std::string_view text) {
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock counts three bytes for each quad, padding included, so one byte is taken off
    // for each '='. For "QUJDRA==" it reports 6, and two padding characters leave the 4 bytes
    // "ABCD".
    out.resize(static_cast<std::size_t>(n) -
               static_cast<std::size_t>(std::count(text.begin(), text.end(), '=')));
    return out;
}

std::string Gzip(std::string_view bytes) {
    z_stream zs{};
    // Window bits of 31 are 15 for the largest window plus 16 to ask for a gzip wrapper instead of
    // a zlib one.
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // The bound is taken after initialisation because it depends on the stream's settings. A
    // buffer of that size lets a single deflate call with Z_FINISH reach the end of the stream.
    std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The compressed form of an arbitrary length prefix and gzip data.
std::string Compressed(std::int32_t prefix, std::string_view gzip) {
    // The prefix is four bytes, lowest first: 258 becomes 02 01 00 00. Going through uint32_t
    // keeps the shift on an unsigned value, so -1 becomes four FF bytes.
    std::string block(4, '\0');
    for (int k = 0; k < 4; ++k) {
        block[std::size_t(k)] = static_cast<char>(static_cast<std::uint32_t>(prefix) >> (8 * k));
    }
    // The prefix is not compared with the gzip data, so tests can build forms in which the two
    // disagree.
    return B64Encode(block + std::string(gzip));
}

// The inverse of the byte order used in Compressed, starting from the highest byte. The block must
// hold at least four bytes; the cast to unsigned char stops bytes of 0x80 and above from being
// sign-extended into the result.
std::int32_t Prefix(std::string_view block) {
    std::uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(block[std::size_t(k)]);
    return static_cast<std::int32_t>(u);
}

// The whole of `member` inflates as exactly one gzip member.
std::string Gunzip(std::string_view member) {
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, 31), Z_OK);
    // A fixed estimate that fits the short texts used here. A text that shrinks to less than about
    // a twentieth would fill the buffer, and the Z_STREAM_END check would then fail.
    std::string out(member.size() * 20 + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    zs.avail_in = static_cast<uInt>(member.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(zs.avail_in, 0u) << "bytes after the gzip member";
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// ---- Text transforms ------------------------------------------------------------------------

TEST(StringCompressorTest, TextTransformsRoundTrip) {
    for (const std::string& t : kTexts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(StringCompressor::DecompressString(StringCompressor::CompressString(t)), t);
        EXPECT_EQ(StringCompressor::Decrypt(StringCompressor::Encrypt(t)), t);
        // The same nesting the object codec uses: compress first, then encrypt, and undo them in
        // the opposite order.
        EXPECT_EQ(StringCompressor::DecompressString(StringCompressor::Decrypt(
                      StringCompressor::Encrypt(StringCompressor::CompressString(t)))),
                  t);
    }
}

TEST(StringCompressorTest, CompressedFormIsPrefixAndOneGzipMember) {
    for (const std::string& t : kTexts) {
        SCOPED_TRACE(t);
        const std::string form = StringCompressor::CompressString(t);
        // The form is one unbroken line in the standard Base64 alphabet; '-' and '_' would belong
        // to the URL variant.
        EXPECT_EQ(form.find_first_of("\r\n -_"), std::string::npos);
        const std::string block = B64Decode(form);
        // Four prefix bytes and two gzip magic bytes are the least that the checks below read, so
        // the test has to stop here if there are fewer.
        ASSERT_GE(block.size(), 6u);
        // The prefix counts UTF-8 bytes, not characters: one Chinese character in these texts
        // counts as three.
        EXPECT_EQ(Prefix(block), static_cast<std::int32_t>(t.size()));
        EXPECT_EQ(block.substr(4, 2), "\x1f\x8b");
        EXPECT_EQ(Gunzip(std::string_view(block).substr(4)), t);
    }
}

TEST(StringCompressorTest, LengthPrefixDecidesTheTextLength) {
    const std::string gz = Gzip("abc");
    struct Case {
        std::int32_t prefix;
        std::string expected;
    };
    // The prefix, not the gzip data, sets the length. With "abc" inside, 2 cuts the text to "ab"
    // and 5 appends two NUL bytes.
    const Case cases[] = {{0, ""}, {2, "ab"}, {3, "abc"}, {5, "abc\0\0"s}};
    for (const Case& c : cases) {
        EXPECT_EQ(StringCompressor::DecompressString(Compressed(c.prefix, gz)), c.expected)
            << c.prefix;
    }
    // Ill-formed UTF-8 becomes U+FFFD; the zero fill stays.
    EXPECT_EQ(StringCompressor::DecompressString(Compressed(4, Gzip("a\xff"))),
              "a\xEF\xBF\xBD\0\0"s);
    // Two members are one stream of bytes.
    EXPECT_EQ(StringCompressor::DecompressString(Compressed(6, gz + Gzip("def"))), "abcdef");
}

TEST(StringCompressorTest, ZeroFillReachesTheLimitAndNoFurther) {
    const std::string gz = Gzip("abc");
    // The limit itself is still accepted, so three bytes of data come back as a text of the full
    // permitted length, filled with zeros.
    const std::string text = StringCompressor::DecompressString(
        Compressed(StringCompressor::kMaxDecompressedLength, gz));
    ASSERT_EQ(text.size(), std::size_t(StringCompressor::kMaxDecompressedLength));
    EXPECT_EQ(text.substr(0, 4), "abc\0"s);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_THROW(StringCompressor::DecompressString(
                     Compressed(StringCompressor::kMaxDecompressedLength + 1, gz)),
                 FormatError);
    // A negative prefix is an error, not a huge unsigned length and not an empty text. The two
    // values cover all bits set and the sign bit alone.
    EXPECT_THROW(StringCompressor::DecompressString(Compressed(-1, gz)), FormatError);
    EXPECT_THROW(StringCompressor::DecompressString(Compressed(INT32_MIN, gz)), FormatError);
}

// A few bytes of input cannot make the decoder allocate more than a text of the toolkit needs:
// the default limit is 1 MiB, and a caller that needs more names its own limit.
TEST(StringCompressorTest, ALengthPrefixBeyondTheLimitIsRefused) {
    const std::string gz = Gzip("abc");
    constexpr std::int32_t kMiB = 1024 * 1024;
    EXPECT_EQ(StringCompressor::kMaxDecompressedLength, kMiB);
    // 32 characters: the prefix and the gzip member of no bytes at all.
    const std::string claims64MiB = Compressed(64 * kMiB, Gzip(""));
    // 4 prefix bytes and a 20-byte gzip member make 24 bytes, and 24 / 3 * 4 = 32 characters
    // without padding.
    ASSERT_EQ(claims64MiB.size(), 32u);
    EXPECT_THROW(StringCompressor::DecompressString(claims64MiB), FormatError);
    EXPECT_THROW(StringCompressor::DecompressString(Compressed(INT32_MAX, gz)), FormatError);
    EXPECT_THROW(StringCompressor::DecompressString(Compressed(kMiB + 1, gz)), FormatError);
    // A caller's own limit, above or below the default, moves the bound and nothing else.
    const struct {
        // The limit is inclusive: with a limit of 3 a prefix of 3 passes and 4 is refused, and a
        // limit of 0 still admits a prefix of 0.
        std::int32_t limit, prefix;
        bool accepted;
    } cases[] = {
        {2 * kMiB, 2 * kMiB, true},
        {2 * kMiB, 2 * kMiB + 1, false},
        {3, 3, true},
        {3, 4, false},
        {0, 0, true},
        {0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.prefix));
        const std::string form = Compressed(c.prefix, gz);
        if (c.accepted) {
            const std::string text = StringCompressor::DecompressString(form, c.limit);
            ASSERT_EQ(text.size(), std::size_t(c.prefix));
            // Cutting the expected text to the result's size lets one check serve short and long
            // prefixes; for the 2 MiB case it compares just the three real bytes ahead of the zero
            // fill.
            EXPECT_EQ(text.substr(0, 3), std::string("abc").substr(0, text.size()));
        } else {
            EXPECT_THROW(StringCompressor::DecompressString(form, c.limit), FormatError);
        }
    }
}

TEST(StringCompressorTest, DecompressStringRejectsDamagedForms) {
    const std::string gz = Gzip("some configuration text");
    // The true length, 23, is used as the prefix so that a refusal comes from the damaged data and
    // not from a length that disagrees.
    const auto n = static_cast<std::int32_t>(std::string_view("some configuration text").size());
    std::string badMagic = gz;
    badMagic[0] = 'x';
    std::string badCrc = gz;
    // A gzip member ends with a four-byte CRC and a four-byte size, so the eighth byte from the
    // end is the first of the CRC. XOR with a nonzero value is sure to change it.
    badCrc[gz.size() - 8] = static_cast<char>(badCrc[gz.size() - 8] ^ 0x55);
    const std::string cases[] = {
        "not Base64!",
        "QUJD",                                      // three bytes: no room for the prefix
        "QUJDRA=",                                   // incomplete quad
        "QU=JDRA=",                                  // padding inside
        Compressed(n, badMagic),                     // not a gzip member
        Compressed(n, badCrc),                       // the member's check fails
        Compressed(n, gz.substr(0, 12)),             // data ends early
        Compressed(n, gz.substr(0, gz.size() - 4)),  // trailer cut off
        Compressed(n, ""),
    };
    for (const std::string& c : cases) {
        EXPECT_THROW(StringCompressor::DecompressString(c), FormatError) << c;
    }
}

TEST(StringCompressorTest, DecodersSkipWhiteSpace) {
    const std::string t = "written by WriteStringBasic";
    const std::string compressed = StringCompressor::CompressString(t);
    const std::string encrypted = StringCompressor::Encrypt(t);
    EXPECT_EQ(StringCompressor::DecompressString(compressed + "\n"), t);
    // The break falls after two whole quads, so this covers white space between quads as well as
    // at the end of the text.
    EXPECT_EQ(StringCompressor::DecompressString(compressed.substr(0, 8) + "\r\n\t" +
                                                 compressed.substr(8) + "\r\n"),
              t);
    EXPECT_EQ(StringCompressor::Decrypt(encrypted + "\n"), t);
}

// The first text of the series "<stem> 0", "<stem> 1", ... whose form contains a '+'.
template <class F>
std::string TextWithPlus(const std::string& stem, F form) {
    // The loop has no upper bound. It relies on the form changing with the number, so that a '+'
    // turns up sooner or later; a form function that can never produce one would keep it running.
    for (int i = 0;; ++i) {
        std::string t = stem + " " + std::to_string(i);
        if (form(t).find('+') != std::string::npos) return t;
    }
}

TEST(StringCompressorTest, DecryptRepairsSpacesButDecompressDoesNot) {
    // A text whose form contains a '+' is needed here: without one the replacement below would
    // change nothing, and the test would pass without testing the repair.
    const std::string et = TextWithPlus(
        "encrypted", [](const std::string& t) { return StringCompressor::Encrypt(t); });
    std::string damaged = StringCompressor::Encrypt(et);
    std::replace(damaged.begin(), damaged.end(), '+', ' ');
    EXPECT_EQ(StringCompressor::Decrypt(damaged), et);

    const std::string ct = TextWithPlus("compressed", StringCompressor::CompressString);
    damaged = StringCompressor::CompressString(ct);
    std::replace(damaged.begin(), damaged.end(), '+', ' ');
    // Damage may show up as an exception or as a different text, depending on which characters
    // were lost. Both are accepted; the one failure is getting the original back.
    try {
        EXPECT_NE(StringCompressor::DecompressString(damaged), ct);
    } catch (const FormatError&) {
    }
}

TEST(StringCompressorTest, FixedInputGivesFixedEncryptedForm) {
    // Computed independently (Python hashlib PBKDF2-HMAC-SHA1, `openssl enc -aes-256-cbc` of the
    // UTF-16LE bytes). The secrets are passed to the codec, so the forms hold in every build
    // whatever password and salt it was configured with.
    using CompressString::Secret;
    // Each of these salts is 13 bytes long, the length the codec insists on; the loop at the end
    // of the test shows 12 and 14 being refused.
    const Secret development{"dev-only-password", "dev-salt-13by"};
    const Secret other{"known-answer password", "kat-salt-13by"};
    const Secret emptyPassword{"", "0123456789abc"};
    // The sizes follow from UTF-16 and 16-byte blocks. "Hello, 世界!" is 10 code units, so 20 bytes,
    // padded to 32, which gives 44 Base64 characters; "配置" is 4 bytes, padded to 16, which gives
    // 24.
    struct Case {
        Secret secret;
        std::string text, form;
    } cases[] = {
        {development, "Hello, 世界!", "b3wpEUXTsjecZb0DGa5m4sT0kjNjBW0Ns/cG15+wwdQ="},
        {development, "", "zEckBhnrX4Mng7Lx/M7IRg=="},
        {other, "Hello, 世界!", "f7NevK09KqESa41v/CLTr5rZidkXRHT/DFutN3ERtbU="},
        {emptyPassword, "配置", "xO02P4a8CCPL9A9YLVf5Ap=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(StringCompressor::Encrypt(c.text, c.secret), c.form);
        EXPECT_EQ(StringCompressor::Decrypt(c.form, c.secret), c.text);
    }
    // A form made under one secret does not decrypt under another (this one fails its padding).
    EXPECT_THROW(StringCompressor::Decrypt(cases[0].form, other), FormatError);
    // A salt of the wrong length is a mistake in the call, so it is reported as invalid_argument
    // in both directions, unlike the FormatError for text that does not decode.
    for (std::string_view salt : {"", "twelve bytes", "fourteen bytes"}) {
        EXPECT_THROW(StringCompressor::Encrypt("x", Secret{"p", salt}), std::invalid_argument);
        EXPECT_THROW(StringCompressor::Decrypt(cases[0].form, Secret{"p", salt}),
                     std::invalid_argument);
    }
}

// The only test that reads the build settings: the calls without a secret use them.
TEST(StringCompressorTest, EncryptWithoutSecretUsesTheBuildSettings) {
    const CompressString::Secret build{BB_COMPRESS_PASSWORD, BB_COMPRESS_SALT};
    for (const std::string& t : kTexts) {
        SCOPED_TRACE(t);
        const std::string form = StringCompressor::Encrypt(t);
        EXPECT_EQ(form, StringCompressor::Encrypt(t, build));
        // Crossing the two overloads in both directions shows that they can read each other's
        // output, not just that each can read its own.
        EXPECT_EQ(StringCompressor::Decrypt(form, build), t);
        EXPECT_EQ(StringCompressor::Decrypt(StringCompressor::Encrypt(t, build)), t);
    }
}

TEST(StringCompressorTest, DecryptRejectsDamagedForms) {
    // Flipping a bit of the next-to-last block flips the same bit of the padding byte.
    std::string cipher = B64Decode(StringCompressor::Encrypt("Hello, 世界!"));
    // Two cipher blocks are needed for the change below: the 20 bytes of text are followed by 12
    // padding bytes, each of value 0x0C.
    ASSERT_EQ(cipher.size(), 32u);
    // In CBC mode a decrypted block is XORed with the cipher block before it, so flipping the
    // lowest bit of byte 15 turns the final padding byte from 0x0C into 0x0D. That claims 13
    // padding bytes where the 12 real ones hold 0x0C, and the padding check fails.
    cipher[15] = static_cast<char>(cipher[15] ^ 0x01);
    // Lengths of 15 and 33 bytes fall on either side of whole 16-byte blocks, so they are valid
    // Base64 but cannot be cipher text.
    const std::string cases[] = {"", "not Base64!", B64Encode(std::string(15, 'x')),
                                 B64Encode(std::string(33, 'x')), B64Encode(cipher)};
    for (const std::string& c : cases) {
        EXPECT_THROW(StringCompressor::Decrypt(c), FormatError) << c;
    }
}

// ---- Object codec ---------------------------------------------------------------------------

TEST(StringCompressorTest, ObjectCodecRoundTripsEveryForm) {
    const Config c{7, "标题"};
    for (bool compress : {false, true}) {
        for (bool encrypt : {false, true}) {
            SCOPED_TRACE(testing::Message() << compress << encrypt);
            const std::string text = StringCompressor::ECstring(c, compress, encrypt);
            EXPECT_EQ(StringCompressor::DDstring<Config>(text, compress, encrypt), c);
            const std::string bin =
                StringCompressor::ECstringAs(Serializer::Binary, c, compress, encrypt);
            EXPECT_EQ(
                StringCompressor::DDstringAs<Config>(Serializer::Binary, bin, !compress, encrypt),
                c)
                << "the binary form does not consult compressString";
        }
    }
    // The comparison is exact: the JSON has no spaces, its keys are in sorted order, which is how
    // nlohmann::json stores them by default, and Chinese characters are not escaped.
    const std::string text = R"({"level":7,"title":"标题"})";
    EXPECT_EQ(StringCompressor::ECstring(c, false, false), text);
    EXPECT_EQ(StringCompressor::ECstring(c, true, false), StringCompressor::CompressString(text));
    EXPECT_EQ(StringCompressor::ECstring(c, false, true), StringCompressor::Encrypt(text));
    EXPECT_EQ(StringCompressor::ECstring(c, true, true),
              StringCompressor::Encrypt(StringCompressor::CompressString(text)));
    // An empty title is kept as an explicit null on writing; dropping nulls is something the plain
    // reader does.
    EXPECT_EQ(StringCompressor::ECstring(Config{3, std::nullopt}, false, false),
              R"({"level":3,"title":null})");
}

TEST(StringCompressorTest, PlainJsonIgnoresNullsCompressedJsonAssignsThem) {
    // One text gives two results. Plain JSON loses its null members before conversion, so title
    // keeps "initial"; compressed JSON keeps them, so title is emptied. The encrypted cases show
    // that encryption does not affect which rule applies.
    const std::string text = R"({"level":5,"title":null})";
    const std::string compressed = StringCompressor::CompressString(text);
    // The extra parentheses around Config{...} are required, since the preprocessor would
    // otherwise split the macro argument at the comma inside the braces.
    EXPECT_EQ(StringCompressor::DDstring<Config>(text, false, false), (Config{5, "initial"}));
    EXPECT_EQ(StringCompressor::DDstring<Config>(compressed, true, false),
              (Config{5, std::nullopt}));
    EXPECT_EQ(StringCompressor::DDstring<Config>(StringCompressor::Encrypt(text), false, true),
              (Config{5, "initial"}));
    EXPECT_EQ(StringCompressor::DDstring<Config>(StringCompressor::Encrypt(compressed), true, true),
              (Config{5, std::nullopt}));

    // Null members go at every depth; null array elements stay.
    EXPECT_EQ(
        StringCompressor::DDstring<json>(R"({"a":null,"b":[null,{"c":null,"d":1}]})", false, false),
        json::parse(R"({"b":[null,{"d":1}]})"));
    // A null at the top level is not a member to be dropped: it means that there is no object,
    // with or without compression.
    EXPECT_EQ(StringCompressor::DDstring<Config>("null", false, false), std::nullopt);
    EXPECT_EQ(
        StringCompressor::DDstring<Config>(StringCompressor::CompressString("null"), true, false),
        std::nullopt);
}

TEST(StringCompressorTest, JsonThatDoesNotFitReachesTheCaller) {
    // Errors of the JSON library pass through unchanged, so callers have to expect them beside
    // FormatError. The last case differs because "{}" is not Base64 and fails in decompression,
    // before JSON parsing starts.
    EXPECT_THROW(StringCompressor::DDstring<Config>(R"({"level":"x"})", false, false),
                 json::type_error);
    EXPECT_THROW(StringCompressor::DDstring<Config>(R"({"level":)", false, false),
                 json::parse_error);
    EXPECT_THROW(StringCompressor::DDstring<Config>("{}", true, false), FormatError);
}

TEST(StringCompressorTest, IntegerMembersRejectNumbersOutOfRange) {
    struct Case {
        const char* json;
        // Using 0 as the mark for rejection means that a valid level of 0 cannot be listed in this
        // table.
        int level;  // 0: rejected
    };
    // Fractions are cut toward zero before the range is judged: 2147483647.9 becomes INT32_MAX and
    // passes, while 2147483648 fails. The last number does not fit 64 bits, so the parser holds it
    // as a double, and that path is checked too.
    const Case cases[] = {
        {R"({"level":-2147483648})", INT32_MIN},
        {R"({"level":2147483647.9})", INT32_MAX},
        {R"({"level":-7.9})", -7},
        {R"({"level":2147483648})", 0},
        {R"({"level":-2147483649.0})", 0},
        {R"({"level":1e300})", 0},
        {R"({"level":18446744073709551615})", 0},
        {R"({"level":888888888888888888888883})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.level != 0) {
            EXPECT_EQ(StringCompressor::DDstring<Config>(c.json, false, false)->level, c.level);
        } else {
            EXPECT_THROW(StringCompressor::DDstring<Config>(c.json, false, false),
                         json::out_of_range);
        }
    }
    EXPECT_EQ(CompressString::CheckedGet<std::uint8_t>(json(255)), 255);
    EXPECT_THROW(CompressString::CheckedGet<std::uint8_t>(json(-1)), json::out_of_range);
    // A negative value is refused for an unsigned target whether JSON holds it as an integer, as
    // above, or as a floating-point number, as here.
    EXPECT_THROW(CompressString::CheckedGet<std::uint64_t>(json(-1.0)), json::out_of_range);
    // 1e300 is refused for an int member in the table above, but a double can hold it and gets it
    // unchanged.
    EXPECT_EQ(CompressString::CheckedGet<double>(json(1e300)), 1e300);
}

TEST(StringCompressorTest, BinaryForm) {
    EXPECT_EQ(StringCompressor::SerializeObject(NotSerializable{}), std::nullopt);
    const json model = {{"k", {1, 2.5, "三", nullptr}}};
    const std::optional<std::string> bin = StringCompressor::SerializeObject(model);
    ASSERT_TRUE(bin);
    const std::vector<std::uint8_t> cbor = json::to_cbor(model);
    // The binary form is plain CBOR in Base64, without a length prefix or gzip layer, compared
    // here with the JSON library's own encoder.
    EXPECT_EQ(*bin, B64Encode(std::string(cbor.begin(), cbor.end())));
    EXPECT_EQ(StringCompressor::DeserializeObject(*bin), model);

    // An object that is not a T is an invalid cast; a null gives none.
    const std::string text =
        StringCompressor::ECstringAs(Serializer::Binary, Config{}, false, false);
    EXPECT_THROW(StringCompressor::DDstringAs<int>(Serializer::Binary, text, false, false),
                 json::type_error);
    EXPECT_EQ(StringCompressor::DDstringAs<Config>(
                  Serializer::Binary,
                  StringCompressor::ECstringAs(Serializer::Binary, json(nullptr), false, false),
                  false, false),
              std::nullopt);

    // The byte 0xFF is CBOR's "break" code and cannot start a value, so the parser's own error
    // comes through.
    EXPECT_THROW(StringCompressor::DeserializeObject(B64Encode("\xff\xff")), json::parse_error);
    // The byte 0x81 opens an array of one element, so this is well-formed CBOR: the integer 0
    // inside 200 arrays. It is refused for its depth, which is why the error is FormatError and
    // not parse_error.
    EXPECT_THROW(StringCompressor::DeserializeObject(B64Encode(std::string(200, '\x81') + '\0')),
                 FormatError);
}

TEST(StringCompressorTest, UntypedListKeepsNulls) {
    const json list = {1, "二", nullptr, {{"k", nullptr}}};
    // The null inside the object survives as well as the null element, unlike in the plain JSON
    // path of DDstring.
    EXPECT_EQ(StringCompressor::ECstring_dyn(list, false), R"([1,"二",null,{"k":null}])");
    for (bool compress : {false, true}) {
        EXPECT_EQ(StringCompressor::DDstring_dyn(StringCompressor::ECstring_dyn(list, compress),
                                                 compress),
                  list);
    }
    // A root that is not an array is refused both ways, but with different types: FormatError for
    // text being read, invalid_argument for a value passed in to be written.
    EXPECT_THROW(StringCompressor::DDstring_dyn(R"({"a":1})", false), FormatError);
    EXPECT_THROW(StringCompressor::ECstring_dyn(json::object(), false), std::invalid_argument);
}

TEST(StringCompressorTest, NestingIsBounded) {
    const int limit = StringCompressor::kMaxNestingDepth;
    // Builds nested empty arrays, for example "[[]]" for a depth of 2.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(StringCompressor::DDstring_dyn(nested(limit), false));
    EXPECT_THROW(StringCompressor::DDstring_dyn(nested(limit + 1), false), FormatError);
    // The same bound holds for DDstring. With 100000 levels the result must be an orderly
    // FormatError and not an exhausted stack.
    EXPECT_THROW(StringCompressor::DDstring<json>(nested(100000), false, false), FormatError);
}

TEST(StringCompressorTest, CreateFromJsonHonoursByteOrderMarks) {
    // The byte-order mark is skipped, and the null title is assigned here, unlike in DDstring on
    // plain JSON.
    EXPECT_EQ(
        StringCompressor::CreateFromJsonString<Config>("\xEF\xBB\xBF{\"level\":9,\"title\":null}"),
        (Config{9, std::nullopt}));
    EXPECT_EQ(StringCompressor::CreateFromJsonString<Config>("null"), std::nullopt);
    // UTF-16LE with its byte-order mark: {"title":"中"}
    const std::string utf16 = "\xFF\xFE{\0\"\0t\0i\0t\0l\0e\0\"\0:\0\"\0\x2d\x4e\"\0}\0"s;
    // The level stays 3 because the text does not name it. The character 中 is U+4E2D, stored low
    // byte first as 2D 4E.
    EXPECT_EQ(
        StringCompressor::CreateFromJsonStream<Config>(std::make_unique<std::istringstream>(utf16)),
        (Config{3, "中"}));
    EXPECT_THROW(StringCompressor::CreateFromJsonStream<Config>(nullptr), std::invalid_argument);
}

// ---- Files ----------------------------------------------------------------------------------

class StringCompressorFiles : public ::testing::Test {
  protected:
    // The process id and the test name keep tests that run at the same time in separate
    // directories. Leftovers are removed before the folders are made, and the current data path
    // has to be saved before it is replaced.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("bb_compress_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "raw");
        fs::create_directories(dir_ / "resources");
        savedDataPath_ = eng::Application::dataPath();
        eng::Application::SetDataPath(dir_.string());
    }
    void TearDown() override {
        // The path is restored before the directory is deleted, so the application is not left
        // pointing at a folder that no longer exists.
        eng::Application::SetDataPath(savedDataPath_);
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& rel) const { return (dir_ / rel).string(); }
    // Reads the stored bytes without the codec, so tests can see byte-order marks and final
    // newlines. A file that cannot be opened gives an empty string, not an error.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Put(const std::string& path, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it back.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir_;
    std::string savedDataPath_;
};

TEST_F(StringCompressorFiles, EncryptedFileReadsBack) {
    const std::string p = Path("save.txt");
    for (const std::string& t : kTexts) {
        SCOPED_TRACE(t);
        StringCompressor::WriteStringBasic(p, t, true);
        // Writing adds a newline after the encoded form. It does not come back in the text below,
        // because the decoders skip white space.
        EXPECT_EQ(Slurp(p), StringCompressor::Encrypt(StringCompressor::CompressString(t)) + "\n");
        EXPECT_EQ(StringCompressor::ReadStringBasic(p, true), t);
    }
    StringCompressor::WriteStringBasic(p, "中文", false);
    EXPECT_EQ(Slurp(p), "中文\n") << "UTF-8, no byte-order mark, emptied first";
    // In a plain file the added newline counts as text, so what is read is one character longer
    // than what was written.
    EXPECT_EQ(StringCompressor::ReadStringBasic(p, false), "中文\n");
    EXPECT_THROW(StringCompressor::ReadStringBasic(Path("missing.txt"), false), std::system_error);
    EXPECT_THROW(StringCompressor::WriteStringBasic(Path("no/such/dir.txt"), "x", false),
                 std::system_error);
}

TEST_F(StringCompressorFiles, ReadingHonoursByteOrderMarks) {
    struct Case {
        std::string bytes, text;
    };
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has to
    // be tried first. The marks are separate literals because a hex escape takes in each hex digit
    // after it: "\xBFa" would be read as one escape.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "a中\n",
         "a中\n"},
        {"\xFF\xFE"
         "a\0\x2d\x4e"s,
         "a中"},
        {"\xFE\xFF"
         "\0a\x4e\x2d"s,
         "a中"},
        {"\xFF\xFE\0\0"
         "a\0\0\0\x2d\x4e\0\0"s,
         "a中"},
        {"\0\0\xFE\xFF"
         "\0\0\0a\0\0\x4e\x2d"s,
         "a中"},
        {"plain \xFF bytes", "plain \xEF\xBF\xBD bytes"},
        {"\xFF\xFE\x00\xD8"s, "\xEF\xBF\xBD"},  // lone surrogate
    };
    for (const Case& c : cases) {
        Put(Path("bom.txt"), c.bytes);
        EXPECT_EQ(StringCompressor::ReadStringBasic(Path("bom.txt"), false), c.text);
    }
}

TEST_F(StringCompressorFiles, RawAssetFilesAndLogLines) {
    const std::string full = Path("raw/cfg.txt");
    eng::LogCapture log;
    // WriteString takes a name relative to the raw folder, while its log line carries the full
    // path; that is why the checks search for the latter.
    StringCompressor::WriteString("cfg.txt", "值", true);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, full), 1);
    EXPECT_EQ(StringCompressor::ReadString("cfg.txt", true), "值");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "ReadString(): " + full), 1);

    // Clearing the capture first makes the emptiness check below speak for the stream variants
    // alone, which write no log lines.
    log.Clear();
    StringCompressor::WriteStringStream("stream.txt", "s");
    EXPECT_EQ(Slurp(Path("raw/stream.txt")), "s\n");
    EXPECT_EQ(StringCompressor::ReadStringStream("stream.txt"), "s\n");
    EXPECT_TRUE(log.entries().empty());
    EXPECT_FALSE(log.Contains("dev-only-password"));
}

TEST_F(StringCompressorFiles, EncryptedResourceIsReadByDDEstring) {
    StringCompressor::WriteStringStream("enc.json", R"({"level":4})");
    StringCompressor::ECResTxt("enc.json");
    // ECResTxt replaces the file with its encrypted form, without compression. The newline from
    // the earlier write is part of the encrypted text, and the new write adds a second one outside
    // it.
    EXPECT_EQ(Slurp(Path("raw/enc.json")), StringCompressor::Encrypt("{\"level\":4}\n") + "\n");
    // ECResTxt leaves its result in the raw folder, whereas DDEstring is given the bare name "enc"
    // and finds the file under resources, so the test copies it over.
    fs::copy_file(Path("raw/enc.json"), Path("resources/enc.json"));
    EXPECT_EQ(StringCompressor::DDEstring<Config>("enc"), (Config{4, "initial"}));
    EXPECT_THROW(StringCompressor::DDEstring<Config>("absent"), std::system_error);
}

TEST_F(StringCompressorFiles, DDFromPathParsesOrLogsTwoErrors) {
    Put(Path("raw/ok.json"), R"({"level":8,"title":null})");
    EXPECT_EQ(StringCompressor::DDFromPath<Config>("ok.json"), (Config{8, std::nullopt}));
    EXPECT_EQ(StringCompressor::DDFromPathBasic<Config>(Path("raw/ok.json")),
              (Config{8, std::nullopt}));
    EXPECT_EQ(StringCompressor::DDFromStreamPath<Config>("ok.json"), (Config{8, std::nullopt}));

    Put(Path("raw/bad.json"), "{not json");
    // Three different causes, a missing file, invalid JSON and a refused name, must end the same
    // way in DDFromPath: an empty result and two error lines, not an exception.
    for (const std::string name : {"missing.json", "bad.json", "../escape.json"}) {
        SCOPED_TRACE(name);
        // A new capture for each name keeps the count of two errors from including those of the
        // previous round.
        eng::LogCapture log;
        EXPECT_EQ(StringCompressor::DDFromPath<Config>(name), std::nullopt);
        std::vector<std::string> errors;
        for (const auto& e : log.entries()) {
            if (e.level == eng::LogLevel::Error) errors.push_back(e.line);
        }
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "<color=red>!!!!!!! 解析配置" + name + "出错</color>");
        EXPECT_FALSE(errors[1].empty());
    }
    // The other two readers do not catch anything: the same kinds of failure reach the caller as
    // exceptions.
    EXPECT_THROW(StringCompressor::DDFromPathBasic<Config>(Path("raw/missing.json")),
                 std::system_error);
    EXPECT_THROW(StringCompressor::DDFromStreamPath<Config>("bad.json"), json::parse_error);
}

TEST_F(StringCompressorFiles, FileNamesStayInsideTheRawAssetsFolder) {
    // The names cover a leading "..", an absolute path, a path that goes down and then climbs out,
    // and the same climb with backslashes, which must count as separators on this platform too.
    for (const std::string name : {"", "../escape.txt", "/etc/hostname", "a/../../b", "a\\..\\b"}) {
        EXPECT_THROW(StringCompressor::WriteString(name, "x", false), std::invalid_argument)
            << name;
        EXPECT_THROW(StringCompressor::ReadStringStream(name), std::invalid_argument) << name;
    }
    // The subfolder is made by the test itself before writing; names that go down into existing
    // folders are allowed.
    fs::create_directories(Path("raw/sub"));
    StringCompressor::WriteStringStream("sub/nested.txt", "n");
    EXPECT_EQ(StringCompressor::ReadStringStream("sub/nested.txt"), "n\n");
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.txt"));
}

}  // namespace
