// The content blob reader, fed the bytes of a blob file. The first byte says how the rest is taken:
// odd, as the scrambled file itself; even, as a plain archive that is scrambled here first, so that
// mutations reach the ZIP structure instead of turning everything after them into noise. Every
// member the archive lists is then read through the hooks the engine uses.

#include "engine/BlobReader.h"
#include "engine/BlobScrambler.h"

#include <miniz.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// The names the archive lists, read from a plain copy with miniz itself.
std::vector<std::wstring> MemberNames(std::vector<unsigned char> plain)
{
    std::vector<std::wstring> names;
    mz_zip_archive zip{};
    if (!mz_zip_reader_init_mem(&zip, plain.data(), plain.size(), 0))
        return names;
    mz_uint const count = mz_zip_reader_get_num_files(&zip);
    for (mz_uint i = 0; i < count && i < 64; ++i)
    {
        char name[256] = {};
        if (mz_zip_reader_get_filename(&zip, i, name, sizeof name) > 0)
            names.emplace_back(name, name + std::char_traits<char>::length(name));
    }
    mz_zip_reader_end(&zip);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> blob(data + 1, data + size);
    std::vector<unsigned char> plain = blob;
    if (data[0] & 1)
    {
        plain.resize((plain.size() + 3) / 4 * 4, 0);
        BlobScrambler::Descramble(plain.data(), plain.size() / 4);
        plain.resize(blob.size());
    }
    else
    {
        BlobScrambler::Scramble(blob.data(), blob.size());
    }

    BlobReader& reader = BlobReader::getInstance();
    if (!reader.open(std::move(blob)))
        return 0;
    std::vector<std::wstring> names = MemberNames(std::move(plain));
    names.push_back(L"config.xml");
    names.push_back(L"folder/FX.JS");
    for (std::wstring const& name : names)
    {
        BlobReader::ReadWholeFile(name);
        BlobReader::ReadWholeTextFile(name);
    }
    return 0;
}
