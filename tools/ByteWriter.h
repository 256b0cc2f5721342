#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/PiPL.h"

// A growing byte buffer that writes numbers in one byte order, for the resource files the build
// makes.
class ByteWriter
{
public:
    explicit ByteWriter(pipl::ByteOrder order) : m_Order(order) {}

    void u8(uint8_t value);
    void u16(uint16_t value);
    // The low three bytes, as a resource map's data offsets are stored.
    void u24(uint32_t value);
    void u32(uint32_t value);
    void bytes(const std::string& text);
    void bytes(const std::vector<uint8_t>& data);
    void zeros(std::size_t count);
    // Zero bytes up to the next multiple of 4 of the buffer's size.
    void padTo4();
    // Overwrites a u32 written earlier.
    void patchU32(std::size_t offset, uint32_t value);

    std::size_t size() const
    {
        return m_Bytes.size();
    }
    const std::vector<uint8_t>& bytes() const
    {
        return m_Bytes;
    }

private:
    void number(uint32_t value, int width, std::size_t at);

    pipl::ByteOrder m_Order;
    std::vector<uint8_t> m_Bytes;
};
