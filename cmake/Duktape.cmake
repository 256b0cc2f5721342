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
#include "scripting/duktape/EngineHooks.h"
#if defined(__cplusplus)
extern "C" {
#endif
struct duk_hthread;
void duk_qx_steps_passed(struct duk_hthread *thr);
void duk_qx_execute_as_script(struct duk_hthread *thr);
#if defined(__cplusplus)
}
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) QxScriptDeadlinePassed((udata))
/* Counts steps of the engine's loops that run without bytecode; every QX_STEPS of them the time
 * bound is asked, and once it has passed the loop ends with the timeout's error. */
#define QX_STEPS 16384
/* Whether the deadline (the heap's user data) counts native time. */
#define QX_IN_NATIVE(udata) (((const struct QxDeadlineHead *) (udata))->inNative != 0)
#define QX_COUNT_STEPS(thr, n) \
	do { \
		if (DUK_UNLIKELY(((thr)->heap->qx_steps -= (duk_int_t) (n)) < 0)) { \
			duk_qx_steps_passed((thr)); \
		} \
	} while (0)
/* The same as an expression: a comparison of strings charges its weight before it runs. */
#define QX_CHARGED(thr, n, expr) \
	((DUK_UNLIKELY(((thr)->heap->qx_steps -= (duk_int_t) (n)) < 0) ? (duk_qx_steps_passed((thr)), 0) : 0), (expr))]=])
set(stack_check [=[/* Switched on by the build: the evaluating thread's own stack, not a count of calls, limits the
 * engine's recursion (scripting/duktape/ScriptDeadline.h). Expanded where thr is in scope. */
#define DUK_USE_NATIVE_STACK_CHECK() QX_STACK_LOW(thr->heap->heap_udata)
/* The garbage collector's marking recurses past its count of levels while the stack has room:
 * beyond the count it marks the rest by scanning the whole heap again, once per that many levels,
 * which makes one collection of a deeply nested structure cost the square of its size. Outside an
 * evaluation (no stack limit) the shipped count holds. */
#define QX_MARK_TOO_DEEP(heap) \
	((heap)->ms_recursion_depth >= DUK_USE_MARK_AND_SWEEP_RECLIMIT && \
	 ((heap)->heap_udata == NULL || ((const struct QxDeadlineHead *) (heap)->heap_udata)->stackLimit == 0 || \
	  QX_STACK_LOW((heap)->heap_udata)))]=])
foreach(option INTERRUPT_COUNTER EXEC_TIMEOUT_CHECK NATIVE_STACK_CHECK)
  set(shipped "#undef DUK_USE_${option}")
  string(FIND "${duk_config}" "${shipped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duk_config.h has no line \"${shipped}\" to switch on")
  endif()
endforeach()
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER" duk_config "${duk_config}")
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK" "${timeout_check}" duk_config "${duk_config}")
string(REPLACE "#undef DUK_USE_NATIVE_STACK_CHECK" "${stack_check}" duk_config "${duk_config}")
# Written only when it changes, so that a new configure run does not rebuild the engine.
file(WRITE ${DUKTAPE_GENERATED_DIR}/duk_config.h.new "${duk_config}")
configure_file(${DUKTAPE_GENERATED_DIR}/duk_config.h.new ${DUKTAPE_GENERATED_DIR}/duk_config.h COPYONLY)

