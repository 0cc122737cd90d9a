# Lua 5.1.5 from the upstream sources of Debian's lua5.1 package (scripts/setup unpacks them),
# built as the static library lua51 with the script number type of the UI engine: a signed 32-bit
# integer. The sources are copied to the build folder and our changes applied to the copies (Lua's
# headers include each other by quoted name, so the patched luaconf.h must sit beside them):
#   - luaconf.h: our number configuration (lua_int32.h) in its local-configuration space;
#   - lvm.c: an integer division or modulo by zero raises a script error instead of trapping;
#   - ltable.c: no signed overflow on the key INT_MIN (with integer numbers an ordinary key, for
#     example in a chunk's constant table).
# Only the core and the auxiliary library are built: the engine opens no standard library.
#
# The library is compiled as C++: Lua then raises its errors as C++ exceptions (its own
# LUAI_THROW for C++) instead of longjmp, so an error that crosses the engine's C++ frames on its
# way to the protected call runs their destructors. Its functions have C++ linkage: include its
# headers without extern "C".

set(LUA51_SOURCE_DIR ${TV_THIRD_PARTY_DIR}/lua-5.1.5/src)
if(NOT EXISTS ${LUA51_SOURCE_DIR}/lvm.c)
  message(FATAL_ERROR "Lua 5.1.5 sources not found in ${LUA51_SOURCE_DIR}: run scripts/setup first")
endif()

set(_lua_gen ${CMAKE_BINARY_DIR}/third_party/lua51)
file(MAKE_DIRECTORY ${_lua_gen})
set(_lua_patched luaconf.h lvm.c ltable.c)
file(GLOB _lua_files RELATIVE ${LUA51_SOURCE_DIR} ${LUA51_SOURCE_DIR}/*.c ${LUA51_SOURCE_DIR}/*.h)
foreach(f IN LISTS _lua_files)
  if(NOT f IN_LIST _lua_patched)
    configure_file(${LUA51_SOURCE_DIR}/${f} ${_lua_gen}/${f} COPYONLY)
  endif()
endforeach()
foreach(f IN LISTS _lua_patched)
  file(READ ${LUA51_SOURCE_DIR}/${f} _lua_text_${f})
endforeach()

# Replaces `from` by `to` in the text of `file`; fails when the text is not there.
function(_lua_patch file from to)
  set(_text "${_lua_text_${file}}")
  string(FIND "${_text}" "${from}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "lua51: ${file} does not hold the text our patch expects: ${from}")
  endif()
  string(REPLACE "${from}" "${to}" _text "${_text}")
  set(_lua_text_${file} "${_text}" PARENT_SCOPE)
endfunction()

_lua_patch(luaconf.h
  "** without modifying the main part of the file.\n*/\n"
  "** without modifying the main part of the file.\n*/\n#include \"lua_int32.h\"\n")
_lua_patch(lvm.c
  "if (ttisnumber(rb) && ttisnumber(rc)) { \\"
  "if (ttisnumber(rb) && ttisnumber(rc) && !luai_divzero(tm, nvalue(rc))) { \\")
_lua_patch(lvm.c
  "lua_Number nb = nvalue(b), nc = nvalue(c);"
  "lua_Number nb = nvalue(b), nc = nvalue(c);\n    if (luai_divzero(op, nc)) luaG_runerror(L, \"attempt to divide by zero\");")
_lua_patch(ltable.c
  "if (cast(unsigned int, key-1) < cast(unsigned int, t->sizearray))"
  "if (cast(unsigned int, key) - 1u < cast(unsigned int, t->sizearray))")

foreach(f IN LISTS _lua_patched)
  file(WRITE ${_lua_gen}/${f}.new "${_lua_text_${f}}")
  configure_file(${_lua_gen}/${f}.new ${_lua_gen}/${f} COPYONLY)
endforeach()

set(_lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
    lstring ltable ltm lundump lvm lzio lauxlib)
set(_lua_srcs ${PROJECT_SOURCE_DIR}/cmake/thirdparty/lua_int32.c)
foreach(m IN LISTS _lua_core)
  list(APPEND _lua_srcs ${_lua_gen}/${m}.c)
endforeach()

set_source_files_properties(${_lua_srcs} PROPERTIES LANGUAGE CXX)
add_library(lua51 STATIC ${_lua_srcs})
target_include_directories(lua51 BEFORE PUBLIC ${_lua_gen} ${PROJECT_SOURCE_DIR}/cmake/thirdparty)
target_compile_definitions(lua51 PRIVATE LUA_USE_POSIX)
# C++11: the sources still use the storage class `register`, which C++17 removed.
target_compile_options(lua51 PRIVATE -w)
set_target_properties(lua51 PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_STANDARD 11 LINKER_LANGUAGE CXX)
# Fuzz build: the collector keeps its edge counters but not the comparison tracing. Its
# comparisons are of object colours and addresses that no input steers, and with the script
# engine's eager collector they were a sixth of a form run's time; the lexer, parser and virtual
# machine, whose comparisons the script text does steer, keep theirs.
if(TV_BUILD_FUZZ)
  set_source_files_properties(${_lua_gen}/lgc.c PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
