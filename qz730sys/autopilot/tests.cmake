# The autopilot mode logic, step by step against the real simulator host: frame, lateral, vertical and
# annunciation.
qz730_test(autopilot_tests
  ${CMAKE_CURRENT_LIST_DIR}/ap_test_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lateral_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vertical_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/annunciation_test.cpp)
target_link_libraries(autopilot_tests PRIVATE qz730sys_objects)
add_dependencies(autopilot_tests qz730sys)

# The autoland sequence, control-wheel steering and turbulence mode, with their closed-loop flights.
include(${CMAKE_CURRENT_LIST_DIR}/autoland_tests.cmake)
