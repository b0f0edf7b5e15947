# The modules as Windows DLLs, checked on this machine: built with mingw-w64 for i686 and x86_64
# (scripts/build_windows.sh), their exports and imports checked, and the x86_64 builds run under wine64.
# Not under the sanitizers: that build checks our code, these check the Windows build of the same code.
if(QZ730_SANITIZE)
  return()
endif()

find_program(QZ730_MINGW_I686 i686-w64-mingw32-g++)
find_program(QZ730_MINGW_X86_64 x86_64-w64-mingw32-g++)
if(NOT QZ730_MINGW_I686 OR NOT QZ730_MINGW_X86_64)
  add_test(NAME windows.skipped COMMAND sh -c "echo 'mingw-w64 is missing (scripts/bootstrap.sh installs it): the Windows DLLs are not built'; exit 77")
  set_tests_properties(windows.skipped PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

set(QZ730_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
add_test(NAME windows.build
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/build_windows.sh --native-build ${CMAKE_BINARY_DIR} --out ${QZ730_WINDOWS_DIR}
    --standin)
set_tests_properties(windows.build PROPERTIES FIXTURES_SETUP windows_build TIMEOUT 1800)

add_test(NAME windows.dlls COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_dlls.sh ${QZ730_WINDOWS_DIR})
set_tests_properties(windows.dlls PROPERTIES FIXTURES_REQUIRED windows_build SKIP_RETURN_CODE 77)

# One wine prefix for both: the test host, then the scenario suite against this build's Linux host.
add_test(NAME windows.wine COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine_tests.sh ${QZ730_WINDOWS_DIR}
  --scenarios $<TARGET_FILE:qz730sim> ${QZ730_MODULE_DIR})
set_tests_properties(windows.wine PROPERTIES FIXTURES_REQUIRED windows_build SKIP_RETURN_CODE 77 TIMEOUT 900)
