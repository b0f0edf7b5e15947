list(APPEND QZ730SYS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gauge_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systems_timer.cpp)
