list(APPEND QZ730SYS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_navigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_keypad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msu_gauge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ins_gauge.cpp)
