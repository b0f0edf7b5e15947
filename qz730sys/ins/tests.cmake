# The INS: geometry, power and alignment, navigation, keypad, display and data file; the msu and ins gauges
# through the host.
qz730_test(ins_tests
  ${CMAKE_CURRENT_LIST_DIR}/ins_geometry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_navigation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_keypad_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_display_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_gauges_test.cpp)
target_link_libraries(ins_tests PRIVATE qz730sys_objects)
add_dependencies(ins_tests qz730sys)
