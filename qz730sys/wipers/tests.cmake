# The wipers and the rolling and wind noise: the wipe-cycle model and the ambience volumes on the real
# sound layer; the wiper and wiperswitch gauges and the timer sections through the host.
qz730_test(wipers_tests
  ${CMAKE_CURRENT_LIST_DIR}/wiper_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ambience_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wiper_gauges_test.cpp)
target_link_libraries(wipers_tests PRIVATE qz730sys_objects)
add_dependencies(wipers_tests qz730sys)
