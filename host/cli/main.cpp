// qx_host: renders image files through an effect module; see host/CommandLine.h.

#include <iostream>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#if defined(_WIN32)
#include "host/windows/OptionsPanel.h"
#endif

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
#if defined(_WIN32)
    // The Windows module's options panel, drawn into a hidden window and written as PNG.
    if (!args.empty() && args[0] == "--options-panel")
        return host::OptionsPanel::Run(args, std::cout, std::cerr);
#endif
    return host::CommandLine::Run(args, std::cout, std::cerr);
}
