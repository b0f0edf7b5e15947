# One systems-timer tick with the autoland in its final descent and with control-wheel steering, with
# and without the host's own cost; heap allocations per tick.
qz730_benchmark(autoland_bench ${CMAKE_CURRENT_LIST_DIR}/autoland_bench.cpp)
target_link_libraries(autoland_bench PRIVATE qz730sys_objects)
add_dependencies(autoland_bench qz730sys)
