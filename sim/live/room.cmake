# The live cockpit: the HTTP/WebSocket server (Boost.Beast), the host thread that flies the cockpit in real
# time, the page's assets compiled in, the pictures' encoder (and, for comparison, a PNG writer with zlib).
find_package(Boost 1.70 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

set(QZ730_LIVE_ASSETS index.html cockpit.js cockpit.css)
set(live_assets_cpp ${CMAKE_BINARY_DIR}/generated/live_assets.cpp)
set(live_asset_paths "")
foreach(a ${QZ730_LIVE_ASSETS})
  list(APPEND live_asset_paths ${CMAKE_CURRENT_LIST_DIR}/assets/${a})
endforeach()
string(REPLACE ";" "\\;" live_asset_list "${QZ730_LIVE_ASSETS}")
add_custom_command(OUTPUT ${live_assets_cpp}
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_LIST_DIR}/assets "-DFILES=${live_asset_list}" -DOUT=${live_assets_cpp}
    -P ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake
  DEPENDS ${live_asset_paths} ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake
  COMMENT "Embedding the live cockpit's page")

add_library(qz730live STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cockpit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starts.cpp
  ${live_assets_cpp})
target_link_libraries(qz730live PUBLIC qz730host Boost::boost ZLIB::ZLIB Threads::Threads)
# Every user of Beast in the program must see the same string_view (the types differ otherwise).
target_compile_definitions(qz730live PUBLIC BOOST_BEAST_USE_STD_STRING_VIEW)
qz730_warnings(qz730live)
target_link_libraries(qz730sim PRIVATE qz730live)

qz730_test(live_tests ${CMAKE_CURRENT_LIST_DIR}/live_test.cpp)
target_link_libraries(live_tests PRIVATE qz730live)
add_dependencies(live_tests qz730sys lvarsound qz730_artwork)

# The page in headless Chromium, driven through the DevTools protocol (skips where Chromium is missing).
# `node ... browser_test.mjs SIM MODULES WORK docs/live.png` makes the screenshot of docs/live.md.
find_program(QZ730_NODE node)
if(QZ730_NODE)
  add_test(NAME live.browser
    COMMAND ${QZ730_NODE} --experimental-websocket ${CMAKE_CURRENT_LIST_DIR}/browser_test.mjs
      $<TARGET_FILE:qz730sim> ${QZ730_MODULE_DIR} ${CMAKE_BINARY_DIR}/live-browser-work)
  set_tests_properties(live.browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
  # The page's decoding of the pictures' pixel codes, in node alone.
  add_test(NAME live.page_codes COMMAND ${QZ730_NODE} ${CMAKE_CURRENT_LIST_DIR}/codes_test.mjs)
else()
  message(STATUS "node not found: the live cockpit's browser test is left out")
endif()
