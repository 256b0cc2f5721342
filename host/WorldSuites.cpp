// The suites that describe a world's pixels: its format (After Effects' world suite) and pointers
// to its pixels by depth (the pixel data suite, both hosts).

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Err Failure(const char* operation)
{
    Host* current = Host::Current();
    return current ? current->callError(operation) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    if (PF_Err err = Failure("GetPixelFormat"))
        return err;
    if (!world || !format)
        return PF_Err_BAD_CALLBACK_PARAM;
    *format = world->host_pixel_format;
    return PF_Err_NONE;
}

// The world's pixels when it has the asked depth, null otherwise.
template <class Pixel>
PF_Err GetPixels(const char* operation, int bits, PF_EffectWorld* world, Pixel** pixels)
{
    if (pixels)
        *pixels = nullptr;
    if (PF_Err err = Failure(operation))
        return err;
    if (!world || !pixels)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (World::BitsOf(world->host_pixel_format) == bits)
        *pixels = static_cast<Pixel*>(world->data);
    return PF_Err_NONE;
}

PF_Err GetPixels8(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel8** pixels)
{
    return GetPixels("GetPixels8", 8, world, pixels);
}

PF_Err GetPixels16(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel16** pixels)
{
    return GetPixels("GetPixels16", 16, world, pixels);
}

PF_Err GetPixelsFloat(PF_EffectWorld* world, PF_PixelPtr, PF_PixelFloat** pixels)
{
    return GetPixels("GetPixelsFloat", 32, world, pixels);
}

const PF_WorldSuite2 s_World = {nullptr, nullptr, GetPixelFormat};
const PF_PixelDataSuite1 s_PixelData = {GetPixels8, GetPixels16, GetPixelsFloat};

} // namespace

const PF_WorldSuite2* WorldSuiteTable()
{
    return &s_World;
}
const PF_PixelDataSuite1* PixelDataSuiteTable()
{
    return &s_PixelData;
}

} // namespace host
