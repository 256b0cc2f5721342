/*
 * Installs print and alert as global variadic C functions that share WriteLine and differ only in
 * the stream, standard output or standard error. Off Windows the arguments are joined into one
 * line, written and flushed; on Windows nothing is written.
 */
#include "scripting/PrintAlert.h"

#include <cstdio>

namespace
{

#if !defined(_WIN32)
// Joins the call's arguments with single blanks; the result replaces them on the value stack.
char const* JoinArguments(duk_context* ctx)
{
    duk_idx_t const count = duk_get_top(ctx);
    // The blank goes below all count arguments, so duk_join consumes them and leaves one joined
    // string.
    duk_push_string(ctx, " ");
    duk_insert(ctx, 0);
    duk_join(ctx, count);
    return duk_get_string(ctx, -1);
}
#endif

duk_ret_t WriteLine(duk_context* ctx, FILE* stream)
{
#ifdef _WIN32
    (void)ctx;
    (void)stream;
#else
    char const* text = JoinArguments(ctx);
    std::fprintf(stream, "%s\n", text ? text : "");
    std::fflush(stream);
#endif
    return 0;
}

duk_ret_t Print(duk_context* ctx)
{
    return WriteLine(ctx, stdout);
}

duk_ret_t Alert(duk_context* ctx)
{
    return WriteLine(ctx, stderr);
}

} // namespace

void duk_print_alert_init(duk_context* ctx, duk_uint_t flags)
{
    (void)flags;
    duk_push_global_object(ctx);
    duk_push_c_function(ctx, Print, DUK_VARARGS);
    duk_put_prop_string(ctx, -2, "print");
    duk_push_c_function(ctx, Alert, DUK_VARARGS);
    duk_put_prop_string(ctx, -2, "alert");
    duk_pop(ctx);
}
