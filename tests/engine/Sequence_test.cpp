/*
 * Drives Sequence through a Context and uses that context's first sequence. The tests cover how
 * Reset creates, reuses or replaces the frame's render target, how ResetInputTexture fills texture
 * slots from host pixels, how SetCamera and GetCamera store a camera, and how Init collects the
 * context's Parameter resources. The tests delete entries through the context's factories, and
 * release GL objects behind the sequence's back, to check when an id is kept, refilled or
 * replaced. Frame builds a Surface that has a size and bpc but no pixels; the input-texture tests
 * use it as an image without data.
 */
#include "engine/Context.h"
#include "engine/Sequence.h"

#include "tests/engine/GlTestContext.h"
#include "tests/engine/TextureProbe.h"

#include <gtest/gtest.h>

#include <vector>

using probe::Fetch;

namespace
{

class SequenceTest : public GlTest
{
protected:
    SequenceTest()
    {
        m_Context.Init();
        // m_Sequence is read from m_Context after Init, so every test works on the context's first
        // sequence.
        m_Sequence = m_Context.m_Sequences[0];
    }

    static Sequence::Surface Frame(uint32_t width, uint32_t height, uint32_t bpc)
    {
        // m_Data and m_Pixels keep their defaults, so the frame carries a size but no pixels.
        Sequence::Surface frame;
        frame.m_Width = width;
        frame.m_Height = height;
        frame.m_Bpc = bpc;
        return frame;
    }

    Context m_Context;
    Sequence* m_Sequence = nullptr;
};

} // namespace

TEST_F(SequenceTest, ResetKeepsItsRenderTargetAcrossSizes)
{
    // Before the first Reset the sequence has no target and falls back to the shared
    // RenderTarget::invalid.
    EXPECT_EQ(&m_Sequence->GetRenderTarget(), &RenderTarget::invalid);
    m_Sequence->Reset(Frame(32, 16, 8), 1.5);
    uint32_t id = m_Sequence->m_RenderTargets[0];
    EXPECT_EQ(id, 0x03000001u);
    EXPECT_EQ(m_Sequence->m_Time, 1.5);
    EXPECT_EQ(m_Sequence->m_OutputWidth, 32u);
    RenderTarget& target = m_Sequence->GetRenderTarget();
    EXPECT_EQ(&target, &m_Context.GetResource<RenderTarget>(id));
    EXPECT_EQ(target.m_Width, 32u);

    // A new size and bpc re-initialise the same object under the same id: 64 × 8 pixels × 16 bytes
    // = 8192 read-back bytes.
    m_Sequence->Reset(Frame(64, 8, 32), 2.0);
    EXPECT_EQ(m_Sequence->m_RenderTargets[0], id);
    EXPECT_EQ(target.m_Width, 64u);
    EXPECT_EQ(target.m_Height, 8u);
    EXPECT_EQ(target.m_Bpc, 32u);
    EXPECT_EQ(m_Sequence->m_OutputHeight, 8u);
    EXPECT_EQ(probe::ReadBack(target).size(), 64u * 8u * 16u);
    EXPECT_EQ(m_Sequence->m_RenderTargets[1], 0u);
}

