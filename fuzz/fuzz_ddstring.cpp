// DDstring (and DDstring_dyn) on arbitrary input. The first byte selects:
//   bit 0 compressString, bit 1 encrypt, bit 2 binary serializer,
//   bits 3-4 the result type (a configuration struct, the JSON model, a list of ints, a map of
//         strings),
//   bit 5 wrap: the rest is the innermost payload (JSON text, or CBOR bytes for the binary
//         serializer) and the target builds the text form around it, so the fuzzer reaches the
//         JSON and CBOR readers behind the Base64, gzip and cipher layers;
//   bit 6 DDstring_dyn instead of DDstring.
// Errors the codec documents are fine; anything else (crash, leak, UB, other exception) is not.
#include <map>
#include <vector>

#include "core/compress_string.h"
#include "fuzz/fuzz_common.h"

using CompressString::Serializer;
using CompressString::StringCompressor;
using nlohmann::json;

namespace {

struct Config {
    int level = 3;
    std::optional<std::string> title = "initial";
    std::vector<double> weights;
};
void from_json(const json& j, Config& c) {
    if (auto it = j.find("level"); it != j.end()) c.level = CompressString::CheckedGet<int>(*it);
    if (auto it = j.find("title"); it != j.end()) {
        c.title = it->is_null() ? std::nullopt : std::optional<std::string>(it->get<std::string>());
    }
    c.weights = j.value("weights", c.weights);
}

// A list of integers read with the range check integer members need.
struct IntList {
    std::vector<int> values;
};
void from_json(const json& j, IntList& l) {
    if (!j.is_array()) throw json::type_error::create(302, "IntList needs an array", &j);
    for (const json& e : j) l.values.push_back(CompressString::CheckedGet<int>(e));
}

template <class T>
void Decode(Serializer s, std::string_view text, bool compress, bool encrypt) {
    std::optional<T> value = StringCompressor::DDstringAs<T>(s, text, compress, encrypt);
    if constexpr (std::is_same_v<T, json>) {
        if (value) (void)CompressString::detail::DumpJson(*value);  // the model is well formed
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const bool compress = mode & 1, encrypt = mode & 2, binary = mode & 4, wrap = mode & 32,
               dyn = mode & 64;
    const Serializer s = binary ? Serializer::Binary : Serializer::Json;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (wrap) {
            if (binary && !dyn) {
                text = StringCompressor::CompressString(fuzz::Base64(text));
            } else if (compress) {
                text = StringCompressor::CompressString(text);
            }
            if (encrypt && !dyn) text = StringCompressor::Encrypt(text);
        }
        if (dyn) {
            (void)CompressString::detail::DumpJson(StringCompressor::DDstring_dyn(text, compress));
            return 0;
        }
        switch ((mode >> 3) & 3) {
            case 0:
                Decode<Config>(s, text, compress, encrypt);
                break;
            case 1:
                Decode<json>(s, text, compress, encrypt);
                break;
            case 2:
                Decode<IntList>(s, text, compress, encrypt);
                break;
            default:
                Decode<std::map<std::string, std::string>>(s, text, compress, encrypt);
                break;
        }
    } catch (const CompressString::FormatError&) {
    } catch (const json::exception&) {
    }
    return 0;
}
