// Helpers of the tests that draw a scene off-screen: keeping a picture for a look and reading
// one channel of a pixel.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/backend/sdl/sdl_host.h"

namespace testsupport {

/// Writes the picture to BB_SCREENSHOT_DIR/<name>.png when that variable is set; nothing else.
inline void SaveScreenshot(const eng::sdl::OffscreenRenderer& r, const std::string& name) {
    if (const char* dir = std::getenv("BB_SCREENSHOT_DIR"))
        r.SavePng(std::string(dir) + "/" + name + ".png");
}

/// The same for a picture drawn into an SDL surface.
inline void SaveScreenshot(SDL_Surface* picture, const std::string& name) {
    if (const char* dir = std::getenv("BB_SCREENSHOT_DIR"))
        IMG_SavePNG(picture, (std::string(dir) + "/" + name + ".png").c_str());
}

/// One 8-bit channel of a 0xRRGGBBAA pixel: shift 24 is red, 16 green, 8 blue.
inline int Channel(uint32_t rgba, int shift) {
    return static_cast<int>((rgba >> shift) & 255);
}

}  // namespace testsupport
