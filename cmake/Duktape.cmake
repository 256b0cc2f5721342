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
duk_bool_t QxScriptStepsPassed(void *udata);
duk_bool_t QxScriptCallIn(void *udata);
void QxScriptCallOut(void *udata, duk_bool_t before);
struct duk_hthread;
void duk_qx_steps_passed(struct duk_hthread *thr);
#if defined(__cplusplus)
}
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) QxScriptDeadlinePassed((udata))
/* Counts steps of the engine's loops that run without bytecode; every QX_STEPS of them the time
 * bound is asked, and once it has passed the loop ends with the timeout's error. */
#define QX_STEPS 16384
#define QX_COUNT_STEPS(thr, n) \
	do { \
		if (DUK_UNLIKELY(((thr)->heap->qx_steps -= (duk_int_t) (n)) < 0)) { \
			duk_qx_steps_passed((thr)); \
		} \
	} while (0)]=])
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

# The engine's own code, with edits that make the time bound reach everywhere script time goes:
# - the timeout check runs every 16K bytecode instructions instead of every 256K (one round of the
#   default takes far longer than a bound of a fraction of a second inside slow instructions);
# - the heap counts the steps of the engine's loops that run in C without bytecode: every property
#   look-up, test and store (the array built-ins walk their objects through these, whatever their
#   length), each candidate of the string search, weighted by the length it compares, and each step
#   of the regular-expression matcher. Every QX_STEPS of them the bound is asked; once it has passed
#   the step throws the timeout's error. Outside natives only (QxScriptStepsPassed).
# - bytecode that the engine runs for a native (a valueOf() called while a native converts its
#   arguments) is the script's own time: the call-in marks it so.
# A counter per heap and one clock read per QX_STEPS steps keep the cost of all this low
# (bench/scripting/guard_cost.cpp).
file(READ ${DUKTAPE_SOURCE_DIR}/duktape.c duktape_c)
set(interval_shipped "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)")
set(interval_patched "#define DUK_HTHREAD_INTCTR_DEFAULT (16L * 1024L)")
set(heap_shipped "struct duk_heap {\n\tduk_small_uint_t flags;\n")
set(heap_patched "struct duk_heap {\n\tduk_small_uint_t flags;\n\tduk_int_t qx_steps; /* QX_COUNT_STEPS */\n")
set(slow_shipped "DUK_INTERNAL duk_bool_t duk_hobject_getprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key) {\n")
set(slow_patched "void duk_qx_steps_passed(duk_hthread *thr) {
	thr->heap->qx_steps = QX_STEPS;
	if (QxScriptStepsPassed(thr->heap->heap_udata)) {
		DUK_ERROR_RANGE(thr, \"execution timeout\");
	}
}

${slow_shipped}")
set(getprop_shipped "\tDUK_STATS_INC(thr->heap, stats_getprop_all);\n")
set(getprop_patched "${getprop_shipped}\tQX_COUNT_STEPS(thr, 1);\n")
set(putprop_shipped "\tDUK_STATS_INC(thr->heap, stats_putprop_all);\n")
set(putprop_patched "${putprop_shipped}\tQX_COUNT_STEPS(thr, 1);\n")
set(hasprop_shipped "\tDUK_TVAL_SET_TVAL(&tv_key_copy, tv_key);\n\ttv_key = &tv_key_copy;\n\n\t/*\n\t *  The 'in' operator")
set(hasprop_patched "\tQX_COUNT_STEPS(thr, 1);\n${hasprop_shipped}")
set(search_shipped "		if ((t == firstbyte) && ((duk_size_t) (p_end - p) >= (duk_size_t) q_blen)) {\n")
set(search_patched "${search_shipped}			QX_COUNT_STEPS(thr, 1 + (q_blen >> 6));\n")
set(steps_shipped "		if (re_ctx->steps_count >= re_ctx->steps_limit) {")
set(steps_patched "		QX_COUNT_STEPS(re_ctx->thr, 1);\n${steps_shipped}")
set(callin_shipped "\t\tduk_js_execute_bytecode(thr);\n")
set(callin_patched "\t\t{
			duk_bool_t qx_before = QxScriptCallIn(thr->heap->heap_udata);
			duk_js_execute_bytecode(thr);
			QxScriptCallOut(thr->heap->heap_udata, qx_before);
		}\n")
foreach(edit interval heap slow getprop putprop hasprop search steps callin)
  string(FIND "${duktape_c}" "${${edit}_shipped}" at)
  string(FIND "${duktape_c}" "${${edit}_shipped}" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duktape.c has not one text \"${${edit}_shipped}\" to patch")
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

# The engine as shipped, without the build's edits: only the benchmark of what they cost
# (bench/scripting/guard_cost.cpp) builds it.
add_library(duktape_shipped STATIC EXCLUDE_FROM_ALL ${DUKTAPE_SOURCE_DIR}/duktape.c)
target_include_directories(duktape_shipped SYSTEM PUBLIC ${DUKTAPE_SOURCE_DIR})
set_source_files_properties(${DUKTAPE_SOURCE_DIR}/duktape.c PROPERTIES COMPILE_OPTIONS "-w")
