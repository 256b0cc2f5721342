#pragma once
// Words for a module that failed because the host lacks a suite it asked for. The module itself
// answers only PF_Err_SUITE_NOT_FOUND; the host knows which suite it refused.

#include <string>

namespace host
{

class Host;

// Empty when the host refused no suite; otherwise one sentence naming the suite, and in Premiere
// Pro, whose hosts offer none of the AEGP suites, what needs After Effects.
std::string SuiteRefusal(const Host& host);

} // namespace host
