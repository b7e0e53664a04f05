# The WebAssembly build (emscripten): the outside libraries come from BB_WEB_DEPS, the prefix
# that scripts/web builds them into, as imported targets with the names the desktop build finds
# them under, so the rest of the build is the same for both. Included instead of the desktop
# build's package look-ups.
set(BB_WEB_DEPS "$ENV{BB_WEB_DEPS}" CACHE PATH "Prefix of the libraries built for the web")
if(NOT EXISTS "${BB_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "BB_WEB_DEPS (${BB_WEB_DEPS}) holds no web libraries: build with scripts/web")
endif()

# Exceptions are part of the game's error handling (a failing frame stops the game with its
# message), so they are on in every file.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# The toolchain's libc++ offers coroutines only as <experimental/coroutine>, which its clang
# calls deprecated (engine/core/coroutine_support.h chooses it only there).
add_compile_options(-Wno-deprecated-experimental-coroutine)

function(bb_web_lib target)
  add_library(${target} INTERFACE IMPORTED)
  set(libs "")
  foreach(name ${ARGN})
    list(APPEND libs "${BB_WEB_DEPS}/lib/lib${name}.a")
  endforeach()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${BB_WEB_DEPS}/include"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

bb_web_lib(nlohmann_json::nlohmann_json)
bb_web_lib(CLI11::CLI11)
bb_web_lib(box2d::box2d box2d)
bb_web_lib(SQLite::SQLite3 sqlite3)
bb_web_lib(ZLIB::ZLIB z)
bb_web_lib(OpenSSL::Crypto crypto)
bb_web_lib(PkgConfig::VORBIS vorbisfile vorbis ogg)
bb_web_lib(SDL2::SDL2 SDL2)
set_property(TARGET SDL2::SDL2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "${BB_WEB_DEPS}/include/SDL2")
bb_web_lib(PkgConfig::SDL2X SDL2_ttf SDL2_image freetype z)
set_property(TARGET PkgConfig::SDL2X APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "${BB_WEB_DEPS}/include/SDL2")
# A browser has no fontconfig: the page's data package carries the font (see sdl_draw.cpp).
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)
if(EXISTS "${BB_WEB_DEPS}/lib/libspdlog.a")
  bb_web_lib(spdlog::spdlog spdlog fmt)
  set_property(TARGET spdlog::spdlog PROPERTY INTERFACE_COMPILE_DEFINITIONS
    SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)
endif()

# The data package (scripts/web) mounts the data folder at /data and the clips at /audio.
set(BB_DATA_DIR "/data")
set(BB_WEB_AUDIO_DIR "/audio")

# Called once every target exists: the web paths, and the program's link settings.
function(bb_web_finish)
  get_target_property(defs engine_audio COMPILE_DEFINITIONS)
  list(FILTER defs EXCLUDE REGEX "^BB_AUDIO_DIR=")
  list(APPEND defs "BB_AUDIO_DIR=\"${BB_WEB_AUDIO_DIR}\"")
  set_target_properties(engine_audio PROPERTIES COMPILE_DEFINITIONS "${defs}")
  target_compile_definitions(engine_sdl PRIVATE BB_WEB_FONT="/fonts/text.ttf")

  # CMake would mangle the `$` of these names on the command line: they go in a response file.
  # SDL's Web Audio output needs the two library functions.
  set(rsp "${CMAKE_BINARY_DIR}/web-link.rsp")
  file(WRITE "${rsp}"
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n")
  # What the page calls: the commit when it is closed and the arrival of the music
  # (sdl_host.cpp), the pause when it is hidden (web/page_life.cpp), the state it shows and the
  # tests' probe (web/page_probe.cpp), the settings the tests read (web/web_settings.cpp).
  set(exports _main _bb_persist _bb_audio_arrived _bb_page_hidden _bb_page_state
    _bb_probe_set_score _bb_probe_end_game _bb_settings_state)
  list(JOIN exports "\",\"" exports)
  target_link_options(brickball PRIVATE "@${rsp}"
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=5242880
    -sFORCE_FILESYSTEM=1 -lidbfs.js -sENVIRONMENT=web
    "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"ccall\"]"
    "-sEXPORTED_FUNCTIONS=[\"${exports}\"]")
  # What the page reads of the running game (web/page_probe.cpp), what it tells the game of
  # its life (web/page_life.cpp), and what the browser tells the settings: reduced motion and
  # the vibrator (web/web_settings.cpp).
  target_sources(brickball PRIVATE "${CMAKE_SOURCE_DIR}/web/page_probe.cpp"
    "${CMAKE_SOURCE_DIR}/web/page_life.cpp" "${CMAKE_SOURCE_DIR}/web/web_settings.cpp")
endfunction()
