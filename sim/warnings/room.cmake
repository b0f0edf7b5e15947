# Warnings for likely typos: unknown names and units, parameters a gauge does not take, gauges nothing runs.
target_sources(qz730host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/warnings.cpp)

qz730_test(warnings_tests ${CMAKE_CURRENT_LIST_DIR}/warnings_test.cpp)
add_dependencies(warnings_tests qz730sys qz730sim)
