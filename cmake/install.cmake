# Installing the game: the programs in PREFIX/bin, the shipped files in PREFIX/share/pitchrun
# (where an installed program looks for them, engine/assets_folder.h), the desktop entry and the
# icon. The fonts are Debian's (fonts-dejavu-core, a dependency of the package), found at run
# time in their system folder and never copied. `cpack` makes the Debian package.
include(GNUInstallDirs)
set(PITCHRUN_SHARE ${CMAKE_INSTALL_DATADIR}/pitchrun)

install(TARGETS pitchrun pitchrun-content RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(_file ${PITCHRUN_SHIPPED_FILES})
  get_filename_component(_dir ${_file} DIRECTORY)
  install(FILES assets/${_file} DESTINATION ${PITCHRUN_SHARE}/${_dir})
endforeach()
install(FILES BuildGame/BuildSetting.json DESTINATION ${PITCHRUN_SHARE}/BuildGame)
if(TARGET demo_audio)
  install(FILES ${PITCHRUN_DEMO_AUDIO_FILES} DESTINATION ${PITCHRUN_SHARE}/audio)
endif()

# The desktop menu's entry and its icon, painted by the game's own art code at build time.
pitchrun_program(pitchrun-icon apps/icon game_art)
set(_icons "")
foreach(_size 48 128 256)
  set(_png ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/pitchrun.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
    COMMAND pitchrun-icon ${_png} ${_size}
    DEPENDS pitchrun-icon COMMENT "Painting the ${_size}-pixel icon" VERBATIM)
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(app_icon ALL DEPENDS ${_icons})
install(FILES packaging/pitchrun.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The Debian package: its dependencies are the packages of the libraries the programs link
# (dpkg-shlibdeps), the font package, and the soundfont for songs made from MIDI files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pitchrun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music runner game: run a stadium track in step with the beats")
set(CPACK_PACKAGE_DESCRIPTION "Pick a song and run the stadium track in step with its beats; drag \
sideways to take stars and dodge the defenders. Includes pitchrun-content, which turns MIDI and \
audio files into songs of your own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PitchRun developers <pitchrun@kestrune.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "timgm6mb-soundfont, fonts-wqy-zenhei | fonts-noto-cjk")
include(CPack)
