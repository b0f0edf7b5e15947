# Flight plans into the INS data file: the plan readers (pugixml for the XML forms), the import and export,
# and the scenario command. The INS's own file, display and geometry code is compiled in, so that the file
# is written and its table shown exactly as the modules write and show them.
find_package(pugixml REQUIRED)
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/coordinates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_readers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_commands.cpp
  ${PROJECT_SOURCE_DIR}/qz730sys/ins/ins_file.cpp
  ${PROJECT_SOURCE_DIR}/qz730sys/ins/ins_geometry.cpp
  ${PROJECT_SOURCE_DIR}/qz730sys/ins/ins_state.cpp
  ${PROJECT_SOURCE_DIR}/qz730sys/ins/ins_display.cpp)
target_link_libraries(qz730host PUBLIC pugixml::pugixml)

qz730_test(plans_tests ${CMAKE_CURRENT_LIST_DIR}/plans_test.cpp)
add_dependencies(plans_tests qz730sys qz730sim)
