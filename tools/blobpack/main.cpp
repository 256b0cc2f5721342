// blobpack: makes the content blob that ships in the bundle.
//
//   blobpack pack [--store|--deflate] <folder> <out>   pack the folder's top-level files
//   blobpack scramble <in.zip> <out>                   scramble a ZIP archive made elsewhere
//
// Both modes check that the result opens as the plug-in will open it and report members it
// could never find.

#include "tools/BlobPack.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{

int Usage()
{
    std::fputs("usage: blobpack pack [--store|--deflate] <folder> <out>\n"
               "       blobpack scramble <in.zip> <out>\n",
               stderr);
    return 2;
}

void PrintNotes(std::vector<std::string> const& notes)
{
    for (std::string const& note : notes)
        std::fprintf(stderr, "blobpack: note: %s\n", note.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();

    try
    {
        std::string const mode = args.front();
        args.erase(args.begin());
        std::vector<std::string> notes;
        std::vector<unsigned char> archive;

        if (mode == "pack")
        {
            BlobPack::Compression compression = BlobPack::Compression::Auto;
            if (!args.empty() && args.front() == "--store")
                compression = BlobPack::Compression::Store;
            else if (!args.empty() && args.front() == "--deflate")
                compression = BlobPack::Compression::Deflate;
            if (compression != BlobPack::Compression::Auto)
                args.erase(args.begin());
            if (args.size() != 2)
                return Usage();
            archive = BlobPack::MakeArchive(BlobPack::ReadFolder(args[0], notes), compression);
        }
        else if (mode == "scramble")
        {
            if (args.size() != 2)
                return Usage();
            archive = BlobPack::ReadFile(args[0]);
        }
        else
        {
            return Usage();
        }

        BlobPack::CheckArchive(archive, notes);
        PrintNotes(notes);
        BlobPack::Scramble(archive);
        BlobPack::WriteFile(args[1], archive);
        return 0;
    }
    catch (std::exception const& error)
    {
        std::fprintf(stderr, "blobpack: error: %s\n", error.what());
        return 1;
    }
}
