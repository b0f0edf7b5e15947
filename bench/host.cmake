# One host tick plus frame with the INS navigating and four gauges; the calculator cached and uncached.
qz730_benchmark(host_bench ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp)
add_dependencies(host_bench qz730sys)
