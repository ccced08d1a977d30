# The four bitmap fonts of the sample data, rasterised from the DejaVu fonts (fonts-dejavu-core)
# with fontgen into graphics\font1 .. graphics\font4:
#   font1  front-end dialogs, the message log (line height 14)
#   font2  tooltips (lines 14 pixels apart), small numbers, the server console (12)
#   font3  group numbers and quick-key labels (11, bold)
#   font4  interface captions and documents, 16-bit glyphs (18, serif)
# fontgen refuses a line height and baseline that cut off any glyph.
find_package(Freetype REQUIRED)

add_executable(fontgen fontgen/main.cpp)
target_link_libraries(fontgen PRIVATE tarvel_spritec Freetype::Freetype)

set(TARVEL_DEJAVU_DIR /usr/share/fonts/truetype/dejavu)

#   tarvel_font(name ttf pixel-size line-height baseline 16|16a)
function(tarvel_font name ttf size height baseline kind)
  find_file(ttf_path_${name} ${ttf} PATHS ${TARVEL_DEJAVU_DIR} NO_DEFAULT_PATH REQUIRED)
  set(dir ${TARVEL_STAGE_DIR}/graphics/${name})
  set(outputs ${dir}/${name}.${kind} ${dir}/${name}.dat)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND fontgen ${ttf_path_${name}} ${size} ${height} ${baseline} ${kind} ${dir}/${name}
    DEPENDS fontgen ${ttf_path_${name}} VERBATIM)
  foreach(out IN LISTS outputs)
    tarvel_stage_file(graphics ${out})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARVEL_FONT_FILES ${outputs})
endfunction()

tarvel_font(font1 DejaVuSans.ttf 11 14 11 16)
tarvel_font(font2 DejaVuSans.ttf 9 12 9 16)
tarvel_font(font3 DejaVuSans-Bold.ttf 8 11 9 16)
tarvel_font(font4 DejaVuSerif.ttf 14 18 14 16a)

get_property(font_files GLOBAL PROPERTY TARVEL_FONT_FILES)
add_custom_target(sample_fonts DEPENDS ${font_files})
tarvel_stage_target(sample_fonts)
