# The artwork: a generator drawn with cairo, run at build time, writing every bitmap resource of the
# modules beside them: ${QZ730_MODULE_DIR}/<module>.res/<id>.png (docs/render.md).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

add_executable(qz730_art
  ${CMAKE_CURRENT_LIST_DIR}/art_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/art_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/art_ins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/art_hsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/art_radar.cpp)
target_include_directories(qz730_art PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(qz730_art PRIVATE PkgConfig::CAIRO)
qz730_warnings(qz730_art)

set(QZ730_ART_STAMP ${CMAKE_CURRENT_BINARY_DIR}/art.stamp)
add_custom_command(OUTPUT ${QZ730_ART_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:qz730_art> ${QZ730_MODULE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${QZ730_ART_STAMP}
  DEPENDS qz730_art
  COMMENT "Drawing the modules' bitmaps"
  VERBATIM)
add_custom_target(qz730_artwork ALL DEPENDS ${QZ730_ART_STAMP})
# Building a module brings its pictures.
add_dependencies(qz730sys qz730_artwork)
