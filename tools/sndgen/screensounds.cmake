# The sounds of the front-end screens in sfx.res (main menu, hero selection, creation and list
# screens), made with tarvel_sound of sounds.cmake:
#   sfx\ChrGen: Ok (the menu's and the selection's buttons), +_- (a statistic step), Char (a hero
#   chosen), Level1..3 (a level chosen), Skill\F* and Skill\M* (a fighter's or a mage's skill);
#   sfx: Click_Ok, Sbros (reset), Back, Letter1..3 (typing), Rename, Delete, Undo; ScrollUp,
#   ScrollDn, Point1 and Point2 (the global map's scrolls and the hero's steps).
set(screen_sound_files)
function(tarvel_screen_sound path)
  tarvel_sound(sfx ${path} ${ARGN})
  set(screen_sound_files ${screen_sound_files} ${TARVEL_STAGE_DIR}/sfx/${path} PARENT_SCOPE)
endfunction()

tarvel_screen_sound(chrgen/ok.wav chime 22050 16 1 450 3001)
tarvel_screen_sound(chrgen/+_-.wav click 22050 16 1 45 3002)
tarvel_screen_sound(chrgen/char.wav button 22050 16 1 160 3003)
tarvel_screen_sound(chrgen/level1.wav chime 22050 16 1 300 3004)
tarvel_screen_sound(chrgen/level2.wav chime 22050 16 1 350 3005)
tarvel_screen_sound(chrgen/level3.wav chime 22050 16 1 400 3006)
tarvel_screen_sound(chrgen/skill/fsword.wav swing 22050 16 1 300 3011)
tarvel_screen_sound(chrgen/skill/faxe.wav hit 22050 16 1 300 3012)
tarvel_screen_sound(chrgen/skill/fclub.wav hit 22050 16 1 350 3013)
tarvel_screen_sound(chrgen/skill/fpike.wav swing 22050 16 1 250 3014)
tarvel_screen_sound(chrgen/skill/fbow.wav swing 22050 16 1 200 3015)
tarvel_screen_sound(chrgen/skill/mfire.wav fire 22050 16 1 600 3021)
tarvel_screen_sound(chrgen/skill/mwater.wav water 22050 16 1 600 3022)
tarvel_screen_sound(chrgen/skill/mair.wav spell 22050 16 1 500 3023)
tarvel_screen_sound(chrgen/skill/mearth.wav gong 22050 16 1 600 3024)
tarvel_screen_sound(chrgen/skill/mastral.wav spell 22050 16 1 650 3025)
tarvel_screen_sound(click_ok.wav chime 22050 16 1 350 3031)
tarvel_screen_sound(sbros.wav button 22050 16 1 200 3032)
tarvel_screen_sound(back.wav button 22050 16 1 140 3033)
tarvel_screen_sound(letter1.wav click 11025 8 1 40 3041)
tarvel_screen_sound(letter2.wav click 11025 8 1 40 3042)
tarvel_screen_sound(letter3.wav click 11025 8 1 40 3043)
tarvel_screen_sound(rename.wav chime 22050 16 1 300 3051)
tarvel_screen_sound(delete.wav gong 22050 16 1 500 3052)
tarvel_screen_sound(undo.wav button 22050 16 1 140 3053)
# The global map: a scroll unrolled and rolled up, and the hero's two alternating steps.
tarvel_screen_sound(scrollup.wav rustle 22050 16 1 250 3061)
tarvel_screen_sound(scrolldn.wav rustle 22050 16 1 200 3062)
tarvel_screen_sound(point1.wav click 11025 8 1 50 3063)
tarvel_screen_sound(point2.wav click 11025 8 1 45 3064)

# The training school: the drill master's commands, the two drills (looped), entering, a
# lesson and the pillar's turn; leaving a screen (sfx\Out).
tarvel_screen_sound(town/school/command1.wav fanfare 22050 16 1 400 3071)
tarvel_screen_sound(town/school/command2.wav fanfare 22050 16 1 350 3072)
tarvel_screen_sound(town/school/command3.wav gong 22050 16 1 450 3073)
tarvel_screen_sound(town/school/fight1.wav hit 22050 16 1 900 3074)
tarvel_screen_sound(town/school/fight2.wav spell 22050 16 1 900 3075)
tarvel_screen_sound(town/school/enter.wav chime 22050 16 1 400 3076)
tarvel_screen_sound(town/school/teach.wav chime 22050 16 1 500 3077)
tarvel_screen_sound(town/school/rotate.wav rustle 22050 16 1 700 3078)
tarvel_screen_sound(out.wav button 22050 16 1 180 3079)
# The inn: the bartender's drink, gulp, chair and breath, the cauldron's steam, the water's
# murmur (looped), entering, a row chosen, a squad hired or dismissed, a talk (too dear and the
# breath are the shop's).
tarvel_screen_sound(town/inn/drink.wav water 22050 16 1 500 3081)
tarvel_screen_sound(town/inn/glotok.wav water 22050 16 1 250 3082)
tarvel_screen_sound(town/inn/steam.wav rustle 22050 16 1 800 3083)
tarvel_screen_sound(town/inn/water.wav water 22050 16 1 1500 3084)
tarvel_screen_sound(town/inn/chair.wav click 22050 16 1 200 3085)
tarvel_screen_sound(town/inn/enter.wav chime 22050 16 1 400 3086)
tarvel_screen_sound(town/inn/helper.wav button 22050 16 1 150 3087)
tarvel_screen_sound(add.wav chime 22050 16 1 350 3090)
tarvel_screen_sound(noadd.wav button 22050 16 1 250 3091)
tarvel_screen_sound(talk.wav chime 22050 16 1 300 3092)

add_custom_target(screen_sounds DEPENDS ${screen_sound_files})
tarvel_stage_target(screen_sounds)
