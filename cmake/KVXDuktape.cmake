# The JavaScript engine of proxy auto-config scripts: duktape, compiled from the source that
# duktape-dev installs, with its configuration amended so that a running script can be stopped.
# The shared libduktape of the package is built without those options and is not used.
set(_duk_src /usr/share/duktape)
if(NOT EXISTS ${_duk_src}/duktape.c OR NOT EXISTS ${_duk_src}/duk_config.h)
  message(FATAL_ERROR "duktape sources missing in ${_duk_src}: run scripts/install-deps.sh")
endif()
set(_duk_out ${CMAKE_BINARY_DIR}/duktape)

# The interrupt counter lets the engine call our time-out check every 256k instructions.
set(_duk_overrides [=[
/* Proxy auto-config scripts run under a time limit: see KVXPacEvaluatorImpl.cpp. */
#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) kvx_duk_exec_timeout_check(udata)
#if defined(__cplusplus)
extern "C" {
#endif
int kvx_duk_exec_timeout_check(void *udata);
#if defined(__cplusplus)
}
#endif
]=])
file(READ ${_duk_src}/duk_config.h _duk_config)
string(FIND "${_duk_config}" "/* __OVERRIDE_DEFINES__ */" _duk_at)
if(_duk_at EQUAL -1)
  message(FATAL_ERROR "duk_config.h of this duktape has no override section")
endif()
string(REPLACE "/* __OVERRIDE_DEFINES__ */" "${_duk_overrides}" _duk_config "${_duk_config}")

# A regular expression runs without interrupt checks; its step limit (1e9, many seconds) is
# lowered so that one match cannot outlast the script's time limit.
file(READ ${_duk_src}/duktape.c _duk_c)
set(_duk_steps "#define DUK_RE_EXECUTE_STEPS_LIMIT 1000000000L")
string(FIND "${_duk_c}" "${_duk_steps}" _duk_at)
if(_duk_at EQUAL -1)
  message(FATAL_ERROR "duktape.c of this duktape has no regexp step limit to lower")
endif()
string(REPLACE "${_duk_steps}" "#define DUK_RE_EXECUTE_STEPS_LIMIT 20000000L" _duk_c "${_duk_c}")

# The script's time limit also holds at the regular expression's door and inside its match
# (every 65536 steps): once it has passed, no match starts or goes on, so a script that catches
# the refusals meets the instruction check soon after.
set(_duk_re_entry "	re_ctx.steps_limit = DUK_RE_EXECUTE_STEPS_LIMIT;\n")
string(FIND "${_duk_c}" "${_duk_re_entry}" _duk_at)
if(_duk_at EQUAL -1)
  message(FATAL_ERROR "duktape.c of this duktape has no regexp entry to guard")
endif()
string(REPLACE "${_duk_re_entry}"
  "${_duk_re_entry}	if (DUK_USE_EXEC_TIMEOUT_CHECK(thr->heap->heap_udata)) {\n		DUK_ERROR_RANGE(thr, \"regexp refused: time limit\");\n	}\n"
  _duk_c "${_duk_c}")
set(_duk_re_step "		if (re_ctx->steps_count >= re_ctx->steps_limit) {")
string(FIND "${_duk_c}" "${_duk_re_step}" _duk_at)
if(_duk_at EQUAL -1)
  message(FATAL_ERROR "duktape.c of this duktape has no regexp step check to extend")
endif()
string(REPLACE "${_duk_re_step}"
  "		if (re_ctx->steps_count >= re_ctx->steps_limit || ((re_ctx->steps_count & 0xffffUL) == 0 && DUK_USE_EXEC_TIMEOUT_CHECK(re_ctx->thr->heap->heap_udata))) {"
  _duk_c "${_duk_c}")

# Written through configure_file so that an unchanged source is not rebuilt at each configure.
file(WRITE ${_duk_out}/duk_config.h.in "${_duk_config}")
file(WRITE ${_duk_out}/duktape.c.in "${_duk_c}")
configure_file(${_duk_out}/duk_config.h.in ${_duk_out}/duk_config.h COPYONLY)
configure_file(${_duk_out}/duktape.c.in ${_duk_out}/duktape.c COPYONLY)
configure_file(${_duk_src}/duktape.h ${_duk_out}/duktape.h COPYONLY)

add_library(kvx_duktape STATIC ${_duk_out}/duktape.c)
set_target_properties(kvx_duktape PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_include_directories(kvx_duktape SYSTEM PUBLIC ${_duk_out})
target_link_libraries(kvx_duktape PRIVATE m)
# The engine's own code offsets null pointers by zero, which clang's undefined-behaviour check
# (not gcc's) stops at; the check stays on for our code.
if(KVX_SANITIZE AND CMAKE_C_COMPILER_ID STREQUAL "Clang")
  target_compile_options(kvx_duktape PRIVATE -fno-sanitize=pointer-overflow)
endif()
