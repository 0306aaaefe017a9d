# Turns every .glsl file of the shaders folder into a C++ string constant, byte for byte.
# Called at build time with SHADER_DIR, OUT_HEADER and OUT_SOURCE set; the constant of
# "safe_math.glsl" is shaders::kSafeMath.
file(GLOB shader_files "${SHADER_DIR}/*.glsl")
list(SORT shader_files)

set(header "// Generated from the .glsl files of shaders/ at build time. Do not edit.\n#pragma once\n\nnamespace shaders {\n")
set(source "// Generated from the .glsl files of shaders/ at build time. Do not edit.\n#include \"shaders/shader_sources.h\"\n\nnamespace shaders {\n")

foreach(file ${shader_files})
  get_filename_component(stem "${file}" NAME_WE)
  string(REPLACE "_" ";" words "${stem}")
  set(name "k")
  foreach(word ${words})
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND name "${first}${rest}")
  endforeach()
  file(READ "${file}" text)
  string(FIND "${text}" ")glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the raw-string delimiter )glsl\"")
  endif()
  string(APPEND header "extern const char* const ${name};\n")
  string(APPEND source "const char* const ${name} = R\"glsl(${text})glsl\";\n")
endforeach()

string(APPEND header "} // namespace shaders\n")
string(APPEND source "} // namespace shaders\n")

# Only touch the outputs when they change, so an unrelated build does not recompile them.
foreach(pair "OUT_HEADER;header" "OUT_SOURCE;source")
  list(GET pair 0 path_var)
  list(GET pair 1 text_var)
  set(path "${${path_var}}")
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL "${${text_var}}")
    file(WRITE "${path}" "${${text_var}}")
  endif()
endforeach()
