// DecompressString on arbitrary text. Bit 0 of the first byte chooses what the rest is: the text
// itself (set), or the raw block (length prefix and gzip data), Base64-encoded by the target
// (clear), so the fuzzer reaches the length and gzip handling. Bit 1 chooses the limit: the
// default one, or a caller's limit of 64 bytes. A decoded text holds at most as many bytes as the
// limit, each ill-formed one replaced by the 3 bytes of U+FFFD, and compresses back to itself.
#include "core/compress_string.h"
#include "fuzz/fuzz_common.h"

using CompressString::StringCompressor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = (data[0] & 1) ? std::string(rest) : fuzz::Base64(rest);
    const std::int32_t limit = (data[0] & 2) ? 64 : StringCompressor::kMaxDecompressedLength;
    try {
        const std::string out = StringCompressor::DecompressString(text, limit);
        fuzz::Check(out.size() <= 3 * static_cast<std::size_t>(limit),
                    "DecompressString(t, limit) is at most 3 * limit bytes long");
        const auto length = static_cast<std::int32_t>(out.size());
        fuzz::Check(StringCompressor::DecompressString(StringCompressor::CompressString(out),
                                                       length) == out,
                    "DecompressString(CompressString(t), t.size()) == t");
    } catch (const CompressString::FormatError&) {
    }
    return 0;
}
