// The scrambler is the contract between blobpack and the reader: what one scrambles, the other
// must get back, whatever the length.

#include "engine/BlobScrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(BlobScrambler, DescrambleWithZeroPaddingUndoesScrambleForEveryLength)
{
    std::mt19937 random(7);
    for (size_t size = 0; size <= 13; ++size)
    {
        std::vector<unsigned char> plain(size);
        for (unsigned char& b : plain)
            b = static_cast<unsigned char>(random());

        std::vector<unsigned char> blob = plain;
        BlobScrambler::Scramble(blob.data(), blob.size());
        // As the reader does: zero bytes after the blob, whole words over them.
        blob.resize(size + 8, 0);
        BlobScrambler::Descramble(blob.data(), size / 4 + 2);
        EXPECT_EQ(std::vector<unsigned char>(blob.begin(), blob.begin() + size), plain) << size;
    }
}

TEST(BlobScrambler, HidesRunsOfEqualWords)
{
    // ZIP headers hold long runs of zeros; none may survive as a visible pattern.
    std::vector<unsigned char> zeros(64, 0);
    BlobScrambler::Scramble(zeros.data(), zeros.size());
    for (size_t i = 0; i + 8 <= zeros.size(); i += 4)
    {
        EXPECT_NE(BlobScrambler::LoadWord(&zeros[i]), 0u) << i;
        EXPECT_NE(BlobScrambler::LoadWord(&zeros[i]), BlobScrambler::LoadWord(&zeros[i + 4])) << i;
    }
}
