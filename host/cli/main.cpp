// qx_host: renders image files through an effect module; see host/CommandLine.h.

#include <iostream>
#include <string>
#include <vector>

#include "host/CommandLine.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return host::CommandLine::Run(args, std::cout, std::cerr);
}
