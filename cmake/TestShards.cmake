# CTest runs each test binary in pieces: a binary of T tests becomes ceil(T / per-piece) CTest
# entries <binary>.<n>, each one process that runs every piece-th test of the binary (GoogleTest's
# sharding: the piece's index counts through the tests in their order, round). A test split into
# parallel pieces of its own (tests/support/shards.h) thus spreads over the binary's pieces.
#
# The tests are counted when CTest starts, after the build (as gtest_discover_tests does in its
# PRE_TEST mode), and again only when the binary has changed.

set(TARVEL_PIECES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# tarvel_test_pieces(<target> PER_PIECE <n> [LABELS <label>...] [ENVIRONMENT <VAR=value>...]
#                    [ALONE])
# ALONE: each piece runs with no other test beside it (CTest's RUN_SERIAL).
function(tarvel_test_pieces target)
  cmake_parse_arguments(P "ALONE" "PER_PIECE" "LABELS;ENVIRONMENT" ${ARGN})
  if(P_ALONE)
    set(P_ALONE TRUE)
  else()
    set(P_ALONE FALSE)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_pieces_include.cmake)
  set(pieces_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_pieces.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(piece_target [==[${target}]==])
set(piece_binary [==[$<TARGET_FILE:${target}>]==])
set(piece_file [==[${pieces_file}]==])
set(piece_size [==[${P_PER_PIECE}]==])
set(piece_labels [==[${P_LABELS}]==])
set(piece_environment [==[${P_ENVIRONMENT}]==])
set(piece_alone [==[${P_ALONE}]==])
include([==[${TARVEL_PIECES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# At CTest's start, included by the file above: writes the pieces' entries when they are missing
# or older than the binary, then reads them.
if(DEFINED piece_binary)
  if(NOT EXISTS "${piece_binary}")
    # Shows up as a test that could not run.
    add_test("${piece_target}_NOT_BUILT" "${piece_target}_NOT_BUILT")
    return()
  endif()
  if(NOT EXISTS "${piece_file}" OR "${piece_binary}" IS_NEWER_THAN "${piece_file}"
     OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${piece_file}")
    execute_process(COMMAND "${piece_binary}" --gtest_list_tests
                    OUTPUT_VARIABLE listed ERROR_VARIABLE listed RESULT_VARIABLE status
                    TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${piece_binary} --gtest_list_tests failed (${status}):\n${listed}")
    endif()
    # A test is a line that starts with two blanks (its suite's line starts with none).
    string(REGEX MATCHALL "\n  [^\n]+" tests "\n${listed}")
    list(LENGTH tests count)
    math(EXPR pieces "(${count} + ${piece_size} - 1) / ${piece_size}")
    if(pieces LESS 1)
      set(pieces 1)
    endif()
    string(LENGTH "${pieces}" digits)
    set(entries "")
    math(EXPR last "${pieces} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      string(LENGTH "${number}" width)
      while(width LESS digits)
        string(PREPEND number "0")
        math(EXPR width "${width} + 1")
      endwhile()
      set(name "${piece_target}.${number}")
      set(environment ${piece_environment} GTEST_TOTAL_SHARDS=${pieces}
                      GTEST_SHARD_INDEX=${index})
      string(APPEND entries
        "add_test([==[${name}]==] [==[${piece_binary}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES\n"
        "  ENVIRONMENT [==[${environment}]==] LABELS [==[${piece_labels}]==]\n"
        "  RUN_SERIAL [==[${piece_alone}]==])\n")
    endforeach()
    file(WRITE "${piece_file}" "${entries}")
  endif()
  include("${piece_file}")
endif()