TEST_F(SequenceTest, ResetReplacesAReleasedRenderTarget)
{
    m_Sequence->Reset(Frame(8, 8, 8), 0.0);
    uint32_t id = m_Sequence->m_RenderTargets[0];
    m_Context.GetFactory(id)->Delete(id);
    m_Context.InitResource<RenderTarget>(4, 4, 8); // the script's own target takes the freed id
    // This second target takes a fresh id, so the replacement made below is the third id handed
    // out.
    m_Context.InitResource<RenderTarget>(4, 4, 8);
    // The 4 × 4 target under id is usable, so Reset re-initialises it to the frame's 8 × 8.
    m_Sequence->Reset(Frame(8, 8, 8), 0.0);
    // The script's target under the reused id is usable, so it becomes the frame's target.
    EXPECT_EQ(m_Sequence->m_RenderTargets[0], id);
    EXPECT_EQ(m_Sequence->GetRenderTarget().m_Width, 8u);

    m_Context.GetFactory(id)->Delete(id);
    // The entry is deleted and not refilled this time, yet Reset still recreates a target under
    // the same id.
    m_Sequence->Reset(Frame(8, 8, 8), 0.0);
    EXPECT_EQ(m_Sequence->m_RenderTargets[0], id);
    EXPECT_TRUE(m_Sequence->GetRenderTarget().isUsable());

    // A target that lost its GL objects is replaced by a new id; the old entry stays.
    m_Sequence->GetRenderTarget().release();
    // release freed the GL objects but left the entry in place, so Reset allocates a new target
    // instead of reusing it.
    m_Sequence->Reset(Frame(8, 8, 8), 0.0);
    EXPECT_EQ(m_Sequence->m_RenderTargets[0], 0x03000003u);
    EXPECT_TRUE(m_Sequence->GetRenderTarget().isUsable());
    EXPECT_NE(&m_Context.GetResource<RenderTarget>(id), &RenderTarget::invalid);
    // None of these Resets made the shared fallback target usable.
    EXPECT_FALSE(RenderTarget::invalid.isUsable());
}

TEST_F(SequenceTest, InputTextureUploadsHostPixels)
{
    std::vector<uint16_t> const host = {0, 1, 16384, 32768, 77, 77, 77, 77, 4, 5, 6, 7, 77, 77, 77, 77};
    Sequence::Surface image = Frame(1, 2, 16);
    // 16 bytes per row are two pixels of four 16-bit channels; the 77s form the padding pixel and
    // must not reach the texture.
    image.m_RowBytes = 16; // one pixel of data and one of padding per row
    image.m_Data = host.data();
    EXPECT_EQ(m_Sequence->GetTextureID(0), 0u);
    m_Sequence->ResetInputTexture(image, 0);
    uint32_t id = m_Sequence->GetTextureID(0);
    EXPECT_EQ(id, 0x04000001u);
    Texture& texture = m_Context.GetResource<Texture>(id);
    // The values read back are not the host values: row 1's 4, 5, 6 and 7 arrive as 8, 10, 12 and
    // 14.
    EXPECT_EQ(probe::As<uint16_t>(Fetch(texture, 16)), (std::vector<uint16_t>{0, 2, 32768, 65534, 8, 10, 12, 14}));
    EXPECT_EQ(m_Sequence->GetTextureID(1), 0u);

    // Pixels owned by the record win over the pointer.
    Sequence::Surface owned = Frame(1, 1, 8);
    // m_Pixels is uploaded even though m_Data points at different bytes.
    owned.m_Pixels = {1, 2, 3, 4};
    std::vector<uint8_t> ignored = {9, 9, 9, 9};
    owned.m_Data = ignored.data();
    m_Sequence->ResetInputTexture(owned, 1);
    EXPECT_EQ(Fetch(m_Context.GetResource<Texture>(m_Sequence->GetTextureID(1)), 8), owned.m_Pixels);
}

TEST_F(SequenceTest, InputTextureWithoutPixelsKeepsTheSlot)
{
    std::vector<uint8_t> const pixels = {1, 2, 3, 4};
    Sequence::Surface image = Frame(1, 1, 8);
    image.m_Data = pixels.data();
    m_Sequence->ResetInputTexture(image, 0);
    uint32_t id = m_Sequence->GetTextureID(0);

    // A 5 × 5 frame without pixels leaves slot 0 on its old texture, with the old contents.
    m_Sequence->ResetInputTexture(Frame(5, 5, 32), 0);
    EXPECT_EQ(m_Sequence->GetTextureID(0), id);
    EXPECT_EQ(Fetch(m_Context.GetResource<Texture>(id), 8), pixels);
    m_Sequence->ResetInputTexture(image, 2);
    EXPECT_EQ(m_Sequence->GetTextureID(2), 0u);
}

