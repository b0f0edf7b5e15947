# The panel renderer: gauge instances drawn from their element trees with cairo, the render commands and
# the snapshot folder. The stroke font of the artwork generator also letters the strings and the sheet.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_commands.cpp
  ${PROJECT_SOURCE_DIR}/qz730sys/resources/art_draw.cpp)
target_link_libraries(qz730host PUBLIC PkgConfig::CAIRO)

qz730_test(render_tests ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp)
add_dependencies(render_tests qz730sys lvarsound qz730_artwork)

# The host program's snapshot folder: the panel at every render command and at the end of the run.
add_test(NAME render.snapshots
  COMMAND bash -c "rm -rf \"$1\" && \"$2\" --modules \"$3\" --workdir \"$1\" --snapshots \"$1/snaps\" \"$4\" && cd \"$1/snaps\" && test -s 001-cdu.png && test -s 002-msu.png && test -s 003-panel-night.png && test -s 004-windshield.png && test -s 005-panel_pictures-end.png"
    run-snapshots ${CMAKE_BINARY_DIR}/scenario-work/render_snapshots $<TARGET_FILE:qz730sim> ${QZ730_MODULE_DIR}
    ${PROJECT_SOURCE_DIR}/scenarios/panel_pictures.scn)
