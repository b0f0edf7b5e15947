# The module frame: lifecycle, systems timer, FSUIPC link.
qz730_test(qz730sys_tests
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systems_timer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../host/fsuipc_test.cpp)
target_link_libraries(qz730sys_tests PRIVATE qz730sys_objects)
add_dependencies(qz730sys_tests qz730sys)
