// qx_host: renders image files through an effect module; see host/CommandLine.h.

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#if defined(_WIN32)
#include "host/windows/OptionsPanel.h"
#include "host/windows/ProcessExit.h"
#endif

namespace
{

int Run(int argc, char** argv)
{
    // Whatever escapes (the memory for a frame not being there, say) ends the run with a line and
    // the code of a failed render, never with an abort.
    try
    {
        std::vector<std::string> args(argv + 1, argv + argc);
#if defined(_WIN32)
        // The Windows module's options panel, drawn into a hidden window and written as PNG.
        if (!args.empty() && args[0] == "--options-panel")
            return host::OptionsPanel::Run(args, std::cout, std::cerr);
#endif
        return host::CommandLine::Run(args, std::cout, std::cerr);
    }
    catch (std::bad_alloc const&)
    {
        std::cerr << "qx_host: out of memory" << std::endl;
    }
    catch (std::exception const& e)
    {
        std::cerr << "qx_host: " << e.what() << std::endl;
    }
    catch (...)
    {
        std::cerr << "qx_host: failed with an unknown exception" << std::endl;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Everything of the run is released by now: the module unloaded, the files written and closed.
    int const status = Run(argc, argv);
#if defined(_WIN32)
    host::ProcessExit::Now(status);
#else
    return status;
#endif
}
