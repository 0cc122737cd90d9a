# The set's own FreeType font driver modules, inserted after "sfnt" in the default module list.
# Each adds its driver class record to TV_FT_DRIVERS and its sources to TV_FT_DRIVER_SOURCES.

# tbf: the set's bitmap-font files (ui/engine/src/tbf). The module is compiled on its own, with
# FreeType's private build flags and our own warnings, and its objects go into the freetype library.
set(_tbf_dir ${PROJECT_SOURCE_DIR}/ui/engine/src/tbf)
add_library(ft_tbf OBJECT ${_tbf_dir}/tbf.c)
target_include_directories(ft_tbf SYSTEM PRIVATE ${FREETYPE_SOURCE_DIR}/include)
target_compile_definitions(ft_tbf PRIVATE FT2_BUILD_LIBRARY)
target_compile_options(ft_tbf PRIVATE -Wall -Wextra $<$<BOOL:${TV_WERROR}>:-Werror>)
set_target_properties(ft_tbf PROPERTIES POSITION_INDEPENDENT_CODE ON)
list(APPEND TV_FT_DRIVERS tbf_driver_class)
list(APPEND TV_FT_DRIVER_SOURCES $<TARGET_OBJECTS:ft_tbf>)
