# The folders' layering: a library folder includes headers of its own folder and of the folders
# below it, never of one above. Reads every source's #include "folder/..." lines and fails with
# the list of upward includes. Also fails when two headers of the library folders share a file
# name (an include a reader takes for the other's).
#   cmake -DSOURCE_DIR=<repository> -P tests/layering.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layering: SOURCE_DIR is not set")
endif()

# The library folders, lowest first; program/ wires the parts together at the top.
set(layers platform foundation net shell world ai host battle frontend campaign view3d patcher
    program)
# Folders that may include anything.
set(free_folders tools tests bench fuzz)
# Folders without sources of the game.
set(other_folders build cmake data docs)

# Every top folder that holds sources must be one of the above, so that a new one is placed.
file(GLOB top_entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(problems "")
foreach(entry IN LISTS top_entries)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${entry} OR entry MATCHES "^\\." OR entry MATCHES "^build")
    continue()
  endif()
  if(entry IN_LIST layers OR entry IN_LIST free_folders OR entry IN_LIST other_folders)
    continue()
  endif()
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${entry}/*.h ${SOURCE_DIR}/${entry}/*.cpp)
  if(sources)
    string(APPEND problems "  ${entry}/: a folder of sources that has no place in the layers\n")
  endif()
endforeach()

set(checked 0)
list(LENGTH layers layer_count)
foreach(folder IN LISTS layers)
  list(FIND layers ${folder} rank)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.inc
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    if(source MATCHES "\\.(h|hpp)$")
      get_filename_component(name ${source} NAME)
      if(DEFINED header_${name})
        string(APPEND problems "  ${source} has the file name of ${header_${name}}\n")
      else()
        set(header_${name} ${source})
      endif()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
      list(FIND layers "${target}" target_rank)
      if(target_rank GREATER rank)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
        string(APPEND problems "  ${source} includes ${header} (${target}/ is above ${folder}/)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "layering: no sources found below ${SOURCE_DIR}")
endif()
if(problems)
  message(FATAL_ERROR "layering: includes from a folder above the includer's own "
                      "(order, lowest first: ${layers}), or headers of one name:\n${problems}")
endif()
message(STATUS "layering: ${checked} sources, no include from a folder above its own, no two "
               "headers of one name")
