list(APPEND QZ730SYS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/radar_sampling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radar_gauge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radar_controls.cpp)
