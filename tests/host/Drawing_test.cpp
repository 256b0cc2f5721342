// The effect controls window's drawing and the Drawbot suites that draw into it.

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/Drawing.h"
#include "host/Host.h"
#include "host/PngFile.h"
#include "sdk/Effect.h"

namespace
{

using host::Drawing;
using host::Host;
using host::Rgba8;

// Opaque background that the window is reset to; any pixel a call must leave alone is compared
// with it.
constexpr Rgba8 kGrey = {40, 40, 40, 255};

// Builds a width by height image of one colour; the pixel count is multiplied in size_t, not int.
Drawing::Image Solid(int width, int height, Rgba8 colour)
{
    return Drawing::Image{width, height, std::vector<Rgba8>(std::size_t(width) * std::size_t(height), colour)};
}

TEST(Drawing, ImagesLandOnWholePixelsWithTheirOpacity)
{
    Drawing drawing;
    drawing.reset(10, 10, kGrey);
    Drawing::Image image = Solid(2, 2, {200, 100, 0, 255});
    // Index 3 of a row-major 2x2 image is its pixel (1,1), so the check at (4,7) below sees the
    // window through it.
    image.m_Pixels[3] = Rgba8{255, 255, 255, 0}; // a transparent pixel shows what is under it
    // The fractional position lands on whole pixels: x 3.4 goes to 3 and y 5.6 goes to 6. The grey
    // checks at (2,6) and (3,5) show nothing spills left of or above that origin.
    drawing.drawImage(image, {3.4f, 5.6f}, 1.0f);
    EXPECT_EQ(drawing.pixel(3, 6), (Rgba8{200, 100, 0, 255}));
    EXPECT_EQ(drawing.pixel(4, 7), kGrey);
    EXPECT_EQ(drawing.pixel(2, 6), kGrey);
    EXPECT_EQ(drawing.pixel(3, 5), kGrey);

    // Half opacity: half way between the image and the window.
    drawing.drawImage(Solid(1, 1, {240, 0, 0, 255}), {0, 0}, 0.5f);
    // At half opacity each channel is 0.5 × image + 0.5 × window: 0.5×240 + 0.5×40 = 140 and 0.5×0
    // + 0.5×40 = 20, while alpha stays 255.
    EXPECT_EQ(drawing.pixel(0, 0), (Rgba8{140, 20, 20, 255}));
    // Over a transparent window the colour stays and alpha is what was drawn.
    drawing.reset(4, 4, Rgba8{});
    // Over the all-zero window the pixel comes out exactly as drawn, alpha 128 included, with no
    // premultiplication.
    drawing.drawImage(Solid(1, 1, {240, 0, 0, 128}), {1, 1}, 1.0f);
    EXPECT_EQ(drawing.pixel(1, 1), (Rgba8{240, 0, 0, 128}));

    // Partly or wholly outside the window: what lies inside is drawn, nothing else.
    drawing.reset(4, 4, kGrey);
    // A 3x3 image at (-2,-2) spans -2..0 on both axes, so only window pixel (0,0) is inside it.
    drawing.drawImage(Solid(3, 3, {0, 0, 255, 255}), {-2, -2}, 1.0f);
    // Positions far off the window, or NaN, draw nothing and do not fail.
    drawing.drawImage(Solid(3, 3, {0, 0, 255, 255}), {1e30f, -1e30f}, 1.0f);
    drawing.drawImage(Solid(3, 3, {0, 0, 255, 255}), {NAN, 0}, 1.0f);
    EXPECT_EQ(drawing.pixel(0, 0), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(drawing.pixel(1, 1), kGrey);
    // Every call is counted, including the two that drew nothing.
    EXPECT_EQ(drawing.drawCalls(), 3);
}

// A full circle of radius 5 around (11,12) is stroked with pens of width 1 and 3. Each pixel is
// then checked against a ring test.
TEST(Drawing, StrokesCoverThePixelsWithinHalfThePenOfThePath)
{
    for (float width : {1.0f, 3.0f})
    {
        SCOPED_TRACE(width);
        Drawing drawing;
        drawing.reset(24, 24, kGrey);
        Drawing::Path path;
        path.m_Arcs.push_back({{11.0f, 12.0f}, 5.0f, 0.0f, 360.0f});
        // Pen colours are floats from 0 to 1, so {0,0,1,1} is the opaque blue Rgba8{0,0,255,255}.
        drawing.strokePath(path, {{0.0f, 0.0f, 1.0f, 1.0f}, width});
        int covered = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                // The distance is measured from the pixel's centre (x + 0.5, y + 0.5). A pixel
                // counts as covered when that distance is within half the pen width of the radius.
                float const d = std::hypot(x + 0.5f - 11.0f, y + 0.5f - 12.0f);
                bool const on = std::fabs(d - 5.0f) <= width / 2.0f;
                EXPECT_EQ(drawing.pixel(x, y), on ? (Rgba8{0, 0, 255, 255}) : kGrey) << x << "," << y;
                // Worked area check: a width-1 ring should cover about 2π×5 ≈ 31.4 pixels (±6),
                // and a width-3 ring about 94.2 pixels (±18).
                covered += on;
            }
        // About the ring's area.
        EXPECT_NEAR(covered, 2.0 * M_PI * 5.0 * width, 6.0 * width);
    }

    // A half-transparent pen blends; half an arc covers its half only (angles run towards y).
    Drawing drawing;
    drawing.reset(24, 24, kGrey);
    Drawing::Path half;
    half.m_Arcs.push_back({{12.0f, 12.0f}, 6.0f, 0.0f, 180.0f});
    // A white pen at alpha 0.25 over grey gives 0.25×255 + 0.75×40 = 93.75, which rounds to the 94
    // checked next.
    drawing.strokePath(half, {{1.0f, 1.0f, 1.0f, 0.25f}, 1.0f});
    // The centre of pixel (12,17) is about 5.52 from (12,12), within 0.5 of radius 6, at 90
    // degrees, inside the 0..180 half. Pixel (12,6) is just as far away, but at 270 degrees.
    EXPECT_EQ(drawing.pixel(12, 17), (Rgba8{94, 94, 94, 255})); // below the centre
    EXPECT_EQ(drawing.pixel(12, 6), kGrey);                     // above it
}

// The window is written as a PNG and read back through PngFile, so one drawn pixel and the
// background can be checked after the round trip.
TEST(Drawing, IsWrittenAsAPicture)
{
    Drawing drawing;
    drawing.reset(5, 3, kGrey);
    drawing.drawImage(Solid(1, 1, {250, 10, 90, 255}), {2, 1}, 1.0f);
    std::string const path =
        (std::filesystem::temp_directory_path() / ("qx-drawing-" + std::to_string(getpid()) + ".png")).string();
    std::string error;
    ASSERT_TRUE(drawing.writePng(path, error)) << error;
    host::World world;
    ASSERT_TRUE(host::PngFile::Read(path, world, error)) << error;
    // The file is removed right after reading, before any of the size checks below can end the
    // test early.
    std::filesystem::remove(path);
    ASSERT_EQ(world.width(), 5);
    ASSERT_EQ(world.height(), 3);
    host::Rgba const p = world.pixel(2, 1);
    // World channels are floats from 0 to 1; they are scaled by 255 and rounded to compare with
    // the 8-bit values that were drawn.
    EXPECT_EQ(std::lround(p.r * 255), 250);
    EXPECT_EQ(std::lround(p.g * 255), 10);
    EXPECT_EQ(std::lround(p.b * 255), 90);
    EXPECT_EQ(std::lround(world.pixel(0, 0).r * 255), 40);
}

// A module whose EVENT runs the test's code, so the suites are used as a module uses them.
std::function<void(PF_InData*, PF_EventExtra*)> s_OnEvent;

// Entry point for the module: it passes only PF_Cmd_EVENT on, and only while a test has set
// s_OnEvent. Every command returns PF_Err_NONE.
PF_Err EventEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void* extra)
{
    if (cmd == PF_Cmd_EVENT && s_OnEvent)
        s_OnEvent(in_data, static_cast<PF_EventExtra*>(extra));
    return PF_Err_NONE;
}

