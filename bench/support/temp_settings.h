// Stored settings for a benchmark run: a real, file-backed store in a fresh temporary folder,
// opened as the process-wide settings for the life of the object and removed with it, so a
// benchmark measures the file-backed path and never touches a player's scores.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/services/prefs.h"

namespace benchsupport {

class TempSettings {
  public:
    /// `prefix` names the temporary folder (`<prefix>_XXXXXX` under the system's temp folder).
    explicit TempSettings(const std::string& prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (mkdtemp(tmpl.data())) dir_ = tmpl;
        eng::PlayerPrefs::Open((dir_ / "settings.db").string());
    }
    ~TempSettings() {
        eng::PlayerPrefs::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

  private:
    std::filesystem::path dir_;
};

}  // namespace benchsupport