# The engine's own code, with edits that make the time bound reach everywhere script time goes, so
# that the bound charges work, not instructions:
# - the timeout check runs every 16K bytecode instructions instead of every 256K (one round of the
#   default takes far longer than a bound of a fraction of a second inside slow instructions);
# - every call of a C function (a built-in or a native) asks the bound when it returns, once the
#   cheap clock says time has moved (QX_READ_DUE): a loop of built-ins that each walk a large string,
#   buffer or heap ends within the bound plus one call, however few instructions it takes;
# - the heap counts the steps of the engine's loops that run in C without bytecode, so that one call
#   is stopped inside: every property look-up, test and store that C code makes through the API (the
#   array built-ins walk their objects through these, whatever their length; bytecode's own look-ups
#   are counted by the interrupt instead), each value of JSON.stringify, each step of the
#   regular-expression matcher, and each comparison of replace() and split() and of the search with
#   a long pattern, weighted by the length it compares (without it one call costs the square of its
#   operands).
#   Every QX_STEPS of them the bound is asked; once it has passed the step throws the timeout's
#   error. Outside natives only (QxScriptStepsPassed).
# - bytecode that the engine runs for a native (a valueOf() called while a native converts its
#   arguments) is the script's own time: the call-in marks it so, reading one byte of the deadline
#   when it runs outside natives (each element of a forEach).
# - once a step has thrown the timeout's error, or the allocator has refused a block, the interrupt
#   asks the bound at the next instruction: a script that catches the error runs no further.
# - an error thrown where nothing catches it (while the heap is made) goes to the fatal handler with
#   its text; when reading that text fails in turn (no memory left), the handler is called with a
#   fixed text instead of the engine recursing until the stack is gone.
# - the compiler's recursion checks the stack as calls, JSON and regular expressions do
#   (DUK_USE_NATIVE_STACK_CHECK), and the garbage collector's marking recurses as deep as the stack
#   allows (QX_MARK_TOO_DEEP); the regular-expression matcher, whose every step may recurse, looks
#   at the stack every eighth level (a level takes a few hundred bytes of the reserve).
# A counter per heap, a cheap clock and one CPU clock read per millisecond keep the cost of all this
# low (bench/scripting/guard_cost.cpp, bench/scripting/native_call.cpp).
file(READ ${DUKTAPE_SOURCE_DIR}/duktape.c duktape_c)
set(interval_shipped "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)")
set(interval_patched "#define DUK_HTHREAD_INTCTR_DEFAULT (16L * 1024L)")
set(heap_shipped "struct duk_heap {\n\tduk_small_uint_t flags;\n")
set(heap_patched "struct duk_heap {\n\tduk_small_uint_t flags;\n\tduk_int_t qx_steps; /* QX_COUNT_STEPS */\n\tduk_small_uint_t qx_uncaught; /* an uncaught error is being told */\n")
set(slow_shipped "DUK_INTERNAL duk_bool_t duk_hobject_getprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key) {\n")
set(slow_patched "void duk_qx_steps_passed(duk_hthread *thr) {
	thr->heap->qx_steps = QX_STEPS;
	if (QxScriptStepsPassed(thr->heap->heap_udata)) {
		thr->interrupt_counter = 0;
		DUK_ERROR_RANGE(thr, \"execution timeout\");
	}
}

/* Whether the running C function was called by bytecode: the script's own calls are what the bound
 * stops, not the host's reading of an error or a value once the evaluation has ended. */
DUK_LOCAL duk_bool_t duk_qx_called_from_script(duk_hthread *thr) {
	duk_activation *caller = thr->callstack_curr != NULL ? thr->callstack_curr->parent : NULL;
	duk_hobject *func = caller != NULL ? DUK_ACT_GET_FUNC(caller) : NULL;
	return func != NULL && DUK_HOBJECT_IS_COMPFUNC(func);
}

void duk_qx_execute_as_script(duk_hthread *thr) {
	duk_bool_t before = QxScriptCallIn(thr->heap->heap_udata);
	duk_js_execute_bytecode(thr);
	QxScriptCallOut(thr->heap->heap_udata, before);
}

${slow_shipped}")
set(getprop_shipped "\trc = duk_hobject_getprop(thr, tv_obj, tv_key);\n\tDUK_ASSERT(rc == 0 || rc == 1);\n\t/* a value is left on stack regardless of rc */")
set(getprop_patched "\tQX_COUNT_STEPS(thr, 1);\n${getprop_shipped}")
set(putprop_shipped "\trc = duk_hobject_putprop(thr, tv_obj, tv_key, tv_val, throw_flag);\n")
set(putprop_patched "\tQX_COUNT_STEPS(thr, 1);\n${putprop_shipped}")
set(hasprop_shipped "\ttv_key = duk_require_tval(thr, -1);\n\n\trc = duk_hobject_hasprop(thr, tv_obj, tv_key);\n")
set(hasprop_patched "\ttv_key = duk_require_tval(thr, -1);\n\n\tQX_COUNT_STEPS(thr, 1);\n\trc = duk_hobject_hasprop(thr, tv_obj, tv_key);\n")
set(json_shipped "\t(void) duk_hobject_getprop(thr, tv_holder, tv_key);\n")
set(json_patched "\tQX_COUNT_STEPS(thr, 1);\n${json_shipped}")
set(refused_shipped "\tDUK_ERROR_RAW(thr, filename, linenumber, DUK_ERR_ERROR, DUK_STR_ALLOC_FAILED);\n")
set(refused_patched "\tthr->interrupt_counter = 0;\n${refused_shipped}")
set(steps_shipped "		if (re_ctx->steps_count >= re_ctx->steps_limit) {")
set(steps_patched "		QX_COUNT_STEPS(re_ctx->thr, 1);\n${steps_shipped}")
set(callin_shipped "\t\tduk_js_execute_bytecode(thr);\n")
set(callin_patched "\t\tif (DUK_UNLIKELY(thr->heap->heap_udata != NULL && QX_IN_NATIVE(thr->heap->heap_udata))) {
			duk_qx_execute_as_script(thr);
		} else {
			duk_js_execute_bytecode(thr);
		}\n")
set(returned_shipped "\t\t/* Automatic error throwing, retval check. */\n")
set(returned_patched "\t\tif (DUK_UNLIKELY(QX_READ_DUE(thr->heap->heap_udata)) && duk_qx_called_from_script(thr) &&
		    QxScriptStepsPassed(thr->heap->heap_udata)) {
			thr->interrupt_counter = 0;
			DUK_ERROR_RANGE(thr, \"execution timeout\");
		}\n\n${returned_shipped}")
set(marking_shipped "\tif (heap->ms_recursion_depth >= DUK_USE_MARK_AND_SWEEP_RECLIMIT) {\n")
set(marking_patched "\tif (QX_MARK_TOO_DEEP(heap)) {\n")
set(uncaught_shipped "#if defined(DUK_USE_PREFER_SIZE)\n\t\tduk__uncaught_minimal(thr);\n#else\n\t\tduk__uncaught_error_aware(thr);\n#endif\n")
set(uncaught_patched "\t\tif (thr->heap->qx_uncaught) {\n\t\t\t(void) duk_fatal(thr, \"uncaught error\");\n\t\t}\n\t\tthr->heap->qx_uncaught = 1;\n\t\tduk__uncaught_error_aware(thr);\n")
set(matcher_shipped "\tduk_native_stack_check(re_ctx->thr);\n\tif (re_ctx->recursion_depth >= re_ctx->recursion_limit) {\n\t\tDUK_ERROR_RANGE(re_ctx->thr, DUK_STR_REGEXP_EXECUTOR_RECURSION_LIMIT);\n")
set(matcher_patched "\tif ((re_ctx->recursion_depth & 7) == 0) {\n\t\tduk_native_stack_check(re_ctx->thr);\n\t}\n\tif (re_ctx->recursion_depth >= re_ctx->recursion_limit) {\n\t\tDUK_ERROR_RANGE(re_ctx->thr, DUK_STR_REGEXP_EXECUTOR_RECURSION_LIMIT);\n")
set(compiler_shipped "\tif (comp_ctx->recursion_depth >= comp_ctx->recursion_limit) {\n\t\tDUK_ERROR_RANGE(comp_ctx->thr, DUK_STR_COMPILER_RECURSION_LIMIT);\n")
set(compiler_patched "\tduk_native_stack_check(comp_ctx->thr);\n${compiler_shipped}")
foreach(edit interval heap slow getprop putprop hasprop json refused steps callin returned compiler marking uncaught matcher)
  string(FIND "${duktape_c}" "${${edit}_shipped}" at)
  string(FIND "${duktape_c}" "${${edit}_shipped}" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duktape.c has not one text \"${${edit}_shipped}\" to patch")
  endif()
  string(REPLACE "${${edit}_shipped}" "${${edit}_patched}" duktape_c "${duktape_c}")
endforeach()
# A block the allocator refused makes the engine collect garbage up to ten times, compacting
# everything, before it gives up: once the bound has passed (the allocator refuses large blocks
# then) the engine gives up at once instead of spending many collections on a heap that stays.
# Replaces every shipped text of the engine with patched, which must then name marker exactly count
# times in the whole source: what of the engine's text the build counts on.
function(qx_patch_each shipped patched marker count what)
  string(REPLACE "${shipped}" "${patched}" source "${duktape_c}")
  string(REGEX MATCHALL "${marker}" found "${source}")
  list(LENGTH found found_count)
  if(NOT found_count EQUAL count)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duktape.c has ${found_count} ${what} to patch, not ${count}")
  endif()
  set(duktape_c "${source}" PARENT_SCOPE)
endfunction()
qx_patch_each("for (i = 0; i < DUK_HEAP_ALLOC_FAIL_MARKANDSWEEP_LIMIT; i++) {"
  "for (i = 0; i < DUK_HEAP_ALLOC_FAIL_MARKANDSWEEP_LIMIT && !QX_BOUND_PASSED(heap->heap_udata); i++) {"
  QX_BOUND_PASSED 3 "retries of a refused allocation")

# The string search (indexOf, lastIndexOf, includes, startsWith through it), replace() and split()
# with a string pattern compare the pattern at each candidate position: each comparison of
# replace() and split() is charged 1 + its length / 64 steps, and so is each of the search with a
# pattern longer than 32 bytes. With a shorter pattern the search costs at most 32 byte comparisons
# per byte of the string and runs as shipped: it is the hottest loop of string-heavy scripts.
set(search_begin "DUK_LOCAL duk_int_t\nduk__str_search_shared(")
set(search_end "\t/* Not found.  Empty string case is handled specially above. */\n\treturn -1;\n}\n")
string(FIND "${duktape_c}" "${search_begin}" search_at)
string(FIND "${duktape_c}" "${search_end}" search_end_at)
if(search_at EQUAL -1 OR search_end_at LESS search_at)
  message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duktape.c has no string search to patch")
endif()
string(LENGTH "${search_end}" search_end_length)
math(EXPR search_length "${search_end_at} + ${search_end_length} - ${search_at}")
string(SUBSTRING "${duktape_c}" ${search_at} ${search_length} search_shipped)
set(compare_shipped "duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen) == 0")
set(compare_patched "QX_CHARGED(thr, 1 + (duk_int_t) ((q_blen) >> 6), duk_memcmp((const void *) p, (const void *) q_start, (size_t) q_blen)) == 0")
qx_patch_each("${compare_shipped}" "${compare_patched}" QX_CHARGED 3 "comparisons of a string pattern")
# The search as shipped, and beside it the charged one under another name for long patterns.
string(REPLACE "${compare_shipped}" "${compare_patched}" search_charged "${search_shipped}")
string(REPLACE "duk__str_search_shared(" "duk__qx_str_search_counted(" search_counted "${search_charged}")
string(REPLACE "${search_charged}" "${search_counted}\n${search_shipped}" duktape_c "${duktape_c}")
# Its two callers choose by the pattern's length.
set(search_call "= duk__str_search_shared(thr, ")
string(FIND "${duktape_c}" "${search_call}" search_call_at)
if(search_call_at EQUAL -1)
  message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duktape.c has no call of the string search to patch")
endif()
string(REPLACE "${search_call}"
  "= (DUK_HSTRING_GET_BYTELEN(h_search) > 32 ? duk__qx_str_search_counted : duk__str_search_shared)(thr, "
  duktape_c "${duktape_c}")

file(WRITE ${DUKTAPE_GENERATED_DIR}/duktape.c.new "${duktape_c}")
configure_file(${DUKTAPE_GENERATED_DIR}/duktape.c.new ${DUKTAPE_GENERATED_DIR}/duktape.c COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DUKTAPE_SOURCE_DIR}/duktape.c)
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.h ${DUKTAPE_GENERATED_DIR}/duktape.h COPYONLY)

add_library(duktape STATIC ${DUKTAPE_GENERATED_DIR}/duktape.c ${CMAKE_SOURCE_DIR}/scripting/duktape/ScriptDeadline.cpp)
target_include_directories(duktape SYSTEM PUBLIC ${DUKTAPE_GENERATED_DIR})
# The configuration includes scripting/duktape/EngineHooks.h from the root.
target_include_directories(duktape PUBLIC ${CMAKE_SOURCE_DIR})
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
