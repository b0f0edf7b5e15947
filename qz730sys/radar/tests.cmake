# The weather radar: sample grid, beam geometry, returns, smoothing, the sampling pass against the host's
# FSUIPC server, the display rules and the controls; the radar and radar_controls gauges through the host.
qz730_test(radar_tests
  ${CMAKE_CURRENT_LIST_DIR}/radar_sampling_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radar_display_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radar_gauges_test.cpp)
target_link_libraries(radar_tests PRIVATE qz730sys_objects)
add_dependencies(radar_tests qz730sys)
