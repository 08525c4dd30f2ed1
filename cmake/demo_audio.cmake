# The demo songs' audio, rendered at build time from our own MIDI (tools/make_demo_songs.py
# --listen) with FluidSynth and the TimGM6mb soundfont, encoded as OGG Vorbis. The files land in
# <build>/assets/audio/, beside the staged catalogue, whose "audio/NAME.ogg" names find them.
option(PITCHRUN_DEMO_AUDIO "Render the demo songs' audio at build time" ON)
if(PITCHRUN_DEMO_AUDIO)
  find_program(PITCHRUN_FLUIDSYNTH fluidsynth REQUIRED)
  find_program(PITCHRUN_OGGENC oggenc REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_demo_songs.py)
  set(_render ${CMAKE_CURRENT_SOURCE_DIR}/tools/render_demo_audio.sh)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${_tool} --list
    OUTPUT_VARIABLE _names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_tool})
  string(REPLACE "\n" ";" _names "${_names}")
  set(_outputs "")
  foreach(_name ${_names})
    set(_ogg ${PITCHRUN_STAGED_ASSETS}/audio/${_name}.ogg)
    add_custom_command(OUTPUT ${_ogg}
      COMMAND ${_render} ${PITCHRUN_STAGED_ASSETS}/audio ${_name}
      DEPENDS ${_tool} ${_render}
      COMMENT "Rendering the audio of ${_name}" VERBATIM)
    list(APPEND _outputs ${_ogg})
  endforeach()
  set(PITCHRUN_DEMO_AUDIO_FILES ${_outputs})
  add_custom_target(demo_audio ALL DEPENDS ${_outputs})
endif()
