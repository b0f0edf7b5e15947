# The live cockpit's page messages (sim/live/protocol.cpp), compiled into the target.
qz730_fuzz(live_messages_fuzz SOURCES live_messages_fuzz.cpp ${PROJECT_SOURCE_DIR}/sim/live/protocol.cpp
  ${PROJECT_SOURCE_DIR}/sim/live/starts.cpp)
target_include_directories(live_messages_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
