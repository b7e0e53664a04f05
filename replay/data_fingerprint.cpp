#include "replay/data_fingerprint.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace replay {
namespace {

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool DecidesPlay(std::string_view p) {
    if (p == "layers.json" || p == "assets/BlockConfig.json") return true;
    if (!EndsWith(p, ".json")) return false;
    if (p.starts_with("scenes/") || p.starts_with("templates/")) return true;
    return p.starts_with("assets/BrickConfig") && p.find('/', 7) == std::string_view::npos;
}

FingerprintResult DataFingerprint(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    FingerprintResult result;
    std::vector<std::string> files;
    std::error_code ec;
    if (fs::is_regular_file(folder / "layers.json", ec)) files.emplace_back("layers.json");
    for (const char* sub : {"scenes", "templates", "assets"}) {
        if (!fs::is_directory(folder / sub, ec)) continue;
        fs::recursive_directory_iterator it(folder / sub, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code fileError;
            if (!it->is_regular_file(fileError)) continue;
            const std::string rel = it->path().lexically_relative(folder).generic_string();
            if (DecidesPlay(rel)) files.push_back(rel);
        }
        if (ec) {
            result.error = "cannot list " + (folder / sub).string() + ": " + ec.message();
            return result;
        }
    }
    std::sort(files.begin(), files.end());

    const std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        result.error = "SHA-256 is not available";
        return result;
    }
    std::vector<unsigned char> bytes;
    for (const std::string& rel : files) {
        const fs::path path = folder / rel;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            result.error = "cannot read " + path.string() + ": " + std::strerror(errno);
            return result;
        }
        bytes.clear();
        std::array<unsigned char, 16384> chunk{};
        for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0;)
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        const bool readError = std::ferror(f) != 0;
        std::fclose(f);
        if (readError) {
            result.error = "cannot read " + path.string();
            return result;
        }
        std::array<unsigned char, 8> size{};
        for (std::size_t i = 0; i < size.size(); ++i)
            size[i] =
                static_cast<unsigned char>(static_cast<std::uint64_t>(bytes.size()) >> (8 * i));
        const unsigned char zero = 0;
        EVP_DigestUpdate(ctx.get(), rel.data(), rel.size());
        EVP_DigestUpdate(ctx.get(), &zero, 1);
        EVP_DigestUpdate(ctx.get(), size.data(), size.size());
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length < 8) {
        result.error = "SHA-256 failed";
        return result;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= std::uint64_t{digest[i]} << (8 * i);
    result.value = v;
    return result;
}

}  // namespace replay
