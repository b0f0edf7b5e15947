# The simulator host over the stand-in platform, built for Windows (x86_64) so that the scenario suite can
# run under wine64 with the same modules' code: standin/bin/qz730sim.exe beside standin/bin/qz730platform.dll,
# and the modules built against that platform in standin/modules. The host's own sources are used as they
# are; what only exists on Linux has a Windows stand-in in standin/ (the loader's interface over the
# Windows loader, the read-only parts of a loaded image, no live sound output, no pictures, no flight plans,
# no live cockpit, no compressed logs or FLAC recordings).
set(QZ730_STANDIN_DIR ${CMAKE_BINARY_DIR}/standin)

add_library(qz730platform SHARED
  ${QZ730_ROOT}/platform/src/platform.cpp
  ${QZ730_ROOT}/platform/src/profile.cpp
  ${QZ730_ROOT}/platform/src/audio.cpp
  ${QZ730_ROOT}/platform/src/audio_mixer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/audio_live_none.cpp)
target_include_directories(qz730platform PUBLIC ${QZ730_ROOT}/platform/include ${QZ730_ROOT})
target_compile_options(qz730platform PRIVATE ${QZ730_WARNINGS})
# Exports every function of its own (as the shared library on Linux does), none of the runtime linked in.
target_link_options(qz730platform PRIVATE ${QZ730_STATIC_RUNTIME} -Wl,--exclude-libs,ALL)
set_target_properties(qz730platform PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${QZ730_STANDIN_DIR}/bin
  ARCHIVE_OUTPUT_DIRECTORY ${QZ730_STANDIN_DIR}/lib)

# The host finds a module as NAME.so in its module folders; these are PE files all the same.
add_library(qz730sys_standin SHARED ${QZ730SYS_SOURCES})
qz730_windows_module(qz730sys_standin ${QZ730_STANDIN_DIR}/modules qz730platform qz730sys)
add_library(lvarsound_standin SHARED ${LVARSOUND_SOURCES})
qz730_windows_module(lvarsound_standin ${QZ730_STANDIN_DIR}/modules qz730platform lvarsound)
set_target_properties(qz730sys_standin lvarsound_standin PROPERTIES SUFFIX ".so")

set(QZ730_SIM ${QZ730_ROOT}/sim)
add_library(qz730host STATIC
  ${QZ730_SIM}/aircraft.cpp
  ${QZ730_SIM}/audio_commands.cpp
  ${QZ730_SIM}/calculator.cpp
  ${QZ730_SIM}/event_log.cpp
  ${QZ730_SIM}/flight.cpp
  ${QZ730_SIM}/fsuipc_server.cpp
  ${QZ730_SIM}/globals_module.cpp
  ${QZ730_SIM}/host.cpp
  ${QZ730_SIM}/log_file.cpp
  ${QZ730_SIM}/scenario.cpp
  ${QZ730_SIM}/aircraft/model.cpp
  ${QZ730_SIM}/aircraft/terrain.cpp
  ${QZ730_SIM}/aircraft/turbulence.cpp
  ${QZ730_SIM}/aircraft/binding.cpp
  ${QZ730_SIM}/aircraft/host_aircraft.cpp
  ${QZ730_SIM}/aircraft/aircraft_commands.cpp
  ${QZ730_SIM}/radio/radio.cpp
  ${QZ730_SIM}/radio/radio_commands.cpp
  ${QZ730_SIM}/weather/weather_model.cpp
  ${QZ730_SIM}/weather/weather_commands.cpp
  ${QZ730_SIM}/weather/radar_view.cpp
  ${QZ730_SIM}/report/flight_report.cpp
  ${QZ730_SIM}/report/report_commands.cpp
  ${QZ730_SIM}/warnings/warnings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/read_only_memory_win.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/render_commands_none.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/plans_none.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/live_none.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/outputs_plain.cpp)
target_include_directories(qz730host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/standin)
target_include_directories(qz730host PUBLIC ${QZ730_ROOT})
target_compile_options(qz730host PRIVATE ${QZ730_WARNINGS})
target_link_libraries(qz730host PUBLIC qz730platform)

add_executable(qz730sim ${QZ730_SIM}/main.cpp ${QZ730_SIM}/process_memory.cpp)
target_compile_options(qz730sim PRIVATE ${QZ730_WARNINGS})
target_compile_definitions(qz730sim PRIVATE QZ730_DEFAULT_MODULE_DIR="modules")
target_link_libraries(qz730sim PRIVATE qz730host)
target_link_options(qz730sim PRIVATE ${QZ730_STATIC_RUNTIME})
set_target_properties(qz730sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QZ730_STANDIN_DIR}/bin)
