# The set's own FreeType font driver modules, inserted after "sfnt" in the default module list.
# Each adds its driver class record to TV_FT_DRIVERS and its sources to TV_FT_DRIVER_SOURCES.
