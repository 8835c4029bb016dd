# Helpers of the scripts that write C++ sources holding files as texts (included with include()).

# Sets `out` to the contents of `file` as a C++ raw string literal with the delimiter `delimiter`.
function(vessa_raw_string out file delimiter)
  file(READ ${file} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} cannot be embedded as a raw string")
  endif()
  set(${out} "R\"${delimiter}(${text})${delimiter}\"" PARENT_SCOPE)
endfunction()

# Writes `body` to `output`, leaving the file (and its time) alone when it already holds it, so
# that nothing depending on it is rebuilt.
function(vessa_write_if_changed output body)
  file(WRITE ${output}.tmp "${body}")
  file(COPY_FILE ${output}.tmp ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.tmp)
endfunction()
