# Compiling files into the program.
#
# Included: defines quarn_embed(<target> <input> <function>), which compiles <input>'s bytes into
# <target>, readable through quarn::embedded::<function>().
# Run as a script, it writes that source:
#   cmake -DINPUT=file -DOUTPUT=out.cpp -DFUNCTION=name -P Embed.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(quarn_embed target input function)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DFUNCTION=${function}
              -P "${PROJECT_SOURCE_DIR}/cmake/Embed.cmake"
      DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/Embed.cmake"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endfunction()
  return()
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${input_name}; do not edit.
#include <cstddef>
#include <span>

namespace quarn::embedded {
namespace {
// One extra zero byte, so that an empty file still gives a valid array.
const unsigned char kBytes[] = {
${bytes}0x00};
}  // namespace
std::span<const unsigned char> ${FUNCTION}() { return {kBytes, ${size}}; }
}  // namespace quarn::embedded
")
