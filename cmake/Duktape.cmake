# Duktape, compiled from the amalgamated source that duktape-dev ships, with a configuration the
# build generates from the shipped one: the execution-timeout check is switched on and calls
# QxScriptDeadlinePassed (scripting/duktape/ScriptDeadline.h), so a script that never returns is
# stopped. duktape.c and duktape.h go next to the generated duk_config.h because they include it by
# a quoted name, which is looked up beside the including file first. Plain C and one C++ source: the
# Windows cross build compiles the same.
find_path(DUKTAPE_SOURCE_DIR duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(DUKTAPE_GENERATED_DIR ${CMAKE_BINARY_DIR}/duktape)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DUKTAPE_SOURCE_DIR}/duk_config.h)

file(READ ${DUKTAPE_SOURCE_DIR}/duk_config.h duk_config)
set(timeout_check [=[/* Switched on by the build: see scripting/duktape/ScriptDeadline.h. */
#if defined(__cplusplus)
extern "C" {
#endif
duk_bool_t QxScriptDeadlinePassed(void *udata);
#if defined(__cplusplus)
}
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) QxScriptDeadlinePassed((udata))]=])
foreach(option INTERRUPT_COUNTER EXEC_TIMEOUT_CHECK)
  set(shipped "#undef DUK_USE_${option}")
  string(FIND "${duk_config}" "${shipped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duk_config.h has no line \"${shipped}\" to switch on")
  endif()
endforeach()
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER" duk_config "${duk_config}")
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK" "${timeout_check}" duk_config "${duk_config}")
# Written only when it changes, so that a new configure run does not rebuild the engine.
file(WRITE ${DUKTAPE_GENERATED_DIR}/duk_config.h.new "${duk_config}")
configure_file(${DUKTAPE_GENERATED_DIR}/duk_config.h.new ${DUKTAPE_GENERATED_DIR}/duk_config.h COPYONLY)

# The engine's own code, with two edits that make the time bound reach everywhere script time goes:
# the timeout check runs every few thousand bytecode instructions instead of every 256K (one round
# of the default takes far longer than a bound of a fraction of a second inside slow instructions),
# and the regular-expression matcher, which can run for many seconds inside one instruction, asks
# the same check every few thousand steps. The allocator (scripting/ScriptHeap) covers the other
# built-ins.
file(READ ${DUKTAPE_SOURCE_DIR}/duktape.c duktape_c)
set(interval_shipped "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)")
set(interval_patched "#define DUK_HTHREAD_INTCTR_DEFAULT (4L * 1024L)")
set(steps_shipped "		if (re_ctx->steps_count >= re_ctx->steps_limit) {")
set(steps_patched "		if (re_ctx->steps_count >= re_ctx->steps_limit ||
		    ((re_ctx->steps_count & 0xfffU) == 0U \&\& DUK_USE_EXEC_TIMEOUT_CHECK(re_ctx->thr->heap->heap_udata))) {")
foreach(edit interval steps)
  string(FIND "${duktape_c}" "${${edit}_shipped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duktape.c has no line \"${${edit}_shipped}\" to patch")
  endif()
  string(REPLACE "${${edit}_shipped}" "${${edit}_patched}" duktape_c "${duktape_c}")
endforeach()
file(WRITE ${DUKTAPE_GENERATED_DIR}/duktape.c.new "${duktape_c}")
configure_file(${DUKTAPE_GENERATED_DIR}/duktape.c.new ${DUKTAPE_GENERATED_DIR}/duktape.c COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DUKTAPE_SOURCE_DIR}/duktape.c)
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.h ${DUKTAPE_GENERATED_DIR}/duktape.h COPYONLY)

add_library(duktape STATIC ${DUKTAPE_GENERATED_DIR}/duktape.c ${CMAKE_SOURCE_DIR}/scripting/duktape/ScriptDeadline.cpp)
target_include_directories(duktape SYSTEM PUBLIC ${DUKTAPE_GENERATED_DIR})
target_include_directories(duktape PRIVATE ${CMAKE_SOURCE_DIR})
# Two idioms of the engine that UndefinedBehaviorSanitizer counts as undefined and cannot suppress in a
# run that stops at the first finding: it adds a zero offset to null pointers, and it tells array
# indices from other numbers by converting any number to 32 bits and comparing the result with the
# number (a[-1] converts -1). Those two checks are left out of its source.
set_source_files_properties(${DUKTAPE_GENERATED_DIR}/duktape.c PROPERTIES COMPILE_OPTIONS
  "-w;$<$<BOOL:${QX_SANITIZER}>:-fno-sanitize=pointer-overflow,float-cast-overflow>")
set_source_files_properties(${CMAKE_SOURCE_DIR}/scripting/duktape/ScriptDeadline.cpp PROPERTIES COMPILE_OPTIONS
  "${QX_WARNINGS}")
