#pragma once
// A C stdio file that closes itself.

#include <cstdio>
#include <memory>

namespace host
{

struct StdioFileCloser
{
    void operator()(std::FILE* file) const
    {
        std::fclose(file);
    }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

} // namespace host
