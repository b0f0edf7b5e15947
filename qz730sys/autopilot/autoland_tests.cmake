# The autoland step and steering, control-wheel steering and turbulence mode, called with a tick against
# the real host in this process.
qz730_test(autoland_tests
  ${CMAKE_CURRENT_LIST_DIR}/autoland_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cws_test.cpp)
target_link_libraries(autoland_tests PRIVATE qz730sys_objects)
add_dependencies(autoland_tests qz730sys)
