# Writes the relay's script with the program's message limit and its answer, read from their one
# definition in the bridge's header, so that the frame refuses what the program would:
#   cmake -DHEADER=relay_message.h -DINPUT=relay.js.in -DOUTPUT=relay.js -P RelayScript.cmake
file(READ "${HEADER}" header)
if(NOT header MATCHES "kMaxRelayMessageBytes = ([^;]+);")
  message(FATAL_ERROR "${HEADER} no longer defines kMaxRelayMessageBytes as this script reads it")
endif()
# An integer expression such as std::size_t{4} << 20.
string(REGEX REPLACE "std::size_t\\{([^}]*)\\}" "(\\1)" limit "${CMAKE_MATCH_1}")
math(EXPR RELAY_MAX_MESSAGE "${limit}")
if(NOT header MATCHES "kOversizedMessageText = \"([^\"\\\\']*)\";")
  message(FATAL_ERROR "${HEADER} no longer defines kOversizedMessageText as one plain string literal")
endif()
string(REPLACE "{limit}" "${RELAY_MAX_MESSAGE}" RELAY_TOO_LARGE "${CMAKE_MATCH_1}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
