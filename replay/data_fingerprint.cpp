/*
 * Collects the relative paths that DecidesPlay accepts, sorts them, and feeds each file's path,
 * size and bytes into a single BoardHash. A listing, open or read failure returns early with
 * `error` set and `value` empty, so a hash over part of the files is never handed out.
 */
#include "replay/data_fingerprint.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "replay/board_hash.h"

namespace replay {
namespace {

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

bool DecidesPlay(std::string_view p) {
    if (p == "layers.json" || p == "assets/BlockConfig.json") return true;
    if (!EndsWith(p, ".json")) return false;
    if (p.starts_with("scenes/") || p.starts_with("templates/")) return true;
    // The search starts just past "assets/", so another slash means a subfolder:
    // "assets/BrickConfig1.json" passes, "assets/BrickConfig/a.json" does not.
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
            // A separate error code, because a failure stored in `ec` would end the walk over the
            // folder.
            std::error_code fileError;
            if (!it->is_regular_file(fileError)) continue;
            const std::string rel = it->path().lexically_relative(folder).generic_string();
            if (DecidesPlay(rel)) files.push_back(rel);
        }
        // An iterator that fails also stops the loop, so only `ec` tells a failure from the normal
        // end.
        if (ec) {
            result.error = "cannot list " + (folder / sub).string() + ": " + ec.message();
            return result;
        }
    }
    // Directory listings come in no fixed order, and the hash depends on order.
    std::sort(files.begin(), files.end());

    BoardHash hash;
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
        // fread returns 0 both at the end and on an error, so the stream is asked before it is
        // closed.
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
        // The zero byte ends the path and the size bounds the contents, so bytes cannot move from
        // one file into the next path and leave the hashed stream the same.
        const unsigned char zero = 0;
        hash.Raw(reinterpret_cast<const unsigned char*>(rel.data()), rel.size())
            .Raw(&zero, 1)
            .Raw(size.data(), size.size())
            .Raw(bytes.data(), bytes.size());
    }
    result.value = hash.Value();
    return result;
}

}  // namespace replay
