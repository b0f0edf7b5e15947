# The hsi gauge: the navigation source rule, the readouts, and both instruments through the host.
qz730_test(hsi_tests
  ${CMAKE_CURRENT_LIST_DIR}/hsi_test.cpp)
target_link_libraries(hsi_tests PRIVATE qz730sys_objects)
add_dependencies(hsi_tests qz730sys)
