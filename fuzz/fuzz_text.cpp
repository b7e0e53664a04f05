// DecodeTextBytes on arbitrary bytes, and on texts encoded by the target. The first byte chooses:
//   0-5  the rest is the file's bytes, after no mark (0) or the mark of UTF-8 (1), UTF-16 LE (2),
//        UTF-16 BE (3), UTF-32 LE (4) or UTF-32 BE (5): the result must be valid UTF-8, and bytes
//        without a mark that already are valid UTF-8 come out unchanged;
//   6-7  the rest is a list of code points (3 bytes each), encoded by the target in the
//        encoding that byte 1 selects, with its mark: decoding must give back exactly their UTF-8.
#include <nlohmann/json.hpp>

#include "core/compress_string.h"
#include "fuzz/fuzz_common.h"

namespace {

using CompressString::detail::DecodeTextBytes;

bool ValidUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();  // the strict error handler throws on ill-formed UTF-8
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void PutUnit(std::string& out, std::uint32_t u, int bytes, bool big) {
    for (int k = 0; k < bytes; ++k) {
        const int shift = 8 * (big ? bytes - 1 - k : k);
        out += static_cast<char>((u >> shift) & 0xFF);
    }
}

void PutEncoded(std::string& out, char32_t c, int encoding) {
    switch (encoding) {
        case 0:
            PutUtf8(out, c);
            break;
        case 1:
        case 2:
            if (c >= 0x10000) {
                PutUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, encoding == 2);
                PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, encoding == 2);
            } else {
                PutUnit(out, c, 2, encoding == 2);
            }
            break;
        default:
            PutUnit(out, c, 4, encoding == 4);
            break;
    }
}

const std::string_view kMarks[] = {{"", 0},         {"\xEF\xBB\xBF", 3}, {"\xFF\xFE", 2},
                                   {"\xFE\xFF", 2}, {"\xFF\xFE\0\0", 4}, {"\0\0\xFE\xFF", 4}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 8;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode < 6) {
        const std::string bytes = std::string(kMarks[mode]) + std::string(rest);
        const std::string text = DecodeTextBytes(bytes);
        fuzz::Check(ValidUtf8(text), "decoded text is valid UTF-8");
        if (mode == 0 && ValidUtf8(bytes) && !bytes.starts_with("\xEF\xBB\xBF") &&
            !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF") &&
            !bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
            fuzz::Check(text == bytes, "valid UTF-8 without a mark is kept as it is");
        }
        return 0;
    }
    if (rest.empty()) return 0;
    const int encoding = static_cast<unsigned char>(rest[0]) % 5;  // UTF-8, 16 LE/BE, 32 LE/BE
    std::string expected, bytes(kMarks[encoding + 1]);
    for (std::size_t i = 1; i + 3 <= rest.size(); i += 3) {
        char32_t c = (static_cast<unsigned char>(rest[i]) << 16 |
                      static_cast<unsigned char>(rest[i + 1]) << 8 |
                      static_cast<unsigned char>(rest[i + 2])) %
                     0x110000;
        if (c >= 0xD800 && c <= 0xDFFF) c += 0x800;  // no surrogates: they are not characters
        // A UTF-16 LE mark followed by U+0000 reads as the UTF-32 LE mark.
        if (encoding == 1 && expected.empty() && c == 0) continue;
        PutUtf8(expected, c);
        PutEncoded(bytes, c, encoding);
    }
    fuzz::Check(DecodeTextBytes(bytes) == expected, "an encoded text decodes to its characters");
    return 0;
}
