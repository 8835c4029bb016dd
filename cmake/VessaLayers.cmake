# The layers point one way: desktop/ over data/ over core/ over platform/, and the small programs
# of helper/ over platform/ alone. An include that points up (platform/ naming core/, core/ naming
# desktop/, ...) fails the configure step, and the unit test include_layers (tests/CMakeLists.txt)
# runs the same check as a script:
#   cmake -DSOURCE_DIR=<checkout> -P cmake/VessaLayers.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Each folder with the project folders its files may not include.
set(vessa_layer_folders platform core data helper)
set(vessa_layer_forbidden_platform core desktop data helper tests bench)
set(vessa_layer_forbidden_core desktop data helper tests bench)
set(vessa_layer_forbidden_data desktop helper tests bench)
set(vessa_layer_forbidden_helper core desktop data tests bench)

#   vessa_check_layers(<checkout> <output variable>): the upward includes, one "file: include" each.
function(vessa_check_layers source_dir out)
  set(found "")
  foreach(folder IN LISTS vessa_layer_folders)
    list(JOIN vessa_layer_forbidden_${folder} "|" forbidden)
    set(pattern "^[ \t]*#[ \t]*include[ \t]*[\"<](${forbidden})/[^\">]*[\">]")
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${source_dir}/${folder}/*.hpp ${source_dir}/${folder}/*.cpp
      ${source_dir}/${folder}/*.h ${source_dir}/${folder}/*.in)
    foreach(file IN LISTS files)
      file(STRINGS ${file} lines REGEX "${pattern}")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        file(RELATIVE_PATH name ${source_dir} ${file})
        list(APPEND found "${name}: ${line}")
      endforeach()
    endforeach()
    # A folder's CMake files may not compile another layer's sources either (the helper's programs
    # are built from their own file list).
    file(GLOB_RECURSE cmake_files LIST_DIRECTORIES false ${source_dir}/${folder}/CMakeLists.txt)
    foreach(file IN LISTS cmake_files)
      file(STRINGS ${file} lines REGEX "\\\${PROJECT_SOURCE_DIR}/(${forbidden})/")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        file(RELATIVE_PATH name ${source_dir} ${file})
        list(APPEND found "${name}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vessa_report_layers found mode)
  list(LENGTH found count)
  list(JOIN found "\n  " listing)
  message(${mode} "${count} include(s) point up a layer (platform/ < core/ < data/ < desktop/; helper/ uses "
    "platform/ only):\n  ${listing}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<checkout> -P cmake/VessaLayers.cmake")
  endif()
  vessa_check_layers(${SOURCE_DIR} found)
  if(found)
    vessa_report_layers("${found}" FATAL_ERROR)
  endif()
  message(STATUS "layers: no include points up")
endif()
