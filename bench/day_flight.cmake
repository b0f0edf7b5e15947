# A day in the cockpit: 24 simulated hours of the demo flight round after round, with memory, instructions
# per tick, allocations and the event log's size at the start and at the end.
qz730_benchmark(day_flight_bench ${CMAKE_CURRENT_LIST_DIR}/day_flight_bench.cpp)
add_dependencies(day_flight_bench qz730sys lvarsound)
