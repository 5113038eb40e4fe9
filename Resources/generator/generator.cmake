# The artwork generator: a small host tool that draws every texture, overlay, brush and frame
# piece of the bundle. It is built with optimisation and without sanitizers whatever the build
# type, because the test build runs it on every clean build.
add_executable(lumivane_artwork ${CMAKE_CURRENT_LIST_DIR}/generator.cpp ${CMAKE_CURRENT_LIST_DIR}/ArtNoise.h
  ${CMAKE_CURRENT_LIST_DIR}/Overlays.cpp ${CMAKE_CURRENT_LIST_DIR}/Frames.cpp ${CMAKE_CURRENT_LIST_DIR}/Artwork.h)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(lumivane_artwork PRIVATE Qt6::Gui Threads::Threads)
set_target_properties(lumivane_artwork PROPERTIES
  AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools
  COMPILE_OPTIONS "-O2;-Wall;-Wextra"
  LINK_OPTIONS "")

set(LUMIVANE_ARTWORK_STAMP ${CMAKE_CURRENT_BINARY_DIR}/artwork.stamp)
add_custom_command(OUTPUT ${LUMIVANE_ARTWORK_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:lumivane_artwork> ${CMAKE_BINARY_DIR}/Resources
  COMMAND ${CMAKE_COMMAND} -E touch ${LUMIVANE_ARTWORK_STAMP}
  DEPENDS lumivane_artwork
  COMMENT "Drawing the bundle artwork"
  VERBATIM)
add_custom_target(lumivane_artwork_files DEPENDS ${LUMIVANE_ARTWORK_STAMP})
add_dependencies(lumivane_resources lumivane_artwork_files)
