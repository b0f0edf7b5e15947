# One host step of the aircraft model: the model alone, and in the host with its variables read and published
# (the receivers and the GPS included); heap allocations per step.
qz730_benchmark(aircraft_bench ${CMAKE_CURRENT_LIST_DIR}/aircraft_bench.cpp)
