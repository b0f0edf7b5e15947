# The live cockpit's page messages (sim/live/protocol.cpp) and its plan uploads through the plan readers,
# compiled into the target.
find_package(pugixml REQUIRED)
qz730_fuzz(live_messages_fuzz SOURCES live_messages_fuzz.cpp ${PROJECT_SOURCE_DIR}/sim/live/protocol.cpp
  ${PROJECT_SOURCE_DIR}/sim/live/starts.cpp ${PROJECT_SOURCE_DIR}/sim/plans/coordinates.cpp
  ${PROJECT_SOURCE_DIR}/sim/plans/plan_readers.cpp LIBS pugixml::pugixml)
target_include_directories(live_messages_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
