# The live cockpit: a frame's pictures of every gauge drawn and encoded (our PNG against cairo's), and one
# tick of the cockpit's host thread with everything it sends.
qz730_benchmark(live_bench ${CMAKE_CURRENT_LIST_DIR}/live_bench.cpp)
target_link_libraries(live_bench PRIVATE qz730live)
add_dependencies(live_bench qz730sys lvarsound qz730_artwork)
