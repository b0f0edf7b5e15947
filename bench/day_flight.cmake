# A day in the cockpit: 24 simulated hours of the demo flight round after round, with memory, instructions
# per tick, allocations and the event log's size at the start and at the end.
add_library(day_round STATIC ${CMAKE_CURRENT_LIST_DIR}/day_round.cpp)
target_link_libraries(day_round PUBLIC qz730_testing)
target_include_directories(day_round PUBLIC ${PROJECT_SOURCE_DIR})
qz730_warnings(day_round)
qz730_benchmark(day_flight_bench ${CMAKE_CURRENT_LIST_DIR}/day_flight_bench.cpp)
target_link_libraries(day_flight_bench PRIVATE day_round)
add_dependencies(day_flight_bench qz730sys lvarsound)

# Two rounds of it in a row, each landing and going around as flown.
qz730_test(day_round_tests ${CMAKE_CURRENT_LIST_DIR}/day_round_test.cpp)
target_link_libraries(day_round_tests PRIVATE day_round)
add_dependencies(day_round_tests qz730sys)
