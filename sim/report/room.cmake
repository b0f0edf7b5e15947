# The flight report: an HTML file written from the event log, and the scenario commands around it.
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/flight_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_commands.cpp)

qz730_test(report_tests ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp)
add_dependencies(report_tests qz730sys)

# The demo flight's report opened in headless Chromium: a screenshot in which the pictures drew, and its
# parts checked through the DevTools protocol (Node drives it). It reads the report the demo flight's
# scenario test writes; without Chromium (or Node) the test is skipped.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(qz730_screenshot_check ${CMAKE_CURRENT_LIST_DIR}/screenshot_check.cpp)
target_link_libraries(qz730_screenshot_check PRIVATE PkgConfig::CAIRO)
add_test(NAME report.in_browser
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/report_in_browser_test.sh
    ${CMAKE_BINARY_DIR}/scenario-work/demo_flight/report.html $<TARGET_FILE:qz730_screenshot_check>
    ${CMAKE_BINARY_DIR}/report-in-browser ${PROJECT_SOURCE_DIR}/scenarios/demo_flight.scn
    ${CMAKE_CURRENT_LIST_DIR}/report_in_browser_check.mjs)
set_tests_properties(report.in_browser PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_REQUIRED demo_flight)
