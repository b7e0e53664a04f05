// DecompressString on arbitrary text. The first byte chooses what the rest is: the text itself
// (odd), or the raw block (length prefix and gzip data), Base64-encoded by the target (even), so
// the fuzzer reaches the length and gzip handling. A decoded text must compress back to itself.
#include "core/compress_string.h"
#include "fuzz/fuzz_common.h"

using CompressString::StringCompressor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = (data[0] & 1) ? std::string(rest) : fuzz::Base64(rest);
    try {
        const std::string out = StringCompressor::DecompressString(text);
        if (out.size() <= (1u << 20)) {
            fuzz::Check(
                StringCompressor::DecompressString(StringCompressor::CompressString(out)) == out,
                "DecompressString(CompressString(t)) == t");
        }
    } catch (const CompressString::FormatError&) {
    }
    return 0;
}
