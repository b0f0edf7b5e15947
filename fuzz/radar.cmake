# The radar's reading of weather answers and aircraft positions.
qz730_fuzz(radar_answers_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/radar_answers_fuzz.cpp LIBS qz730sys_objects)
