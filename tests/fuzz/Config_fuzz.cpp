// The plug-in's settings, parsed from any text served as "config.xml" and read key by key as the
// plug-in reads them. A malformed text must throw the parser's error and nothing else. A seed nests
// elements tens of thousands deep, so the fuzzer's inputs grow large enough for nesting that would
// overflow the stack were it parsed.

#include "engine/Config.h"
#include "engine/Utils.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

std::string s_Text;

std::string ServeText(std::wstring const&)
{
    // Text files end at their first NUL, as the blob serves them.
    return std::string(s_Text.c_str());
}

// Hosts may call the module on threads with small stacks, so the text is read on one of 512 KB:
// nesting the parser would descend into too deeply shows as a crash.
void* ReadConfig(void*)
{
    try
    {
        Config const config(nullptr);
        for (wchar_t const* key : {L"MAJOR_VERSION", L"MINOR_VERSION", L"BUILD_VERSION", L"STAGE_VERSION", L"FLAGS",
                                   L"FLAGS2", L"ABOUT", L"AGEP_ID", L"FEEDBACK", L"", L"A"})
            config.GetString(key);
    }
    catch (rapidxml::parse_error const&)
    {
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    s_Text.assign(reinterpret_cast<char const*>(data), size);
    Utils::ReadWholeTextFileCallback = ServeText;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ReadConfig, nullptr) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return 0;
}
