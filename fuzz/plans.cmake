# The flight-plan readers, one target each, with the readers compiled in so that the fuzzer sees their
# branches.
find_package(pugixml REQUIRED)
foreach(reader pln_xml pln_ini gpx text_plan)
  qz730_fuzz(${reader}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/${reader}_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/sim/plans/coordinates.cpp ${PROJECT_SOURCE_DIR}/sim/plans/plan_readers.cpp
    LIBS pugixml::pugixml)
  target_include_directories(${reader}_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()
