# The sample movies: short palettised clips with sound, drawn by moviegen (tools/moviegen),
# under the names the game plays: the logos and the final movie in video4.res, the cut-scene
# parts of every folder of main\text\cutpaths.txt in video4.res and (larger) in video8.res.
# Their companion scripts are text sources in data/video4 and data/video8.
#   tarvel_movie(archive path width height frames fps soundrate palettechange seed)

add_executable(moviegen moviegen/main.cpp)
target_link_libraries(moviegen PRIVATE PkgConfig::FFMPEG)

function(tarvel_movie archive path)
  set(out ${TARVEL_STAGE_DIR}/${archive}/${path})
  add_custom_command(OUTPUT ${out}
    COMMAND moviegen ${out} ${ARGN}
    DEPENDS moviegen VERBATIM)
  tarvel_stage_file(${archive} ${out})
  set_property(GLOBAL APPEND PROPERTY TARVEL_MOVIE_FILES ${out})
endfunction()

tarvel_movie(video4 logos/velkor.smk 320 240 15 15 22050 0 1)
tarvel_movie(video4 logos/drasta.smk 320 240 15 15 22050 0 2)
tarvel_movie(video4 logos/orvenn.smk 640 480 15 15 22050 8 3)
tarvel_movie(video4 rom.smk 640 480 30 15 22050 15 4)
tarvel_movie(video4 intro/01.smk 640 480 20 15 22050 10 5)
tarvel_movie(video4 intro/02.smk 320 240 20 15 22050 0 6)
tarvel_movie(video8 intro/01.smk 640 480 20 15 22050 10 5)
tarvel_movie(video8 intro/02.smk 640 480 20 15 22050 0 6)
set(seed 10)
foreach(folder start hero m10 m20 m30 m40)
  tarvel_movie(video4 ${folder}/01.smk 320 240 20 15 22050 0 ${seed})
  tarvel_movie(video8 ${folder}/01.smk 640 480 20 15 22050 0 ${seed})
  math(EXPR seed "${seed} + 1")
endforeach()

get_property(movie_files GLOBAL PROPERTY TARVEL_MOVIE_FILES)
add_custom_target(sample_movies DEPENDS ${movie_files})
tarvel_stage_target(sample_movies)
