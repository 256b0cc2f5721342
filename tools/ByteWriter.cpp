/*
 * Appends fixed-width numbers in the byte order chosen at construction, and overwrites them in
 * place so that values known only later can be patched.
 */
#include "tools/ByteWriter.h"

void ByteWriter::number(uint32_t value, int width, std::size_t at)
{
    for (int i = 0; i < width; ++i)
    {
        // Big order puts the most significant byte first, so 0x1234 becomes 12 34 big-endian and
        // 34 12 little-endian. Bytes above the width are dropped.
        const int shift = m_Order == pipl::ByteOrder::Big ? 8 * (width - 1 - i) : 8 * i;
        m_Bytes[at + std::size_t(i)] = uint8_t(value >> shift);
    }
}

void ByteWriter::u8(uint8_t value)
{
    m_Bytes.push_back(value);
}

void ByteWriter::u16(uint16_t value)
{
    m_Bytes.resize(m_Bytes.size() + 2);
    number(value, 2, m_Bytes.size() - 2);
}

void ByteWriter::u24(uint32_t value)
{
    m_Bytes.resize(m_Bytes.size() + 3);
    number(value, 3, m_Bytes.size() - 3);
}

void ByteWriter::u32(uint32_t value)
{
    m_Bytes.resize(m_Bytes.size() + 4);
    number(value, 4, m_Bytes.size() - 4);
}

void ByteWriter::bytes(const std::string& text)
{
    m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
}

void ByteWriter::bytes(const std::vector<uint8_t>& data)
{
    m_Bytes.insert(m_Bytes.end(), data.begin(), data.end());
}

void ByteWriter::zeros(std::size_t count)
{
    m_Bytes.insert(m_Bytes.end(), count, 0);
}

void ByteWriter::padTo4()
{
    // The outer % 4 makes an aligned size add nothing: size 5 adds 3 zeros, size 8 adds none.
    zeros((4 - m_Bytes.size() % 4) % 4);
}

void ByteWriter::patchU32(std::size_t offset, uint32_t value)
{
    number(value, 4, offset);
}
