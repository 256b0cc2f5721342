#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The content blob is a ZIP archive scrambled word by word with a running key, so that its
// members are not readable as plain files inside the shipped bundle. This is obfuscation, not
// protection. The reader (BlobReader) and the packer (tools/blobpack) both come here, so the seed
// and the key renewal live in one place only.
namespace BlobScrambler
{

constexpr std::uint32_t Seed = 0x5A3C96E1u;
// Odd, so that multiplying by it never collapses distinct keys onto one.
constexpr std::uint32_t Multiplier = 0x2C9277B5u;

// The key for the next word, from the current key and the plain word just handled.
constexpr std::uint32_t RenewKey(std::uint32_t key, std::uint32_t plain)
{
    return key * Multiplier + plain;
}

inline std::uint32_t LoadWord(unsigned char const* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void StoreWord(unsigned char* p, std::uint32_t word)
{
    p[0] = static_cast<unsigned char>(word);
    p[1] = static_cast<unsigned char>(word >> 8);
    p[2] = static_cast<unsigned char>(word >> 16);
    p[3] = static_cast<unsigned char>(word >> 24);
}

// Descrambles `words` whole little-endian words in place. The caller owns at least 4 * words
// bytes; a blob whose length is no multiple of 4 is padded with zero bytes by the caller, and the
// padding comes out as garbage that lies outside the archive.
inline void Descramble(unsigned char* data, std::size_t words)
{
    std::uint32_t key = Seed;
    for (std::size_t i = 0; i < words; ++i)
    {
        unsigned char* p = data + 4 * i;
        std::uint32_t const plain = LoadWord(p) ^ key;
        StoreWord(p, plain);
        key = RenewKey(key, plain);
    }
}

// Descrambling runs over whole words, so a blob read from a file is padded with these zero bytes;
// they stay outside the archive.
constexpr std::size_t SpareBytes = 8;

// Descrambles a blob as read from its file, in place: the spare bytes are appended and every
// whole word descrambled. The archive is the blob's first size() - SpareBytes bytes afterwards.
inline void DescrambleBlob(std::vector<unsigned char>& blob)
{
    std::size_t const size = blob.size();
    blob.resize(size + SpareBytes, 0);
    Descramble(blob.data(), size / 4 + SpareBytes / 4);
}

// Scrambles `size` bytes in place: the inverse of Descramble. A last partial word is treated as
// padded with zero bytes, so its bytes are XORed with the low-order bytes of the last key.
inline void Scramble(unsigned char* data, std::size_t size)
{
    std::uint32_t key = Seed;
    std::size_t const whole = size / 4;
    for (std::size_t i = 0; i < whole; ++i)
    {
        unsigned char* p = data + 4 * i;
        std::uint32_t const plain = LoadWord(p);
        StoreWord(p, plain ^ key);
        key = RenewKey(key, plain);
    }
    for (std::size_t i = 4 * whole; i < size; ++i)
        data[i] ^= static_cast<unsigned char>(key >> (8 * (i - 4 * whole)));
}

} // namespace BlobScrambler
