# The sample data set: files staged per archive under build/stage/<archive>/, then packed with
# mkres into the game folder as <archive>.res.
#
# Sources under data/<archive>/ are staged by name:
#   *.reg.txt  registry text form, compiled with regc to *.reg
#   *.u16      a text list of numbers, written as 16-bit words (the name without .u16)
#   famehall.dat.txt  the heroes of a hall of fame, written by famehall as famehall.dat
#   *.tvm.txt  a map's description, written by mapwriter as the map file *.tvm with the names
#              of the rule tables (data/disk/World/Data) and the art catalogues (data/graphics);
#              the maps are listed in the global property TARVEL_SAMPLE_MAPS
#   others     copied as they are
# Sources under data/disk/ are made the same way but go straight into the game folder, at the
# same path: files the game reads from disk rather than from an archive.
# Generators add their outputs with tarvel_stage_file(), picture files with
# tarvel_spritec_file(); a generator in another folder also names a target that makes its
# files with tarvel_stage_target().

set(TARVEL_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)

# Registers a staged file (made by a custom command whose OUTPUT is that file).
function(tarvel_stage_file archive output)
  set_property(GLOBAL APPEND PROPERTY TARVEL_STAGED_${archive} ${output})
  get_property(archives GLOBAL PROPERTY TARVEL_ARCHIVES)
  if(NOT archive IN_LIST archives)
    set_property(GLOBAL APPEND PROPERTY TARVEL_ARCHIVES ${archive})
  endif()
endfunction()

# A target (of another folder) whose custom commands make staged files.
function(tarvel_stage_target target)
  set_property(GLOBAL APPEND PROPERTY TARVEL_STAGE_TARGETS ${target})
endfunction()

# A picture file made by spritec from images and staged as <path> inside <archive>:
#   tarvel_spritec_file(<archive> <path> <mode> [OPTIONS <spritec option>...]
#                       INPUTS <image>... [DEPENDS <file or target>...])
# <mode> is 256, 16a, 16, bmp24 or bmp8 (see tools/spritec/main.cpp). Images made by another
# custom command are listed in INPUTS as that command's outputs.
function(tarvel_spritec_file archive path mode)
  cmake_parse_arguments(S "" "" "OPTIONS;INPUTS;DEPENDS" ${ARGN})
  set(out ${TARVEL_STAGE_DIR}/${archive}/${path})
  get_filename_component(dir ${out} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND spritec ${mode} ${out} ${S_OPTIONS} ${S_INPUTS}
    DEPENDS ${S_INPUTS} ${S_DEPENDS} spritec VERBATIM)
  # A target in the calling folder carries the command; game_data waits for it.
  string(MAKE_C_IDENTIFIER "stage_${archive}_${path}" target)
  add_custom_target(${target} DEPENDS ${out})
  set_property(GLOBAL APPEND PROPERTY TARVEL_STAGE_TARGETS ${target})
  tarvel_stage_file(${archive} ${out})
endfunction()

function(tarvel_stage_data_sources)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/data/*)
  set(tables ${CMAKE_SOURCE_DIR}/data/disk/World/Data)
  set(art ${CMAKE_SOURCE_DIR}/data/graphics)
  file(GLOB map_names CONFIGURE_DEPENDS ${tables}/*.csv ${art}/*/*.reg.txt)
  foreach(dir IN LISTS entries)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(archive ${dir} NAME)
    if(archive STREQUAL "disk")
      set(dest ${TARVEL_GAME_DIR})
    else()
      set(dest ${TARVEL_STAGE_DIR}/${archive})
    endif()
    file(GLOB_RECURSE files RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*)
    foreach(rel IN LISTS files)
      set(src ${dir}/${rel})
      if(rel MATCHES "^(.*\\.reg)\\.txt$")
        set(out ${dest}/${CMAKE_MATCH_1})
        set(tool regc compile ${src} ${out})
        set(tooldep regc)
      elseif(rel MATCHES "^(.*\\.tvm)\\.txt$")
        set(out ${dest}/${CMAKE_MATCH_1})
        set(tool mapwriter ${tables} ${art} ${src} ${out})
        set(tooldep mapwriter ${map_names})
        set_property(GLOBAL APPEND PROPERTY TARVEL_SAMPLE_MAPS ${out})
      elseif(rel MATCHES "^(famehall\\.dat)\\.txt$")
        set(out ${dest}/${CMAKE_MATCH_1})
        set(tool famehall ${src} ${out})
        set(tooldep famehall)
      elseif(rel MATCHES "^(.*)\\.u16$")
        set(out ${dest}/${CMAKE_MATCH_1})
        set(tool u16list ${src} ${out})
        set(tooldep u16list)
      else()
        set(out ${dest}/${rel})
        set(tool ${CMAKE_COMMAND} -E copy ${src} ${out})
        set(tooldep)
      endif()
      get_filename_component(outdir ${out} DIRECTORY)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
        COMMAND ${tool}
        DEPENDS ${src} ${tooldep} VERBATIM)
      if(archive STREQUAL "disk")
        set_property(GLOBAL APPEND PROPERTY TARVEL_DISK_FILES ${out})
        continue()
      endif()
      tarvel_stage_file(${archive} ${out})
    endforeach()
  endforeach()
endfunction()

# Packs every archive into the game folder; the game_data target builds them all.
function(tarvel_pack_archives)
  get_property(archives GLOBAL PROPERTY TARVEL_ARCHIVES)
  set(outputs)
  foreach(archive IN LISTS archives)
    get_property(staged GLOBAL PROPERTY TARVEL_STAGED_${archive})
    set(res ${TARVEL_GAME_DIR}/${archive}.res)
    add_custom_command(OUTPUT ${res}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVEL_GAME_DIR}
      COMMAND mkres ${TARVEL_STAGE_DIR}/${archive} ${res}
      DEPENDS ${staged} mkres VERBATIM)
    list(APPEND outputs ${res})
  endforeach()
  get_property(disk GLOBAL PROPERTY TARVEL_DISK_FILES)
  add_custom_target(game_data ALL DEPENDS ${outputs} ${disk})
  get_property(targets GLOBAL PROPERTY TARVEL_STAGE_TARGETS)
  if(targets)
    add_dependencies(game_data ${targets})
  endif()
endfunction()

# The static tables of data/disk/World/Data: staticc compiles their .csv files, once copied into
# the game folder, into Data.bin beside them.
function(tarvel_compile_static_tables)
  file(GLOB tables CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/disk/World/Data/*.csv)
  set(copies)
  foreach(src IN LISTS tables)
    get_filename_component(name ${src} NAME)
    list(APPEND copies ${TARVEL_GAME_DIR}/World/Data/${name})
  endforeach()
  if(copies)
    set(bin ${TARVEL_GAME_DIR}/World/Data/Data.bin)
    add_custom_command(OUTPUT ${bin}
      COMMAND staticc ${TARVEL_GAME_DIR}/World/Data
      DEPENDS ${copies} staticc VERBATIM)
    set_property(GLOBAL APPEND PROPERTY TARVEL_DISK_FILES ${bin})
  endif()
endfunction()
