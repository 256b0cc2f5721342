#include "engine/Surface.h"

#include "engine/ResourceBudget.h"

#include <algorithm>
#include <cstring>
#include <set>

Surface Surface::invalid;

namespace
{

// Surfaces that currently borrow. Never destroyed, so surfaces released at process exit can still
// leave it whatever the order of static destruction.
std::set<Surface*>& Borrowers()
{
    static auto* s_Borrowers = new std::set<Surface*>();
    return *s_Borrowers;
}

uint64_t ImageBytes(uint32_t height, int64_t rowBytes)
{
    return rowBytes > 0 ? ResourceBudget::Product(height, uint64_t(rowBytes)) : 0;
}

} // namespace

Surface::Surface(Surface const& other)
    : m_Width(other.m_Width), m_Height(other.m_Height), m_RowBytes(other.m_RowBytes), m_Bpc(other.m_Bpc),
      m_HostOrder(other.m_HostOrder), m_Pixels(other.m_Pixels)
{
    setBorrowed(other.m_Data);
}

Surface& Surface::operator=(Surface const& other)
{
    if (this != &other)
    {
        m_Width = other.m_Width;
        m_Height = other.m_Height;
        m_RowBytes = other.m_RowBytes;
        m_Bpc = other.m_Bpc;
        m_HostOrder = other.m_HostOrder;
        m_Pixels = other.m_Pixels;
        setBorrowed(other.m_Data);
    }
    return *this;
}

Surface::~Surface()
{
    if (m_Data)
        Borrowers().erase(this);
}

bool Surface::init(uint32_t width, uint32_t height, uint32_t bpc, bool hostOrder)
{
    m_Width = width;
    m_Height = height;
    m_Bpc = bpc;
    m_HostOrder = hostOrder;
    // Script-given sizes: a row of 2^32 - 1 pixels at 32 bits per channel is 2^36 bytes long.
    m_RowBytes = int64_t(uint64_t(width) * bpc / 2u);
    return true;
}

void Surface::grabPixels(void* pixels, uint32_t width, uint32_t height, uint32_t bpc, int64_t rowBytes, bool copy,
                         bool hostOrder)
{
    m_Width = width;
    m_Height = height;
    m_Bpc = bpc;
    m_RowBytes = rowBytes;
    m_HostOrder = hostOrder;
    if (pixels && copy)
    {
        // Built aside first: the source may be this surface's own buffer.
        auto const* source = static_cast<uint8_t const*>(pixels);
        std::vector<uint8_t> copied(source, source + ImageBytes(height, rowBytes));
        m_Pixels.swap(copied);
        // What was just copied is what the surface shows from now on.
        setBorrowed(nullptr);
    }
    else
    {
        setBorrowed(pixels);
    }
}

void const* Surface::GetPixels() const
{
    if (m_Data)
        return m_Data;
    return m_Pixels.empty() ? nullptr : m_Pixels.data();
}

uint64_t Surface::GetPixelBytes() const
{
    uint64_t bytes = ImageBytes(m_Height, m_RowBytes);
    if (m_Data)
        return bytes;
    return std::min<uint64_t>(bytes, m_Pixels.size());
}

void Surface::ReleaseBorrowed(void const* begin, uint64_t size)
{
    if (!begin || size == 0)
        return;
    auto const* first = static_cast<uint8_t const*>(begin);
    auto const* end = first + size;
    auto& borrowers = Borrowers();
    for (auto it = borrowers.begin(); it != borrowers.end();)
    {
        Surface* surface = *it;
        auto const* data = static_cast<uint8_t const*>(surface->m_Data);
        ++it;
        if (data >= first && data < end)
            surface->detach(end);
    }
}

void Surface::setBorrowed(void* pixels)
{
    if (m_Data && !pixels)
        Borrowers().erase(this);
    else if (!m_Data && pixels)
        Borrowers().insert(this);
    m_Data = pixels;
}

void Surface::detach(uint8_t const* ownerEnd)
{
    // Keep the pixels the surface showed; bytes it described past the owner's buffer were never
    // valid and read as zero.
    auto const* data = static_cast<uint8_t const*>(m_Data);
    uint64_t wanted = ImageBytes(m_Height, m_RowBytes);
    uint64_t available = std::min<uint64_t>(wanted, uint64_t(ownerEnd - data));
    std::vector<uint8_t> kept(wanted, 0);
    std::memcpy(kept.data(), data, available);
    m_Pixels.swap(kept);
    setBorrowed(nullptr);
}
