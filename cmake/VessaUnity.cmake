# Unity batches: files are compiled together, up to eight at a time, so the heavy headers (Asio,
# Beast, JSON) and the templates they instantiate are compiled once a batch instead of once a file.
# A folder's files stay together, and folders with few files share batches with their neighbours:
# most modules are a file or two, and each batch repeats the instantiations every module makes
# (coroutines, JSON, Asio), so a batch per small folder cost twice the time of packing them.
#
# Where a run of shared batches ends is decided by the folder's name (a quarter of the names end
# one), not by counting files, so adding a file or a folder changes only the batches of its own
# run and the compiler cache keeps every other batch.
#
# A name at file scope (even in an unnamed namespace) is shared with the other files of its batch:
# give such helpers names that say what they are for.
#
# Test files are batched sixteen at a time: they all instantiate the same test framework and
# fixture templates, and they change less often than the code they test.
set(VESSA_UNITY_BATCH_SIZE 8 CACHE STRING "Files compiled together in a unity batch")
set(VESSA_UNITY_TEST_BATCH_SIZE 16 CACHE STRING "Test files compiled together in a unity batch")

#   vessa_unity_batches(SIZE <files per batch> TARGETS <target>...)
function(vessa_unity_batches)
  cmake_parse_arguments(ARG "" "SIZE" "TARGETS" ${ARGN})
  foreach(target IN LISTS ARG_TARGETS)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    if(type STREQUAL "INTERFACE_LIBRARY" OR unity STREQUAL "OFF")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(folders "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      # Generated files stay out of batches: they are large and change with the data, not the code.
      if(path MATCHES "^${PROJECT_BINARY_DIR}/")
        continue()
      endif()
      get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        continue()
      endif()
      cmake_path(GET path PARENT_PATH folder)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      string(MAKE_C_IDENTIFIER "${folder}" key)
      list(APPEND folders "${folder}")
      list(APPEND "files_${target}_${key}" ${path})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    list(SORT folders)
    set(batch 1)
    set(count 0)
    foreach(folder IN LISTS folders)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      set(files ${files_${target}_${key}})
      list(SORT files)
      list(LENGTH files size)
      # A folder that does not fit in the open batch starts one of its own.
      if(count GREATER 0)
        math(EXPR total "${count} + ${size}")
        if(total GREATER ARG_SIZE)
          math(EXPR batch "${batch} + 1")
          set(count 0)
        endif()
      endif()
      foreach(path IN LISTS files)
        if(count EQUAL ARG_SIZE)
          math(EXPR batch "${batch} + 1")
          set(count 0)
        endif()
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${batch}")
        math(EXPR count "${count} + 1")
      endforeach()
      string(MD5 hash "${folder}")
      if(hash MATCHES "[0-3]$")
        math(EXPR batch "${batch} + 1")
        set(count 0)
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()
