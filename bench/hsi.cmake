# One hsi pre-update (refreshes, heading bug, HSI, one GPWS step) and one whole hsi frame: the module code
# alone with its heap allocations per frame, and a frame of both instruments in the simulator host.
qz730_benchmark(hsi_bench ${CMAKE_CURRENT_LIST_DIR}/hsi_bench.cpp)
target_link_libraries(hsi_bench PRIVATE qz730sys_objects)
add_dependencies(hsi_bench qz730sys)