// Acquires a suite through the basic suite. A failing acquire is a non-fatal expectation naming
// the suite, and the pointer is returned either way. The caller releases each suite it acquires.
template <class Suite>
const Suite* Acquire(PF_InData* in_data, const char* name, A_long version)
{
    const void* suite = nullptr;
    EXPECT_EQ(in_data->basic_suite->AcquireSuite(name, version, &suite), PF_Err_NONE) << name;
    return static_cast<const Suite*>(suite);
}

TEST(DrawbotSuites, DrawTheWindowsImagesInEitherLayout)
{
    Host host;
    host.attach(EventEntry, "/nonexistent/Event.plugin/Contents/MacOS/Event");
    host.drawing().reset(8, 4, kGrey);
    s_OnEvent = [](PF_InData* in, PF_EventExtra* event)
    {
        auto customUI = Acquire<PF_EffectCustomUISuite1>(in, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1);
        auto draw = Acquire<DRAWBOT_DrawbotSuite1>(in, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1);
        auto supplierSuite =
            Acquire<DRAWBOT_SupplierSuite1>(in, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1);
        auto surfaceSuite = Acquire<DRAWBOT_SurfaceSuite2>(in, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion2);

        DRAWBOT_DrawRef ref = nullptr;
        DRAWBOT_SupplierRef supplier = nullptr;
        DRAWBOT_SurfaceRef surface = nullptr;
        // The drawing reference comes from the event's context. The supplier and the surface are
        // both taken from that reference.
        ASSERT_EQ(customUI->GetDrawingReference(event->context, &ref), PF_Err_NONE);
        ASSERT_EQ(draw->GetSupplier(ref, &supplier), PF_Err_NONE);
        ASSERT_EQ(draw->GetSurface(ref, &surface), PF_Err_NONE);
        // The flag starts at 9, so the check after the call shows that PrefersRGBA wrote it. The
        // value 1 follows from setPrefersRGBA(true), which runs before the event is sent.
        DRAWBOT_Boolean rgba = 9;
        EXPECT_EQ(supplierSuite->PrefersRGBA(supplier, &rgba), PF_Err_NONE);
        EXPECT_EQ(rgba, 1);

        // The same bytes in the two layouts, in a buffer whose rows are padded.
        unsigned char const bytes[12] = {10, 20, 30, 255, 0, 0, 0, 0, 0xCD, 0xCD, 0xCD, 0xCD};
        DRAWBOT_ImageRef images[2] = {};
        DRAWBOT_PixelLayout const layouts[2] = {DRAWBOT_PixelLayout_RGBA, DRAWBOT_PixelLayout_BGRA};
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_EQ(supplierSuite->NewImageFromBuffer(supplier, 2, 1, 12, layouts[i], bytes, &images[i]),
                      PF_Err_NONE);
            // The RGBA image goes at x 0 and the BGRA one at x 2, so the same bytes land side by
            // side in the window.
            DRAWBOT_PointF32 const at = {float(2 * i), 0.0f};
            EXPECT_EQ(surfaceSuite->DrawImage(surface, images[i], &at, 1.0f), PF_Err_NONE);
            // Each image is released straight after it is drawn; the pixel checks after the event
            // show the drawing was already done.
            EXPECT_EQ(supplierSuite->ReleaseObject(images[i]), PF_Err_NONE);
        }

        // What a host refuses: unknown layouts and sizes, short rows, others' objects, a second release.
        DRAWBOT_ImageRef image = nullptr;
        // Refused here: layout 5, a zero width, 7 bytes per row for two 4-byte pixels, and a null
        // supplier. Then a released image drawn with no point, a second release, and a context
        // other than the host's effect window.
        EXPECT_EQ(supplierSuite->NewImageFromBuffer(supplier, 2, 1, 8, 5, bytes, &image), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(supplierSuite->NewImageFromBuffer(supplier, 0, 1, 8, 4, bytes, &image), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(supplierSuite->NewImageFromBuffer(supplier, 2, 1, 7, 4, bytes, &image), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(supplierSuite->NewImageFromBuffer(nullptr, 2, 1, 8, 4, bytes, &image), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(surfaceSuite->DrawImage(surface, images[0], nullptr, 1.0f), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(supplierSuite->ReleaseObject(images[0]), PF_Err_BAD_CALLBACK_PARAM);
        DRAWBOT_DrawRef foreign = nullptr;
        PF_Context other = {PF_Window_EFFECT, nullptr};
        EXPECT_EQ(customUI->GetDrawingReference(&other, &foreign), PF_Err_BAD_CALLBACK_PARAM);
        // None of the refused calls wrote an image into the out pointer.
        EXPECT_EQ(image, nullptr);

        // Each of the four suites acquired above is released, so the outstanding count checked at
        // the end is zero.
        for (auto [name, version] : {std::pair{kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1},
                                     std::pair{kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1},
                                     std::pair{kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1},
                                     std::pair{kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion2}})
            in->basic_suite->ReleaseSuite(name, version);
    };
    host.drawing().setPrefersRGBA(true);
    PF_EventExtra event{};
    event.context = host.effectWindow();
    event.event_type = PF_Event_DRAW;
    EXPECT_EQ(host.event(event), PF_Err_NONE);
    // Cleared so events sent by later tests do not run this lambda.
    s_OnEvent = nullptr;

    EXPECT_EQ(host.drawing().pixel(0, 0), (Rgba8{10, 20, 30, 255}));
    // The same bytes read as BGRA swap red and blue: 10,20,30 becomes r 30, g 20, b 10.
    EXPECT_EQ(host.drawing().pixel(2, 0), (Rgba8{30, 20, 10, 255}));
    EXPECT_EQ(host.drawing().pixel(1, 0), kGrey); // the transparent second pixel
    // Every image was released and no refused call left an object behind.
    EXPECT_EQ(host.drawing().liveObjects(), 0u);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

// Each suite is hidden with setSuiteMissing and then offered again by passing false, and has()
// follows each step.
TEST(DrawbotSuites, EachCanBeTakenAway)
{
    Host host;
    for (auto [name, version] : {std::pair{kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1},
                                 std::pair{kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1},
                                 std::pair{kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion2},
                                 std::pair{kDRAWBOT_PathSuite, kDRAWBOT_PathSuiteVersion1},
                                 std::pair{kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1},
                                 std::pair{kPFPluginHelperSuite2, kPFPluginHelperSuite2Version2},
                                 std::pair{kPFColorParamSuite, kPFColorParamSuiteVersion1}})
    {
        EXPECT_TRUE(host.suites().has(name, version)) << name;
        host.setSuiteMissing(name, version);
        EXPECT_FALSE(host.suites().has(name, version)) << name;
        host.setSuiteMissing(name, version, false);
        EXPECT_TRUE(host.suites().has(name, version)) << name;
    }
}

} // namespace
