# The wiper and ambience sections of one systems timer pass (wipers at FULL, rolling and wind noise
# playing), with the instructions and heap allocations they cost; and a whole host tick with them running.
qz730_benchmark(wipers_bench ${CMAKE_CURRENT_LIST_DIR}/wipers_bench.cpp)
target_link_libraries(wipers_bench PRIVATE qz730sys_objects)
add_dependencies(wipers_bench qz730sys)
# The program counts its allocations with its own operator new over malloc; GCC takes the pair for a mismatch.
