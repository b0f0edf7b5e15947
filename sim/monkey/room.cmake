# The monkey: seeded random use of the whole cockpit with checks after every tick.
add_library(qz730monkey_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/monkey.cpp)
target_link_libraries(qz730monkey_lib PUBLIC qz730host)
qz730_warnings(qz730monkey_lib)

add_executable(qz730monkey ${CMAKE_CURRENT_LIST_DIR}/monkey_main.cpp)
target_link_libraries(qz730monkey PRIVATE qz730monkey_lib)
qz730_warnings(qz730monkey)
set_target_properties(qz730monkey PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_compile_definitions(qz730monkey PRIVATE QZ730_DEFAULT_MODULE_DIR="${QZ730_MODULE_DIR}")
add_dependencies(qz730monkey qz730sys lvarsound)

qz730_test(monkey_tests ${CMAKE_CURRENT_LIST_DIR}/monkey_test.cpp)
target_link_libraries(monkey_tests PRIVATE qz730monkey_lib)
add_dependencies(monkey_tests qz730sys lvarsound qz730sim)
