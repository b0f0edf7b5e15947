# The autoland step and steering, control-wheel steering and turbulence mode, called with a tick against
# the real host in this process; and the landings, go-around, CWS and turbulence mode flown by the host's
# aircraft with the modules loaded.
qz730_test(autoland_tests
  ${CMAKE_CURRENT_LIST_DIR}/autoland_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cws_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autoland_flight_test.cpp)
target_link_libraries(autoland_tests PRIVATE qz730sys_objects)
add_dependencies(autoland_tests qz730sys)
