# The browser build (Emscripten's toolchain; scripts/web drives it). The same game libraries as
# the desktop build, compiled with emcc against the C libraries scripts/web-deps builds from
# Debian's source packages (PITCHRUN_WEB_DEPS/prefix); the header-only libraries (JSON, fmt,
# spdlog, stb) come from their Debian packages' headers. Only the backends differ: SDL2's
# Emscripten backend draws and plays, backends/web holds the browser's own pieces (the
# animation-frame loop, fetch, the persistent folder, the page's visibility).
set(PITCHRUN_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps" CACHE PATH "scripts/web-deps output")
set(_prefix ${PITCHRUN_WEB_DEPS}/prefix)
if(NOT EXISTS ${_prefix}/lib/libSDL2.a)
  message(FATAL_ERROR "${_prefix} holds no libraries: run scripts/web-deps first")
endif()

# Only the Debian headers the game includes, never the host's C library headers.
set(_hdr ${CMAKE_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${_hdr})
foreach(_d nlohmann fmt spdlog stb)
  if(NOT EXISTS ${_hdr}/${_d})
    file(CREATE_LINK /usr/include/${_d} ${_hdr}/${_d} SYMBOLIC)
  endif()
endforeach()

set(_threads -pthread)
add_compile_options(${_threads} -fexceptions)
add_link_options(${_threads} -fexceptions)
add_compile_definitions(FMT_HEADER_ONLY SPDLOG_HEADER_ONLY)
# What Emscripten 3.1.6's C++ library lacks of C++20: <coroutine> and floating-point charconv.
set(_compat ${CMAKE_SOURCE_DIR}/web/compat)
string(APPEND CMAKE_CXX_FLAGS " -isystem ${_compat} -include ${_compat}/cxx20_compat.h -Wno-deprecated-experimental-coroutine")
# The game's files sit in the page's file system at /app/assets (the program names the folder).
set(PITCHRUN_WEB_ROOT /app)

add_library(web_deps INTERFACE)
target_include_directories(web_deps SYSTEM INTERFACE ${_prefix}/include ${_prefix}/include/SDL2
  ${_prefix}/imgui ${_hdr})
target_link_libraries(web_deps INTERFACE ${_prefix}/lib/libSDL2_ttf.a ${_prefix}/lib/libfreetype.a
  ${_prefix}/lib/libSDL2.a ${_prefix}/lib/libvorbisfile.a ${_prefix}/lib/libvorbis.a
  ${_prefix}/lib/libogg.a ${_prefix}/lib/libsndfile.a ${_prefix}/lib/libsqlite3.a
  ${_prefix}/lib/libcrypto.a)

# stb's implementation (Debian ships it as a library for the host only).
file(WRITE ${CMAKE_BINARY_DIR}/stb_impl.c
  "#define STB_IMAGE_IMPLEMENTATION\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n"
  "#include <stb/stb_image.h>\n#include <stb/stb_image_write.h>\n")
file(GLOB _imgui ${_prefix}/imgui/*.cpp)
add_library(web_c_parts STATIC ${CMAKE_BINARY_DIR}/stb_impl.c ${_imgui})
target_link_libraries(web_c_parts PUBLIC web_deps)

function(pitchrun_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
endfunction()
function(web_library name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;EXCLUDE;EXTRA" ${ARGN})
  set(_src ${L_EXTRA})
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE _s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND _src ${_s})
  endforeach()
  foreach(x ${L_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_SOURCE_DIR}/${x})
  endforeach()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  pitchrun_warnings(${name})
endfunction()

# The engine with the browser's web requests (fetch) in place of libcurl's.
web_library(engine DIRS engine EXCLUDE engine/web_request.cpp
  EXTRA ${CMAKE_SOURCE_DIR}/backends/web/fetch_web_request.cpp
        ${CMAKE_SOURCE_DIR}/backends/web/thread_names.cpp DEPS web_c_parts)
target_link_options(engine PUBLIC -sFETCH=1)
web_library(sdk DIRS sdk DEPS engine)
web_library(game_utils DIRS game/utils DEPS engine)
web_library(game_content DIRS game/content DEPS game_utils)
web_library(game_services DIRS game/services game/ads DEPS game_utils sdk)
web_library(game_crosspromotion DIRS game/crosspromotion DEPS game_utils sdk)
web_library(game_console DIRS game/console DEPS game_services)
web_library(game_art DIRS game/art DEPS engine)
web_library(game_play DIRS game/run game/screens game/scenes
  DEPS game_services game_content game_crosspromotion game_console game_art)
web_library(backend_headless DIRS backends/headless DEPS engine)
web_library(backend_sdl DIRS backends/sdl DEPS engine backend_headless game_console)
web_library(backend_sdl_audio DIRS backends/sdl_audio EXCLUDE backends/sdl_audio/alsa_messages.cpp
  EXTRA ${CMAKE_SOURCE_DIR}/backends/web/no_alsa_messages.cpp DEPS engine)
web_library(bot DIRS bot DEPS game_play)
web_library(session DIRS session DEPS bot backend_headless)
web_library(backend_web DIRS backends/web
  EXCLUDE backends/web/fetch_web_request.cpp backends/web/thread_names.cpp
          backends/web/no_alsa_messages.cpp
  DEPS backend_sdl backend_sdl_audio session)

# The page: pitchrun.html/.js/.wasm/.data. The data file holds the game's files as the desktop
# build lays them out (catalogue, content files, rendered audio, keys, build settings; scripts/web
# stages them) and the fonts, at the paths the game reads.
set(PITCHRUN_WEB_ASSETS "" CACHE PATH "the game's files, laid out as in <build>/assets")
set(PITCHRUN_WEB_FONTS /usr/share/fonts/truetype/dejavu CACHE PATH "the DejaVu fonts")
file(GLOB _app CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/apps/web/*.cpp)
add_executable(pitchrun ${_app})
set_target_properties(pitchrun PROPERTIES SUFFIX ".html")
target_link_libraries(pitchrun PRIVATE backend_web)
pitchrun_warnings(pitchrun)
# The JavaScript functions SDL2's Emscripten backend calls (its audio resumes the context on
# the first touch), listed in a file: a "$" would not survive the build's shell.
file(WRITE ${CMAKE_BINARY_DIR}/sdl2_js_functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]")
set(_shell ${CMAKE_SOURCE_DIR}/web/shell.html)
set(_pre ${CMAKE_SOURCE_DIR}/web/page.js)
target_link_options(pitchrun PRIVATE
  -sPTHREAD_POOL_SIZE=8 -sALLOW_MEMORY_GROWTH=1 -Wno-pthreads-mem-growth -sINITIAL_MEMORY=268435456
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=1 -sFORCE_FILESYSTEM=1 -lidbfs.js -lhtml5
  -sEXPORTED_RUNTIME_METHODS=[FS,ccall,cwrap,UTF8ToString] -sEXPORTED_FUNCTIONS=[_main,_pitchrun_advance,_pitchrun_song_record,_pitchrun_request_start,_pitchrun_request_state,_pitchrun_request_abort]
  -sENVIRONMENT=web,worker -sMINIFY_HTML=0
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/sdl2_js_functions.json "SHELL:--shell-file ${_shell}" "SHELL:--pre-js ${_pre}"
  "SHELL:--preload-file ${PITCHRUN_WEB_ASSETS}@${PITCHRUN_WEB_ROOT}/assets"
  "SHELL:--preload-file ${PITCHRUN_WEB_FONTS}/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file ${PITCHRUN_WEB_FONTS}/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
  -sASSERTIONS=0)
target_compile_definitions(pitchrun PRIVATE PITCHRUN_WEB_ASSETS_FOLDER="${PITCHRUN_WEB_ROOT}/assets")
set_property(TARGET pitchrun APPEND PROPERTY LINK_DEPENDS ${_shell} ${_pre})

# The home-screen pieces beside the page: the manifest and the icon, drawn at build time.
find_program(PITCHRUN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(_icons "")
foreach(_size 192 512)
  set(_icon ${CMAKE_BINARY_DIR}/icon-${_size}.png)
  add_custom_command(OUTPUT ${_icon}
    COMMAND ${PITCHRUN_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/web/make_icon.py ${_size} ${_icon}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/make_icon.py VERBATIM)
  list(APPEND _icons ${_icon})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest
          ${CMAKE_BINARY_DIR}/manifest.webmanifest
  DEPENDS ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest VERBATIM)
add_custom_target(web_page_files ALL DEPENDS ${_icons} ${CMAKE_BINARY_DIR}/manifest.webmanifest)
