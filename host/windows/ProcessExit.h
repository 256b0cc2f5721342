#pragma once
// The end of a Windows program of this build. Under wine, a process whose last Windows thread has
// ended still runs the exit of its Unix side: the C library's exit handlers, among them the GL
// driver's, which join the driver's worker threads, and the destructors of every Unix library it
// loaded. The wine server gives that about half a second, then kills the process with SIGKILL, so
// on a busy machine a run that did all its work and wrote all its output ends with status 137. A
// program that has released everything of its own (the module unloaded, its files closed) ends
// here instead: its streams flushed, then at once, with nothing left to run.

namespace host
{

class ProcessExit
{
public:
    [[noreturn]] static void Now(int status);
};

} // namespace host
