# The 28 cursor pictures of the sample data (graphics\cursors\), drawn by cursorgen from the
# cursor table of foundation/graphics/cursor.cpp.
add_executable(cursorgen cursorgen/main.cpp)
target_link_libraries(cursorgen PRIVATE tarvel_spritec tarvel_foundation)

set(cursor_dir ${TARVEL_STAGE_DIR}/graphics/cursors)
set(cursor_files)
foreach(name default move swarm attack defend select patrol cast pickup
             arrow0 arrow1 arrow2 arrow3 arrow4 arrow5 arrow6 arrow7
             sdefault cantput town dice wait backpack)
  list(APPEND cursor_files ${cursor_dir}/${name}/sprites.16a)
endforeach()
foreach(name smove sattack sdefend spatrol scast)
  list(APPEND cursor_files ${cursor_dir}/${name}.256)
endforeach()

add_custom_command(OUTPUT ${cursor_files}
  COMMAND cursorgen ${TARVEL_STAGE_DIR}/graphics
  DEPENDS cursorgen VERBATIM)
foreach(out IN LISTS cursor_files)
  tarvel_stage_file(graphics ${out})
endforeach()
add_custom_target(sample_cursors DEPENDS ${cursor_files})
tarvel_stage_target(sample_cursors)
