list(APPEND QZ730SYS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/autopilot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nav_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lateral.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vertical.cpp
  ${CMAKE_CURRENT_LIST_DIR}/annunciation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autoland.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cws.cpp)
