# The flight-plan readers, one target each from one source (named after its reader: read_gpx fuzzes as
# gpx_fuzz), with the readers compiled in so that the fuzzer sees their branches.
find_package(pugixml REQUIRED)
foreach(reader read_pln_xml read_pln_ini read_gpx read_text_plan)
  string(REGEX REPLACE "^read_" "" target ${reader})
  qz730_fuzz(${target}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_reader_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/sim/plans/coordinates.cpp ${PROJECT_SOURCE_DIR}/sim/plans/plan_readers.cpp
    LIBS pugixml::pugixml)
  target_include_directories(${target}_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target}_fuzz PRIVATE QZ730_PLAN_READER=${reader})
endforeach()
