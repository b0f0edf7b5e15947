# The weather the FSUIPC server answers, its scenario commands, and the radar as drawn.
target_sources(qz730host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/weather_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weather_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radar_view.cpp)

qz730_test(weather_tests ${CMAKE_CURRENT_LIST_DIR}/weather_model_test.cpp)
