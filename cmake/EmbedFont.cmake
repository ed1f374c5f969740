# Compiles the font file named by QF_FONT_FILE into an object of TARGET through an assembler
# .incbin, so that the bytes live in the program's read-only data and are never read at run time.
function(qf_embed_font target)
  if(NOT EXISTS "${QF_FONT_FILE}")
    message(FATAL_ERROR
      "The embedded font is missing: expected the Roboto variable font 3.015 (488,584 bytes) at\n"
      "  ${QF_FONT_FILE}\n"
      "Put the file there, or point QF_FONT_FILE at it (cmake -DQF_FONT_FILE=/path/to/Roboto[wdth,wght].ttf).")
  endif()
  file(SIZE "${QF_FONT_FILE}" QF_FONT_SIZE)
  set(QF_FONT_PATH "${QF_FONT_FILE}")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/font_data.S.in ${out_dir}/font_data.S @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/font_size.hpp.in ${out_dir}/quillfern_paint/font_size.hpp @ONLY)
  set_source_files_properties(${out_dir}/font_data.S PROPERTIES OBJECT_DEPENDS "${QF_FONT_FILE}")
  target_sources(${target} PRIVATE ${out_dir}/font_data.S)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${out_dir}>)
endfunction()
