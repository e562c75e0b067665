# velnor_embed_file(<target> <file> <symbol>)
#
# Compiles the bytes of <file> into <target> as `extern const std::uint8_t <symbol>[]` with its length in
# `extern const std::size_t <symbol>Size`, both in namespace velnor::embedded. The build is configured again
# when the file changes.
function(velnor_embed_file target file symbol)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_${symbol}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated from ${file}; do not edit.
#include <cstddef>
#include <cstdint>
namespace velnor::embedded {
extern const std::uint8_t ${symbol}[] = {${bytes}};
extern const std::size_t ${symbol}Size = ${size};
}  // namespace velnor::embedded
")
  target_sources(${target} PRIVATE "${out}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()
