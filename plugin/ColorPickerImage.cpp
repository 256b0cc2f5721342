#include "plugin/ColorPickerImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace
{

// Everything here is single precision, so the wheel, the drag and the marker round alike.
constexpr float kPi = 3.14159265358979f;

// The one image of the process, shared by every instance; touched only under the entry mutex.
std::vector<unsigned char> s_Image;
int s_Width = 0;
int s_Height = 0;
unsigned char s_Layout = 0;
bool s_Built = false;

void PutPixel(unsigned char* pixel, unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha,
              unsigned char layoutFlag)
{
    pixel[0] = layoutFlag ? red : blue;
    pixel[1] = green;
    pixel[2] = layoutFlag ? blue : red;
    pixel[3] = alpha;
}

void BuildImage(int w, int h, unsigned char layoutFlag)
{
    float const cx = float(w) / 2.0f;
    float const cy = float(h) / 2.0f;
    float const radius = ColorWheelRadius(float(w), float(h));
    auto pixelAt = [w](int x, int y) { return &s_Image[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]; };

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            unsigned char rgb[3];
            if (ColorWheelColor(float(x) - cx, float(y) - cy, radius, rgb))
                PutPixel(pixelAt(x, y), rgb[0], rgb[1], rgb[2], 255, layoutFlag);
        }
    }

    // Alpha strip: white from transparent at the wheel's left edge to opaque at its right edge.
    if (radius > 0.0f)
    {
        int const x0 = int(cx - radius);
        int const x1 = int(cx + radius);
        for (int y = std::max(0, h - 8); y <= h - 3; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                auto const alpha = static_cast<unsigned char>(int(float(x - x0) / (2.0f * radius) * 255.0f));
                PutPixel(pixelAt(x, y), 255, 255, 255, alpha, layoutFlag);
            }
        }
    }

    // Value strip: grey from white at the top to black at the bottom. Only drawn; nothing picks from it.
    if (h >= 21)
    {
        int const x0 = std::max(0, int(cx + radius + 4.0f));
        int const x1 = std::min(w, int(cx + radius + 10.0f));
        for (int y = 10; y <= h - 11; ++y)
        {
            auto const grey = static_cast<unsigned char>(int((1.0f - float(y - 10) / float(h - 20)) * 255.0f));
            for (int x = x0; x < x1; ++x)
                PutPixel(pixelAt(x, y), grey, grey, grey, 0xFE, layoutFlag);
        }
    }
}

} // namespace

float ColorWheelRadius(float w, float h)
{
    return std::min(w / 2.0f, h / 2.0f) - 10.0f;
}

bool ColorWheelColor(float dx, float dy, float radius, unsigned char rgb[3])
{
    float const d = std::sqrt(dx * dx + dy * dy);
    if (!(d < radius))
        return false;
    float const hue = std::atan2(dy, dx) + kPi;
    float const s = d / radius;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    if (s > 0.00001f)
    {
        float const h6 = hue >= 2.0f * kPi ? 0.0f : hue / (kPi / 3.0f);
        int const i = int(h6);
        float const f = h6 - float(i);
        float const p = 1.0f - s;
        float const q = 1.0f - s * f;
        float const t = 1.0f - s * (1.0f - f);
        switch (i)
        {
        case 0: red = 1.0f, green = t, blue = p; break;
        case 1: red = q, green = 1.0f, blue = p; break;
        case 2: red = p, green = 1.0f, blue = t; break;
        case 3: red = p, green = q, blue = 1.0f; break;
        case 4: red = t, green = p, blue = 1.0f; break;
        default: red = 1.0f, green = p, blue = q; break;
        }
    }
    rgb[0] = static_cast<unsigned char>(red * 255.0f);
    rgb[1] = static_cast<unsigned char>(green * 255.0f);
    rgb[2] = static_cast<unsigned char>(blue * 255.0f);
    return true;
}

void ColorWheelPosition(float red, float green, float blue, float& hue, float& saturation)
{
    float const mx = std::max(red, std::max(green, blue));
    float const mn = std::min(red, std::min(green, blue));
    hue = 0.0f;
    saturation = 0.0f;
    if (mx <= 0.0f || mx == mn)
        return;
    saturation = (mx - mn) / mx;
    float sector;
    if (red >= mx)
        sector = (green - blue) / (mx - mn);
    else if (green >= mx)
        sector = (blue - red) / (mx - mn) + 2.0f;
    else
        sector = (red - green) / (mx - mn) + 4.0f;
    hue = sector * kPi / 3.0f;
    if (hue < 0.0f)
        hue += 2.0f * kPi;
}

unsigned char const* getColorPickerImage(int w, int h, unsigned char layoutFlag)
{
    if (w < 0 || h < 0)
        return nullptr;
    layoutFlag = layoutFlag ? 1 : 0;
    // The byte order is part of what is kept: a host that changes its preferred order between two
    // draws of the same size would otherwise get red and blue swapped.
    if (s_Built && (w == 0 || w == s_Width) && (h == 0 || h == s_Height) && layoutFlag == s_Layout)
        return s_Image.data();
    // Not kept while it is being replaced, should the memory for the new one not be there.
    s_Built = false;
    // A buffer of exactly the image's size: a read past the image is then past the allocation, which
    // the address checks of a sanitized build see, not in capacity left from a larger image.
    s_Image = std::vector<unsigned char>(std::size_t(w) * std::size_t(h) * 4, 0);
    s_Width = w;
    s_Height = h;
    s_Layout = layoutFlag;
    s_Built = true;
    BuildImage(w, h, layoutFlag);
    return s_Image.data();
}

unsigned char getColorPickerImageLayout()
{
    return s_Layout;
}
