// Shared helpers of the fuzz targets.
#pragma once

#include <openssl/evp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

/// Standard Base64 of arbitrary bytes, so a target can hand the fuzzer's bytes to the layers
/// behind a codec's Base64 step.
inline std::string Base64(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

/// A broken property is a finding: report it and abort so libFuzzer keeps the input.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

/// A scratch folder of this process under the temporary folder, removed at normal exit. Folders
/// that runs ended by a finding (or by libFuzzer's fork mode) left behind are removed when the
/// next one starts, once their process is gone.
struct ScratchDir {
    explicit ScratchDir(std::string_view what)
        : path(std::filesystem::temp_directory_path() /
               ("bb-fuzz-" + std::string(what) + "-" + std::to_string(::getpid()))) {
        const std::string prefix = "bb-fuzz-" + std::string(what) + "-";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path.parent_path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const std::string pid = name.substr(prefix.size());
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
            if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(e.path(), ec);
        }
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path path;
};

}  // namespace fuzz
