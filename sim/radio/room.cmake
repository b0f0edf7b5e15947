# The host's radios: ground stations (VOR, ILS), two navigation receivers, the GPS leg.
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/radio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radio_commands.cpp)

qz730_test(radio_tests ${CMAKE_CURRENT_LIST_DIR}/radio_test.cpp)
