#pragma once

#include <duktape.h>

// Defines the global functions print() and alert() of the script engine. Both take any number of
// arguments, write them as strings joined by single blanks and ended by a newline, and flush at once:
// print to standard output, alert to standard error. The Windows deliverable has no console, so there
// both accept their arguments and write nothing. flags is reserved and must be 0.
void duk_print_alert_init(duk_context* ctx, duk_uint_t flags);
