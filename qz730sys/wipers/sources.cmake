list(APPEND QZ730SYS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wiper_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ambience.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wipers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wiper_gauges.cpp)
