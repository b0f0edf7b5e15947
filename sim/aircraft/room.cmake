# The host's aircraft: flight model, host autopilot holds, flight controls, terrain and runway, turbulence.
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terrain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/turbulence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_aircraft.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aircraft_commands.cpp)

qz730_test(aircraft_tests ${CMAKE_CURRENT_LIST_DIR}/aircraft_model_test.cpp)
