# Writes a C++ source holding the page shim's JavaScript parts as texts. Run as a script:
# cmake -DPART_DIR=... -DOUTPUT=... -P EmbedPageShim.cmake
include(${CMAKE_CURRENT_LIST_DIR}/EmbedText.cmake)
set(body "// Generated at build time from ${PART_DIR}; do not edit.\n")
string(APPEND body "#include \"desktop/app/page_shim_parts.hpp\"\n\nnamespace vessa::platform {\n")
foreach(part common webkit websocket)
  vessa_raw_string(script ${PART_DIR}/${part}.js js)
  string(APPEND body "\nstd::string_view page_shim_${part}_part()\n{\n    return ${script};\n}\n")
endforeach()
string(APPEND body "\n} // namespace vessa::platform\n")
vessa_write_if_changed(${OUTPUT} "${body}")
