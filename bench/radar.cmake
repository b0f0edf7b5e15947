# One weather sampling pass of the systems timer and one radar gauge frame, with heap allocations counted.
qz730_benchmark(radar_bench ${CMAKE_CURRENT_LIST_DIR}/radar_bench.cpp)
target_link_libraries(radar_bench PRIVATE qz730sys_objects)
add_dependencies(radar_bench qz730sys)
