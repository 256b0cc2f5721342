#pragma once
// Bounds-checked reading of numbers in one byte order from bytes a module brought along. Nothing
// here trusts a length or offset read from those bytes: every read says whether it fitted.

#include <cstddef>
#include <cstdint>

#include "sdk/PiPL.h"

namespace host
{

class ByteReader
{
public:
    ByteReader(const uint8_t* data, std::size_t size, pipl::ByteOrder order)
        : m_Data(data), m_Size(size), m_Order(order)
    {
    }

    std::size_t size() const
    {
        return m_Size;
    }
    // Whether `count` bytes start at `offset` inside the bytes, without overflowing.
    bool fits(std::size_t offset, std::size_t count) const
    {
        return offset <= m_Size && count <= m_Size - offset;
    }
    // A number of 1 to 4 bytes at offset; false when it does not fit.
    bool number(std::size_t offset, int width, uint32_t& value) const
    {
        if (!fits(offset, std::size_t(width)))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
        {
            const int shift = m_Order == pipl::ByteOrder::Big ? 8 * (width - 1 - i) : 8 * i;
            value |= uint32_t(m_Data[offset + std::size_t(i)]) << shift;
        }
        return true;
    }
    const uint8_t* at(std::size_t offset) const
    {
        return m_Data + offset;
    }

private:
    const uint8_t* m_Data;
    std::size_t m_Size;
    pipl::ByteOrder m_Order;
};

} // namespace host
