# The panel renderer: gauge instances drawn from their element trees with cairo, the render commands and
# the snapshot folder. The stroke font of the artwork generator also letters the strings and the sheet.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_commands.cpp
  ${PROJECT_SOURCE_DIR}/qz730sys/resources/art_draw.cpp)
target_link_libraries(qz730host PUBLIC PkgConfig::CAIRO)

qz730_test(render_tests ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp)
add_dependencies(render_tests qz730sys lvarsound qz730_artwork)
