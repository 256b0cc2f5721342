// Every Windows program the build makes (the module, qx_host.exe, the test programs) must load on a
// clean Windows with nothing beside it: it may import only DLLs that Windows itself carries. Wine
// carries more (zlib1.dll among them), so a program that loads here can still fail there; the
// import tables are read from the files.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What a PE file says of itself, read from the file.
struct PeFile
{
    std::vector<std::string> m_Imports;
    // Long names (".debug_info") resolved through the file's string table.
    std::vector<std::string> m_Sections;
    // Entries of the COFF symbol table, which Windows never reads.
    uint32_t m_Symbols = 0;
    // The contents of the section ".gnu_debuglink": a file name, padding, the file's CRC-32.
    std::vector<uint8_t> m_DebugLink;
};

// False when the file is no 64-bit PE file or its tables lie outside it. A file of debug
// information alone has the module's headers but not its code or data: its imports are not read.
bool ReadPe(fs::path const& path, PeFile& pe, bool imports = true)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> const file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    IMAGE_DOS_HEADER dos;
    if (!fits(0, sizeof dos))
        return false;
    std::memcpy(&dos, file.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || !fits(uint64_t(dos.e_lfanew), sizeof nt))
        return false;
    std::memcpy(&nt, file.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return false;
    uint64_t const sectionsAt =
        uint64_t(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    if (!fits(sectionsAt, sections.size() * sizeof(IMAGE_SECTION_HEADER)))
        return false;
    std::memcpy(sections.data(), file.data() + sectionsAt, sections.size() * sizeof(IMAGE_SECTION_HEADER));
    uint64_t const strings =
        uint64_t(nt.FileHeader.PointerToSymbolTable) + uint64_t(nt.FileHeader.NumberOfSymbols) * 18;
    for (IMAGE_SECTION_HEADER const& section : sections)
    {
        std::string name(reinterpret_cast<char const*>(section.Name),
                         strnlen(reinterpret_cast<char const*>(section.Name), IMAGE_SIZEOF_SHORT_NAME));
        if (name.size() > 1 && name[0] == '/')
        {
            uint64_t const at = strings + std::stoull(name.substr(1));
            if (!fits(at, 1))
                return false;
            name.assign(reinterpret_cast<char const*>(file.data() + at));
        }
        pe.m_Sections.push_back(name);
        if (name == ".gnu_debuglink" && fits(section.PointerToRawData, section.Misc.VirtualSize))
            pe.m_DebugLink.assign(file.begin() + section.PointerToRawData,
                                  file.begin() + section.PointerToRawData + section.Misc.VirtualSize);
    }
    pe.m_Symbols = nt.FileHeader.NumberOfSymbols;
    // A relative virtual address as an offset into the file; 0 when no section holds it.
    auto offsetOf = [&](uint64_t rva) -> uint64_t
    {
        for (IMAGE_SECTION_HEADER const& s : sections)
            if (rva >= s.VirtualAddress && rva < uint64_t(s.VirtualAddress) + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        return 0;
    };
    IMAGE_DATA_DIRECTORY const table = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports || table.VirtualAddress == 0)
        return true;
    for (uint64_t at = offsetOf(table.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR))
    {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        if (at == 0 || !fits(at, sizeof descriptor))
            return false;
        std::memcpy(&descriptor, file.data() + at, sizeof descriptor);
        if (descriptor.Name == 0)
            return true;
        uint64_t const name = offsetOf(descriptor.Name);
        if (name == 0)
            return false;
        auto const end = std::find(file.begin() + std::ptrdiff_t(name), file.end(), uint8_t(0));
        pe.m_Imports.emplace_back(file.begin() + std::ptrdiff_t(name), end);
    }
}

// DLLs of Windows itself. Everything else (the C++ and GCC runtimes, winpthread, zlib) is linked in.
bool IsWindowsDll(std::string const& dll)
{
    static std::set<std::string> const system = {
        "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",    "imm32.dll",   "kernel32.dll",
        "msvcrt.dll",   "ole32.dll",    "oleaut32.dll", "opengl32.dll", "shell32.dll", "shlwapi.dll",
        "user32.dll",   "uxtheme.dll",  "version.dll",  "winmm.dll",    "ws2_32.dll",  "ucrtbase.dll"};
    std::string const name = Lower(dll);
    return system.count(name) != 0 || name.rfind("api-ms-win-", 0) == 0;
}

TEST(WindowsPrograms, ImportOnlyDllsThatWindowsCarries)
{
    std::vector<fs::path> programs;
    fs::path const build(QX_WINDOWS_BUILD);
    for (auto it = fs::recursive_directory_iterator(build); it != fs::recursive_directory_iterator(); ++it)
    {
        // The wine prefix holds wine's own programs, not ours.
        if (it->is_directory() && it->path().filename() == "wineprefix")
        {
            it.disable_recursion_pending();
            continue;
        }
        std::string const extension = Lower(it->path().extension().string());
        if (it->is_regular_file() && (extension == ".exe" || extension == ".aex"))
            programs.push_back(it->path());
    }
    std::set<std::string> names;
    for (fs::path const& program : programs)
        names.insert(program.filename().string());
    // The deliverable, the host and this test itself at least.
    for (char const* expected : {"AEQuorvix2.aex", "qx_host.exe", "windows_Imports_test.exe"})
        EXPECT_EQ(names.count(expected), 1u) << expected << " not found under " << build;

    for (fs::path const& program : programs)
    {
        PeFile pe;
        ASSERT_TRUE(ReadPe(program, pe)) << program;
        for (std::string const& dll : pe.m_Imports)
            EXPECT_TRUE(IsWindowsDll(dll)) << program.filename().string() << " imports " << dll;
    }
}

// The CRC-32 a debug link carries (the polynomial of zlib and PNG).
uint32_t Crc32(std::vector<uint8_t> const& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The module ships as the code that runs; its debug information and its symbols lie beside it, in a
// file that the module names, with that file's checksum, in its debug link.
TEST(WindowsModuleFile, CarriesNoDebugSectionsOrSymbolsButLinksToThemBesideIt)
{
    fs::path const module(QX_WINDOWS_MODULE);
    PeFile pe;
    ASSERT_TRUE(ReadPe(module, pe));
    for (std::string const& section : pe.m_Sections)
        EXPECT_NE(section.rfind(".debug", 0), 0u) << section;
    EXPECT_EQ(pe.m_Symbols, 0u);
    EXPECT_EQ(std::count(pe.m_Sections.begin(), pe.m_Sections.end(), ".gnu_debuglink"), 1);

    fs::path const debug = module.string() + ".debug";
    PeFile beside;
    ASSERT_TRUE(fs::exists(debug)) << debug;
    ASSERT_TRUE(ReadPe(debug, beside, false));
    EXPECT_EQ(std::count(beside.m_Sections.begin(), beside.m_Sections.end(), ".debug_info"), 1);
    EXPECT_GT(beside.m_Symbols, 1000u);

    std::string const name = debug.filename().string();
    ASSERT_GE(pe.m_DebugLink.size(), name.size() + 5);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(pe.m_DebugLink.data())), name);
    std::ifstream in(debug, std::ios::binary);
    std::vector<uint8_t> const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t const at = (name.size() + 1 + 3) / 4 * 4;
    ASSERT_GE(pe.m_DebugLink.size(), at + 4);
    uint32_t linked = 0;
    std::memcpy(&linked, pe.m_DebugLink.data() + at, 4);
    EXPECT_EQ(linked, Crc32(bytes));
}

} // namespace