TEST_F(SequenceTest, InputTextureReleasedByTheScriptIsReplaced)
{
    std::vector<uint8_t> const pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Sequence::Surface image = Frame(2, 1, 8);
    image.m_Data = pixels.data();
    m_Sequence->ResetInputTexture(image, 0);
    uint32_t id = m_Sequence->GetTextureID(0);
    m_Context.GetFactory(id)->Delete(id);
    // A Surface is created after the delete, yet the slot's id below still resolves to a Texture
    // that holds the frame's pixels.
    m_Context.InitResource<Surface>(1, 1, 8);

    m_Sequence->ResetInputTexture(image, 0);
    EXPECT_EQ(m_Sequence->GetTextureID(0), id);
    EXPECT_EQ(Fetch(m_Context.GetResource<Texture>(id), 8), pixels);
    // Re-uploading did not write into the shared fallback texture.
    EXPECT_EQ(Texture::invalid.m_GLName, 0u);
    EXPECT_TRUE(Texture::invalid.Pixels().empty());

    // A texture without a GL name is replaced by a new one; the old entry stays.
    m_Context.GetResource<Texture>(id).release();
    // The released texture keeps its entry under id, but the slot moves to a newly allocated
    // texture.
    m_Sequence->ResetInputTexture(image, 0);
    EXPECT_EQ(m_Sequence->GetTextureID(0), 0x04000002u);
    EXPECT_EQ(Fetch(m_Context.GetResource<Texture>(0x04000002u), 8), pixels);
}

TEST_F(SequenceTest, CameraIsReportedOnlyWithADistance)
{
    float camera[16];
    float view[16];
    float distance = -1.0f;
    float width = -1.0f;
    float height = -1.0f;
    // With no camera set, GetCamera returns false and leaves every output as it was.
    EXPECT_FALSE(m_Sequence->GetCamera(camera, view, distance, width, height));
    EXPECT_EQ(distance, -1.0f);

    float in[16];
    float inverse[16];
    for (int i = 0; i < 16; ++i)
    {
        in[i] = float(i);
        inverse[i] = float(-i);
    }
    // A focal distance of 0 counts as no camera.
    m_Sequence->SetCamera(in, inverse, 0.0f, 10.0f, 20.0f);
    EXPECT_FALSE(m_Sequence->GetCamera(camera, view, distance, width, height));
    EXPECT_EQ(width, -1.0f);

    m_Sequence->SetCamera(in, inverse, 500.0f, 10.0f, 20.0f);
    ASSERT_TRUE(m_Sequence->GetCamera(camera, view, distance, width, height));
    EXPECT_EQ(distance, 500.0f);
    EXPECT_EQ(width, 10.0f);
    EXPECT_EQ(height, 20.0f);
    // Both matrices are copied as given: element 15 of in and element 3 of inverse.
    EXPECT_EQ(camera[15], 15.0f);
    EXPECT_EQ(view[3], -3.0f);
}

TEST_F(SequenceTest, InitTwiceLeavesOneCopyOfEachParameter)
{
    for (char const* name : {"a", "b"})
    {
        uint32_t id = m_Context.InitResource<Parameter>(name, Parameter::FLOAT, name);
        // Each Parameter carries its own id, and m_ParamsById is expected to hold one entry per
        // id.
        m_Context.GetResource<Parameter>(id).m_Id = id;
    }
    EXPECT_EQ(m_Sequence->GetNumParams(), 0u);
    m_Sequence->Init();
    // The second Init must not add the two parameters again, so both counts stay at 2.
    m_Sequence->Init();
    EXPECT_EQ(m_Sequence->GetNumParams(), 2u);
    EXPECT_EQ(m_Sequence->m_ParamsById.size(), 2u);

    // CreateSequence returns an index into m_Sequences; the new sequence already has both
    // parameters, and its downsample and time are still 0.
    Sequence* other = m_Context.m_Sequences[m_Context.CreateSequence()];
    EXPECT_EQ(other->GetNumParams(), 2u);
    EXPECT_EQ(other->m_Context, &m_Context);
    EXPECT_EQ(other->m_DownsampleX, 0.0f);
    EXPECT_EQ(other->m_Time, 0.0);
}
