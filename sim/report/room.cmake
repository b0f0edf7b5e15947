# The flight report: an HTML file written from the event log, and the scenario commands around it.
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/flight_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_commands.cpp)

qz730_test(report_tests ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp)
add_dependencies(report_tests qz730sys)
