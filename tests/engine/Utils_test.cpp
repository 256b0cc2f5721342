#include "engine/Utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// A scratch folder that is the working directory for the test, as plain reads are relative to it.
class UtilsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/qx-utils-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_PreviousCwd = cwd;
        ASSERT_EQ(chdir(folder), 0);
    }
    void TearDown() override
    {
        Utils::ReadWholeTextFileCallback = nullptr;
        Utils::ReadWholeFileCallback = nullptr;
        Utils::ProcessPath = Utils::PassThrough;
        EXPECT_EQ(chdir(m_PreviousCwd.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + m_Folder + "'").c_str()), 0);
    }
    static void Write(std::string const& name, std::string const& content)
    {
        std::ofstream(name, std::ios::binary) << content;
    }

    std::string m_Folder;
    std::string m_PreviousCwd;
};

} // namespace

TEST_F(UtilsFiles, PlainFilesReadAsTextAndAsBytes)
{
    Write("empty.txt", "");
    Write("config.xml", "<FLAGS>7</FLAGS>\r\n");
    Write("nul.bin", std::string("ab\0cd", 5));
    Write("caf\xc3\xa9 \xe6\x96\x87.frag", "void main(){}");
    const struct
    {
        std::wstring path;
        std::string text;
        Bytes bytes;
    } cases[] = {
        {L"missing.txt", "", {}},
        {L"empty.txt", "", {}},
        // Text mode changes nothing on this system: CR LF arrives as written.
        {L"config.xml", "<FLAGS>7</FLAGS>\r\n",
         Bytes{'<', 'F', 'L', 'A', 'G', 'S', '>', '7', '<', '/', 'F', 'L', 'A', 'G', 'S', '>', '\r', '\n'}},
        {L"nul.bin", "ab", Bytes{'a', 'b', 0, 'c', 'd'}},
        // Wide paths reach the file system as UTF-8.
        {L"caf\u00e9 \u6587.frag", "void main(){}",
         Bytes{'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n', '(', ')', '{', '}'}},
        // A folder is no file.
        {L".", "", {}},
        // A path that holds no character cannot name a file.
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "", {}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path #" << (&c - cases));
        EXPECT_EQ(Utils::ReadWholeTextFile(c.path), c.text);
        EXPECT_EQ(Utils::ReadWholeFile(c.path), c.bytes);
    }
}

TEST_F(UtilsFiles, FilesOfTwoGibibytesOrMoreAreRefused)
{
    // Sparse files: their size is measured, their bytes would never be read.
    for (long long size : {2147483648LL, 4294967296LL + 5})
    {
        std::FILE* file = std::fopen("huge.dat", "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(ftruncate(fileno(file), static_cast<off_t>(size)), 0);
        std::fclose(file);
        EXPECT_EQ(Utils::ReadWholeFile(L"huge.dat"), Bytes()) << size;
        EXPECT_EQ(Utils::ReadWholeTextFile(L"huge.dat"), "") << size;
    }
}

namespace
{
std::vector<std::wstring> s_Asked;
std::wstring s_Processed;
std::wstring ToConfig(std::wstring const& path)
{
    s_Processed = path;
    return L"config.xml";
}
std::string BlobText(std::wstring const& path)
{
    s_Asked.push_back(path);
    return "from blob";
}
Bytes BlobBytes(std::wstring const& path)
{
    s_Asked.push_back(path);
    return Bytes{1, 2, 3};
}
} // namespace

TEST_F(UtilsFiles, ProcessPathAppliesToPlainFilesOnly)
{
    Write("config.xml", "plain");
    Utils::ProcessPath = ToConfig;
    EXPECT_EQ(Utils::ReadWholeTextFile(L"elsewhere/name"), "plain");
    EXPECT_EQ(s_Processed, L"elsewhere/name");
    EXPECT_EQ(Utils::ReadWholeFile(L"x"), (Bytes{'p', 'l', 'a', 'i', 'n'}));

    // Once the hooks are set they answer everything, with the path as given.
    Utils::ReadWholeTextFileCallback = BlobText;
    Utils::ReadWholeFileCallback = BlobBytes;
    s_Processed.clear();
    s_Asked.clear();
    EXPECT_EQ(Utils::ReadWholeTextFile(L"config.xml"), "from blob");
    EXPECT_EQ(Utils::ReadWholeFile(L"dir/missing.png"), (Bytes{1, 2, 3}));
    EXPECT_EQ(s_Asked, (std::vector<std::wstring>{L"config.xml", L"dir/missing.png"}));
    EXPECT_TRUE(s_Processed.empty());
}

TEST(Utils, CreatePathJoinsWithOneSlash)
{
    const struct
    {
        std::wstring a, b, joined;
    } cases[] = {
        {L"/bundle/Contents/Resources", L"/blob.dat", L"/bundle/Contents/Resources//blob.dat"},
        {L"a", L"b", L"a/b"},
        {L"", L"b", L"/b"},
        {L"dir/", L"", L"dir//"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Utils::CreatePath(c.a, c.b), c.joined);
}

// Diagnostics stay silent in both deliverables: a host's console is not the plug-in's to write to.
TEST(Utils, LoggingAcceptsItsArgumentsAndWritesNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Utils::Log("An exception has been thrown! err = %d\n", 13);
    Utils::Log("An exception has been thrown! Unknown error!\n");
    Utils::ConLog("%s %d %.2f\n", "texture", 3, 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
