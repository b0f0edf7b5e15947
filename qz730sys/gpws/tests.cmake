# The GPWS step, its light and its once-per-frame gate; the gpws gauge and the sounds through the host.
qz730_test(gpws_tests
  ${CMAKE_CURRENT_LIST_DIR}/gpws_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpws_gauge_test.cpp)
target_link_libraries(gpws_tests PRIVATE qz730sys_objects)
add_dependencies(gpws_tests qz730sys)
