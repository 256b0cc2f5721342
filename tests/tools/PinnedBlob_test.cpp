// A blob packed once by blobpack and kept as it came out (data/pinned.blob): every later build
// must read it as it was written, so a change to the scrambler, the archive layout the packer
// writes or the reader's lookup shows here. Never regenerate it to make this test pass.
//
// It was made with `blobpack pack` from a folder of the four members checked below; 673 bytes,
// so its last word is a partial one.

#include "engine/BlobReader.h"
#include "engine/BlobScrambler.h"
#include "tools/BlobPack.h"

#include <miniz.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

std::vector<unsigned char> Pinned()
{
    return BlobPack::ReadFile(QX_TOOLS_DATA "/pinned.blob");
}

std::string FxJs()
{
    std::string text = "// the same line again and again, so it deflates\n";
    for (int i = 0; i < 12; ++i)
        text += "function draw() { QX_renderShader(tint, QX_getSequenceRT(), false); }\n";
    return text;
}

TEST(PinnedBlob, MembersReadAsTheyWerePacked)
{
    std::vector<unsigned char> const blob = Pinned();
    ASSERT_EQ(blob.size(), 673u);
    BlobReader reader;
    ASSERT_TRUE(reader.open(blob));

    std::map<std::wstring, std::string> const members = {
        {L"config.xml", "<ABOUT>Pinned blob!</ABOUT><FLAGS>0</FLAGS>"},
        {L"fx.js", FxJs()},
        // Stored as "Tint.FRAG": found whatever the case of the request.
        {L"tint.frag", "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n"},
        {L"some/folder/bytes.bin", std::string("\x00\x01\x02\xFF\xFE\x00\x80\x7F\x09", 9)},
    };
    for (auto const& [path, expected] : members)
    {
        std::vector<unsigned char> const bytes = reader.readWholeFile(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << std::string(path.begin(), path.end());
    }
    EXPECT_TRUE(reader.readWholeFile(L"missing.frag").empty());
}

TEST(PinnedBlob, HoldsAStoredAndADeflatedMember)
{
    std::vector<unsigned char> blob = Pinned();
    std::size_t const size = blob.size();
    BlobScrambler::DescrambleBlob(blob);
    mz_zip_archive archive{};
    ASSERT_TRUE(mz_zip_reader_init_mem(&archive, blob.data(), size, 0));
    std::map<std::string, int> methods;
    for (mz_uint i = 0; i < mz_zip_reader_get_num_files(&archive); ++i)
    {
        mz_zip_archive_file_stat stat;
        ASSERT_TRUE(mz_zip_reader_file_stat(&archive, i, &stat));
        methods[stat.m_filename] = stat.m_method;
    }
    mz_zip_reader_end(&archive);
    EXPECT_EQ(methods, (std::map<std::string, int>{
                           {"Tint.FRAG", 0}, {"bytes.bin", 0}, {"config.xml", MZ_DEFLATED}, {"fx.js", MZ_DEFLATED}}));
}

} // namespace
