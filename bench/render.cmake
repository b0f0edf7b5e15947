# Pictures of the panel: one frame of the ins gauge drawn by the renderer, and the panel sheet.
qz730_benchmark(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
add_dependencies(render_bench qz730sys qz730_artwork)
