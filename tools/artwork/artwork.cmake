# The built-in pictures: drawn at build time by artgen from DejaVu glyphs and
# shapes, then embedded in the program by Installer-f/ins_art.cpp.
find_package(Freetype REQUIRED)
find_file(ART_FONT_REGULAR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)
find_file(ART_FONT_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)

file(GLOB ARTGEN_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/artwork/*.cpp)
add_executable(artgen ${ARTGEN_SRC})
# The glyph grid comes from the framework's header.
target_include_directories(artgen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(artgen PRIVATE Freetype::Freetype PkgConfig::LIBPNG)

set(ART_DIR ${CMAKE_BINARY_DIR}/artwork)
set(ART_NAMES t_interface t_installer t_ins_back_1 t_ins_back_2)
list(TRANSFORM ART_NAMES PREPEND ${ART_DIR}/ OUTPUT_VARIABLE ART_STEMS)
list(TRANSFORM ART_STEMS APPEND .rgba OUTPUT_VARIABLE ART_BLOBS)
list(TRANSFORM ART_STEMS APPEND .png OUTPUT_VARIABLE ART_PNGS)
add_custom_command(OUTPUT ${ART_BLOBS}
  BYPRODUCTS ${ART_PNGS} ${ART_DIR}/text_sample.png ${ART_DIR}/screen_preview.png
    ${ART_DIR}/dialog_preview.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ART_DIR}
  COMMAND artgen ${ART_FONT_REGULAR} ${ART_FONT_BOLD} ${ART_DIR}
  DEPENDS artgen ${ART_FONT_REGULAR} ${ART_FONT_BOLD}
  COMMENT "Drawing the built-in pictures")
add_custom_target(artwork DEPENDS ${ART_BLOBS})

set_source_files_properties(${CMAKE_SOURCE_DIR}/Installer-f/ins_art.cpp PROPERTIES
  OBJECT_DEPENDS "${ART_BLOBS}"
  COMPILE_DEFINITIONS "ZNT_ART_DIR=\"${ART_DIR}\"")
add_dependencies(installer artwork)
