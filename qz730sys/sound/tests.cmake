# The sound layer: the WAV reader, the operations on the simulated sound output, the module's sounds.
qz730_test(sound_tests ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp)
target_link_libraries(sound_tests PRIVATE qz730sys_objects)
add_dependencies(sound_tests qz730sys)
