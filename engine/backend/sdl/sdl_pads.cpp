/*
 * Translates SDL controller events into named button and axis calls on the engine's input, and
 * owns the open controller handles. Device events add entries to `pads_` or remove them, and
 * button and axis events look their pad up there by instance id. Each entry remembers which
 * buttons are down and which axes have reported, so that closing a pad can undo just what it sent.
 * Calls to the input carry SDL's name but no pad id, so several pads drive the same names.
 */
#include "engine/backend/sdl/sdl_pads.h"

#include <string>

#include "engine/core/input.h"
#include "engine/core/log.h"

namespace eng::sdl {

namespace {
// The divisor follows the sign because the range is lopsided: -32768 / 32768 is -1 and 32767 /
// 32767 is 1, while dividing -32768 by 32767 would fall just below -1. No dead zone is applied, so
// a stick's small resting offset passes through.
float AxisValue(Sint16 raw) {
    // SDL's range is -32768 .. 32767; both ends read as full deflection.
    const float v = static_cast<float>(raw) / (raw < 0 ? 32768.0f : 32767.0f);
    return v;
}
}  // namespace

GamePads::~GamePads() {
    // With no input at hand, this only closes the handles and sends no releases.
    for (Pad& pad : pads_) Close(pad, nullptr);
}

// The pointer leads into `pads_`, so adding or erasing a pad invalidates it; use it within one
// event only.
GamePads::Pad* GamePads::Find(SDL_JoystickID id) {
    for (Pad& pad : pads_)
        if (pad.id == id) return &pad;
    return nullptr;
}

// Leaves the entry in `pads_` for the caller to erase. The handle is nulled, so a second call does
// not close it twice.
void GamePads::Close(Pad& pad, InputSystem* input) {
    if (input) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (pad.held[b])
                if (const char* name = SDL_GameControllerGetStringForButton(
                        static_cast<SDL_GameControllerButton>(b)))
                    input->PadButtonUp(name);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            if (pad.moved[a])
                if (const char* name =
                        SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(a)))
                    input->PadAxis(name, 0);
    }
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    pad.controller = nullptr;
}

bool GamePads::Handle(const SDL_Event& e, InputSystem& input) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // `which` is the device index here; the pad's events name its instance id.
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) {
                Debug::LogWarning(std::string("A game pad cannot be opened: ") + SDL_GetError());
                return true;
            }
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (Find(id)) {
                // Already open (SDL may announce a pad twice at start): one reference is enough.
                SDL_GameControllerClose(c);
                return true;
            }
            Pad pad;
            pad.id = id;
            pad.controller = c;
            pads_.push_back(pad);
            const char* name = SDL_GameControllerName(c);
            Debug::Log(std::string("Game pad connected: ") + (name ? name : "(no name)"));
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // `which` is the instance id here.
            for (auto it = pads_.begin(); it != pads_.end(); ++it) {
                if (it->id != e.cdevice.which) continue;
                // Must come before the erase, since the releases are worked out from the entry's
                // `held` and `moved`.
                Close(*it, &input);
                pads_.erase(it);
                Debug::Log("Game pad disconnected");
                break;
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = Find(e.cbutton.which);
            const int b = e.cbutton.button;
            if (!pad || b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) return true;
            const char* name =
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
            if (!name) return true;
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (down == pad->held[b]) return true;  // a repeat, or a release never pressed
            pad->held[b] = down;
            if (down)
                input.PadButtonDown(name);
            else
                input.PadButtonUp(name);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = Find(e.caxis.which);
            const int a = e.caxis.axis;
            if (!pad || a < 0 || a >= SDL_CONTROLLER_AXIS_MAX) return true;
            if (const char* name =
                    SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(a))) {
                // Stays set even once the stick is back at rest, so `Close` may send a redundant
                // 0.
                pad->moved[a] = true;
                input.PadAxis(name, AxisValue(e.caxis.value));
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace eng::sdl
