# One systems-timer tick with the autopilot coupled to the INS and altitude capture armed: the module code
# alone (with its heap allocations per tick), and the same tick in the simulator host.
qz730_benchmark(autopilot_bench ${CMAKE_CURRENT_LIST_DIR}/autopilot_bench.cpp)
target_link_libraries(autopilot_bench PRIVATE qz730sys_objects)
add_dependencies(autopilot_bench qz730sys)
