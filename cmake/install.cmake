# Installation and packaging (included by the top-level CMakeLists.txt after every target exists).
#
#   <prefix>/bin/brickball                                the game
#   <prefix>/share/brickball/data/                        its data, laid out as in the checkout,
#                                                         with the synthesised clips in audio/
#   <prefix>/share/applications/brickball.desktop         the desktop entry
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/brickball.png   the icon the build draws
#   <prefix>/include/brickball/, <prefix>/lib/brickball/  the toolkit's and engine's headers and
#   <prefix>/lib/cmake/brickball/                         static libraries, with the package
#                                                         configuration of find_package(brickball)
#
# The game finds its data from where the program is (game/data_folder.h). `cpack -G DEB` in a
# build folder packs the game (component "game") into a Debian package; scripts/package makes it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BB_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/brickball)
install(TARGETS brickball RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data DESTINATION ${BB_INSTALL_DATADIR} COMPONENT game)
# The effects as WAV, the music as Ogg Vorbis (its WAVs are the encoder's input alone).
install(DIRECTORY ${BB_AUDIO_DIR}/ DESTINATION ${BB_INSTALL_DATADIR}/data/audio COMPONENT game
  FILES_MATCHING PATTERN "*.wav" PATTERN "*.ogg" PATTERN "music_*.wav" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/brickball.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
foreach(size ${BB_ICON_SIZES})
  install(FILES ${BB_ICON_DIR}/${size}x${size}/brickball.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()

# The libraries for other CMake projects: every library below the game's composition root, as
# brickball::<name>. Their include folders are the checkout and the build tree's module roots
# while building, and include/brickball once installed; the checkout's data folder stays a
# definition of the build alone.
set(BB_EXPORTED_LIBS ${BB_ENGINE_LIBS} engine engine_sdl
  core replay effects input localization platform audio ui board)
foreach(lib ${BB_EXPORTED_LIBS})
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  if(dirs)
    foreach(d ${dirs})
      list(APPEND wrapped "$<BUILD_INTERFACE:${d}>")
    endforeach()
  endif()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/brickball>")
  set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
  get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
  if(defs)
    set(kept "")
    foreach(d ${defs})
      if(d MATCHES "^BB_DEFAULT_DATA_DIR=")
        list(APPEND kept "$<BUILD_INTERFACE:${d}>")
      else()
        list(APPEND kept "${d}")
      endif()
    endforeach()
    set_property(TARGET ${lib} PROPERTY INTERFACE_COMPILE_DEFINITIONS "${kept}")
  endif()
endforeach()
install(TARGETS ${BB_EXPORTED_LIBS} EXPORT brickballTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/brickball COMPONENT toolkit)
foreach(dir core replay effects input localization platform audio ui board engine)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brickball/${dir}
    COMPONENT toolkit FILES_MATCHING PATTERN "*.h")
endforeach()
set(bb_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/brickball)
install(EXPORT brickballTargets NAMESPACE brickball:: DESTINATION ${bb_config_dir}
  COMPONENT toolkit)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/brickballConfig.cmake.in
  ${CMAKE_BINARY_DIR}/brickballConfig.cmake INSTALL_DESTINATION ${bb_config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/brickballConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/brickballConfig.cmake
  ${CMAKE_BINARY_DIR}/brickballConfigVersion.cmake DESTINATION ${bb_config_dir} COMPONENT toolkit)

# The Debian package holds the game alone; its dependencies are the shared libraries the program
# links (dpkg-shlibdeps) and the two fonts the text is drawn with.
set(CPACK_PACKAGE_NAME brickball)
set(CPACK_PACKAGE_VENDOR "Brickball")
set(CPACK_PACKAGE_CONTACT "Brickball developers <brickball@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Portrait brick-and-ball arcade game")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brickball)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Press and drag to aim, release to fire a stream of balls; bricks break when their number runs out.")
include(CPack)
