# Turns a file into a C++ source that returns its bytes:
#   cmake -DINPUT=file -DOUTPUT=out.cpp -DFUNCTION=name -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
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
