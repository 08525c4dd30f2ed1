# The files the game ships with, laid out in <build>/assets/ as they are installed in
# PREFIX/share/pitchrun/, so a program in the build tree finds them beside itself (assets/) and
# an installed one in its share folder (engine/assets_folder.h):
#   songs.json  content_key.json  game_key.json  privacy-policy.html  BuildGame/BuildSetting.json
#   StreamingAssets/NAME.bin  audio/NAME.ogg (rendered by demo_audio.cmake)
set(PITCHRUN_STAGED_ASSETS ${CMAKE_BINARY_DIR}/assets)
file(GLOB _content CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/assets
  ${CMAKE_CURRENT_SOURCE_DIR}/assets/StreamingAssets/*.bin)
set(PITCHRUN_SHIPPED_FILES songs.json content_key.json game_key.json privacy-policy.html ${_content})
set(_staged "")
foreach(_file ${PITCHRUN_SHIPPED_FILES})
  list(APPEND _staged ${PITCHRUN_STAGED_ASSETS}/${_file})
  add_custom_command(OUTPUT ${PITCHRUN_STAGED_ASSETS}/${_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/assets/${_file}
            ${PITCHRUN_STAGED_ASSETS}/${_file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/${_file} VERBATIM)
endforeach()
set(_settings ${PITCHRUN_STAGED_ASSETS}/BuildGame/BuildSetting.json)
add_custom_command(OUTPUT ${_settings}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/BuildGame/BuildSetting.json
          ${_settings}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/BuildGame/BuildSetting.json VERBATIM)
add_custom_target(game_assets ALL DEPENDS ${_staged} ${_settings}
  COMMENT "Laying out the game's files in ${PITCHRUN_STAGED_ASSETS}")
