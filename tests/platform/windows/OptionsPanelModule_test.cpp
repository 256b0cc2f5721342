// The options panel of AEQuorvix2.aex as the host stand-in shows it: the module draws with its own
// context into a window of the host's, and qx_host --options-panel writes the picture as PNG.

#include <windows.h>

#include "host/Host.h"
#include "host/PngCodec.h"
#include "host/windows/OptionsPanel.h"
#include "platform/windows/OptionsPanelRequest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using host::HiddenWindow;
using host::Host;
using host::OptionsPanel;

constexpr int kWidth = 400, kHeight = 300;

class OptionsPanelModule : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Host = new Host();
        ASSERT_TRUE(s_Host->load(QX_WINDOWS_MODULE)) << s_Host->loadError();
        // Before GLOBAL_SETUP the module has no context to draw with.
        HiddenWindow window(kWidth, kHeight);
        s_BeforeSetup = OptionsPanel::Draw(*s_Host, window.handle(), kWidth, kHeight, s_Unused);
        ASSERT_EQ(s_Host->globalSetup(), PF_Err_NONE);
    }
    static void TearDownTestSuite()
    {
        delete s_Host;
    }

    static Host* s_Host;
    static PF_Err s_BeforeSetup;
    static OptionsPanel::Picture s_Unused;
};

Host* OptionsPanelModule::s_Host = nullptr;
PF_Err OptionsPanelModule::s_BeforeSetup = PF_Err_NONE;
OptionsPanel::Picture OptionsPanelModule::s_Unused;

int RunProgram(std::string commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

TEST_F(OptionsPanelModule, DrawsWithItsOwnContextOnlyAfterGlobalSetupAndLeavesNoContextCurrent)
{
    EXPECT_EQ(s_BeforeSetup, PF_Err_INTERNAL_FAILURE);

    HiddenWindow window(kWidth, kHeight);
    OptionsPanel::Picture first, second;
    ASSERT_EQ(OptionsPanel::Draw(*s_Host, window.handle(), kWidth, kHeight, first), PF_Err_NONE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(first.m_GLError, 0u);
    ASSERT_EQ(first.m_Rgba.size(), size_t(kWidth) * kHeight * 4);
    // The Demo window's background in the far corner, the frame's background colour in the colour
    // combo's swatch.
    uint8_t const* corner = &first.m_Rgba[first.m_Rgba.size() - 4];
    EXPECT_EQ(std::vector<int>(corner, corner + 3), (std::vector<int>{45, 45, 45}));
    uint8_t const* swatch = &first.m_Rgba[(size_t(137) * kWidth + 100) * 4];
    EXPECT_EQ(std::vector<int>(swatch, swatch + 3), (std::vector<int>{28, 48, 62}));

    ASSERT_EQ(OptionsPanel::Draw(*s_Host, window.handle(), kWidth, kHeight, second), PF_Err_NONE);
    EXPECT_TRUE(second.m_Rgba == first.m_Rgba);
}

TEST_F(OptionsPanelModule, RefusesARequestItDoesNotRecognise)
{
    HiddenWindow window(kWidth, kHeight);
    OptionsPanelRequest request;
    request.m_Window = window.handle();
    request.m_Size = sizeof request - 1;
    EXPECT_EQ(s_Host->command(kDrawOptionsPanelCommand, nullptr, nullptr, &request), PF_Err_BAD_CALLBACK_PARAM);
    request.m_Size = sizeof request;
    request.m_Window = nullptr;
    EXPECT_EQ(s_Host->command(kDrawOptionsPanelCommand, nullptr, nullptr, &request), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(s_Host->command(kDrawOptionsPanelCommand, nullptr, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    // A window of another process: the desktop's.
    request.m_Window = GetDesktopWindow();
    EXPECT_EQ(s_Host->command(kDrawOptionsPanelCommand, nullptr, nullptr, &request), PF_Err_BAD_CALLBACK_PARAM);
    // Without room for the pixels the frame is drawn and nothing is read back.
    request.m_Window = window.handle();
    EXPECT_EQ(s_Host->command(kDrawOptionsPanelCommand, nullptr, nullptr, &request), PF_Err_NONE);
    EXPECT_EQ(request.m_PixelsRead, 0);
    EXPECT_EQ(request.m_Width, kWidth);
}

TEST_F(OptionsPanelModule, QxHostWritesThePanelItDrawsAsPng)
{
    std::string const output = QX_OPTIONS_PANEL_PNG;
    DeleteFileA(output.c_str());
    std::string const command = std::string("\"") + QX_HOST + "\" --options-panel " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " \"" + QX_WINDOWS_MODULE + "\" \"" + output + "\"";
    ASSERT_EQ(RunProgram(command), 0) << command;

    host::PngCodec::Image written;
    std::string error;
    ASSERT_TRUE(host::PngCodec::Decode(output, written, error)) << error;
    ASSERT_EQ(written.m_Width, uint32_t(kWidth));
    ASSERT_EQ(written.m_Height, uint32_t(kHeight));
    ASSERT_EQ(written.m_Depth, 8);

    // The same panel as this process's module draws, written opaque.
    HiddenWindow window(kWidth, kHeight);
    OptionsPanel::Picture drawn;
    ASSERT_EQ(OptionsPanel::Draw(*s_Host, window.handle(), kWidth, kHeight, drawn), PF_Err_NONE);
    size_t differing = 0;
    for (size_t i = 0; i < drawn.m_Rgba.size(); ++i)
        differing += written.m_Samples[i] != (i % 4 == 3 ? 255 : drawn.m_Rgba[i]);
    EXPECT_EQ(differing, 0u);

    // Sizes it cannot draw are refused as bad arguments.
    for (char const* size : {"0x300", "400x", "400x300x2", "20000x10"})
        EXPECT_EQ(RunProgram(std::string("\"") + QX_HOST + "\" --options-panel " + size + " \"" + QX_WINDOWS_MODULE +
                             "\" \"" + output + ".bad.png\""),
                  2)
            << size;
}

// GLOBAL_SETUP again replaces the module's context, and with it every GL object the panel made in
// the old one: the panel makes its own again and draws the same picture.
TEST_F(OptionsPanelModule, DrawsTheSamePictureAfterARepeatedGlobalSetup)
{
    HiddenWindow window(kWidth, kHeight);
    OptionsPanel::Picture before;
    ASSERT_EQ(OptionsPanel::Draw(*s_Host, window.handle(), kWidth, kHeight, before), PF_Err_NONE);
    ASSERT_FALSE(before.m_Rgba.empty());
    for (int setup = 1; setup <= 2; ++setup)
    {
        ASSERT_EQ(s_Host->globalSetup(), PF_Err_NONE);
        OptionsPanel::Picture after;
        ASSERT_EQ(OptionsPanel::Draw(*s_Host, window.handle(), kWidth, kHeight, after), PF_Err_NONE);
        EXPECT_EQ(after.m_GLError, 0u) << "after set-up " << setup;
        EXPECT_TRUE(after.m_Rgba == before.m_Rgba) << "after set-up " << setup;
    }
}

} // namespace
