#include "engine/Context.h"
#include "scripting/Natives.h"
#include "scripting/SurfaceBridge.h"
#include "engine/OpenGL.h"

#include <cstring>
#include <vector>

// The surface natives: CPU copies of textures and render targets, their quantisation, and the way
// back to the GPU.
//
// Surfaces own their pixels. A surface made from a texture copies the texture's CPU pixels rather
// than pointing into them, since the texture replaces those at its next upload (layer textures at
// every frame) and frees them when released.
//
// 16-bit surfaces hold the host's range (32768 is 1.0), which is what the quantiser reads. GL reads
// and writes 16-bit pixels in the full range (65535 is 1.0), and so do the CPU copies of 16-bit
// textures, which are widened on upload: pixels coming from the GPU side are narrowed into the
// host's range, and 16-bit surfaces are widened again on their way up.

namespace
{

void NoPixels(Surface& surface, uint32_t width, uint32_t height, uint32_t bpc, int64_t rowBytes)
{
    surface.grabPixels(nullptr, width, height, bpc, rowBytes, false, true);
}

// The engine records sizes it never passed to the driver (above GL's maximum): such a target has
// no storage of that size to read back.
bool HasStorageOfItsSize(RenderTarget const& target)
{
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, target.m_GLName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    return uint32_t(width) == target.m_Width && uint32_t(height) == target.m_Height;
}

void GrabTarget(RenderTarget& target, Surface& surface)
{
    uint32_t const width = target.m_Width;
    uint32_t const height = target.m_Height;
    uint32_t const bpc = target.m_Bpc;
    uint32_t const rowBytes = width * 4u * bpc / 8u;
    if (!target.isUsable() || width == 0 || height == 0 || !HasStorageOfItsSize(target))
    {
        NoPixels(surface, width, height, bpc, rowBytes);
        return;
    }
    if (bpc == 16)
    {
        // Narrowed straight into the host's range on the way.
        std::vector<uint8_t> pixels(size_t(height) * rowBytes);
        if (!target.grabRows16(pixels.data(), true))
        {
            NoPixels(surface, width, height, bpc, rowBytes);
            return;
        }
        surface.grabPixels(nullptr, width, height, bpc, rowBytes, false, true);
        surface.m_Pixels.swap(pixels);
        return;
    }
    {
        // Unmapped also when the copy fails for want of memory.
        struct Mapping
        {
            RenderTarget& target;
            void* pixels;
            ~Mapping()
            {
                target.grabEnd(pixels);
            }
        } const mapping{target, target.grabBegin()};
        // Copy no more than the pack buffer holds, whatever the description says.
        GLint64 bufferBytes = 0;
        if (mapping.pixels)
            glGetBufferParameteri64v(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &bufferBytes);
        uint64_t const wanted = uint64_t(height) * rowBytes;
        if (mapping.pixels && bufferBytes > 0 && uint64_t(bufferBytes) >= wanted)
            surface.grabPixels(mapping.pixels, width, height, bpc, rowBytes, true, true);
        else
            NoPixels(surface, width, height, bpc, rowBytes);
    }
}

void GrabTexture(Texture& texture, Surface& surface)
{
    uint32_t const width = texture.m_Width;
    uint32_t const height = texture.m_Height;
    uint32_t const bpc = texture.m_Bpc;
    // The CPU copy is taken only when it holds every row the texture's description names; after an
    // upload without pixels it may still be an earlier, smaller image.
    uint64_t const packed = PackedRowBytes(width, bpc);
    uint64_t const stride = texture.m_RowBytes > 0 ? uint64_t(texture.m_RowBytes) : packed;
    auto& copy = texture.Pixels();
    bool const covered = stride >= packed && (height == 0 || stride <= copy.size() / height);
    if (copy.empty() || !covered)
    {
        NoPixels(surface, width, height, bpc, texture.m_RowBytes);
        return;
    }
    surface.grabPixels(copy.data(), width, height, bpc, int64_t(stride), true, true);
    if (bpc == 16)
        NarrowRows16(surface.m_Pixels.data(), width, height, stride);
}

// Uploads the surface's pixels (upside down with flipY), or storage of its size alone when it has
// none; 16-bit pixels are widened to the range GL reads.
void Upload(Texture& texture, Surface const& surface, bool flipY)
{
    bool const widen = surface.m_Bpc == 16;
    SurfaceRows rows;
    if (!GetSurfaceRows(surface, rows))
    {
        texture.grabPixels(nullptr, surface.m_Width, surface.m_Height, surface.m_Bpc, surface.m_RowBytes, true, false);
        return;
    }
    int64_t const stride = int64_t(rows.stride);
    if (!flipY)
    {
        texture.grabPixels(rows.first, surface.m_Width, surface.m_Height, surface.m_Bpc, stride, true, widen);
        return;
    }
    uint32_t const height = surface.m_Height;
    std::vector<uint8_t> flipped(size_t(height) * rows.stride);
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(flipped.data() + size_t(height - 1 - r) * rows.stride, rows.first + size_t(r) * rows.stride,
                    rows.stride);
    texture.grabPixels(flipped.data(), surface.m_Width, surface.m_Height, surface.m_Bpc, stride, true, widen);
}

// What a texture holds after Upload of the surface: storage of its size and a copy of its pixels.
uint64_t UploadBytes(Surface const& surface)
{
    return ResourceBudget::Sum(Texture::StorageBytes(surface.m_Width, surface.m_Height, surface.m_Bpc),
                               surface.GetPixelBytes());
}

// New storage of the surface's size that the driver could not allocate: the texture has none.
duk_ret_t StorageRefused(duk_context* ctx, char const* native, Surface const& surface)
{
    return StorageRefused(ctx, native, surface.m_Width, surface.m_Height, surface.m_Bpc);
}

duk_ret_t QX_initSurface(duk_context* ctx)
{
    // All three are required: converting an argument that was not given raises the engine's range
    // error before anything is created.
    uint32_t const width = ArgToUInt(ctx, 0);
    uint32_t const height = ArgToUInt(ctx, 1);
    uint32_t const bpc = ArgToUInt(ctx, 2);
    // Without pixels, a surface still costs what any object does.
    RequireBudget(ctx, "QX_initSurface", 0, 0);
    uint32_t const id = Context::Current().InitResource<Surface>(width, height, bpc);
    ChargeBudget(id, 0);
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

duk_ret_t QX_textureToSurface(duk_context* ctx)
{
    uint32_t id = ArgToUInt(ctx, 0);
    if (id == 0)
    {
        duk_push_int(ctx, 0);
        return 1;
    }
    Context& context = Context::Current();
    // A parameter stands for the texture it holds, a layer parameter for its uploaded layer.
    if (IsKind(id, Kind::Parameter))
        id = context.GetResource<Parameter>(id).m_TextureId;
    Texture const& source =
        IsKind(id, Kind::RenderTarget) ? context.GetResource<RenderTarget>(id) : context.GetResource<Texture>(id);
    RequireBudget(ctx, "QX_textureToSurface", 0,
                  ResourceBudget::Product(PackedRowBytes(source.m_Width, source.m_Bpc), source.m_Height));
    uint32_t const surfaceId = context.InitResource<Surface>(2u, 2u, 8u);
    if (surfaceId == 0)
    {
        duk_push_int(ctx, 0);
        return 1;
    }
    Surface& surface = context.GetResource<Surface>(surfaceId);
    if (IsKind(id, Kind::RenderTarget))
        GrabTarget(context.GetResource<RenderTarget>(id), surface);
    else
        GrabTexture(context.GetResource<Texture>(id), surface);
    ChargeBudget(surfaceId, surface.m_Pixels.size());
    duk_push_int(ctx, duk_int_t(surfaceId));
    return 1;
}

duk_ret_t QX_surfaceToTexture(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    if (!IsKind(id, Kind::Surface))
    {
        duk_push_false(ctx);
        return 1;
    }
    Context& context = Context::Current();
    Surface const& surface = context.GetResource<Surface>(id);
    RequireBudget(ctx, "QX_surfaceToTexture", 0, UploadBytes(surface));
    // A size the driver cannot hold would leave the texture claiming it over storage it never got.
    if (!Texture::Fits(surface.m_Width, surface.m_Height))
        return StorageRefused(ctx, "QX_surfaceToTexture", surface);
    uint32_t const textureId = context.InitResource<Texture>(2u, 2u, 8u);
    if (textureId != 0)
    {
        Texture& texture = context.GetResource<Texture>(textureId);
        Upload(texture, surface, false);
        if (texture.m_GLName == 0)
        {
            context.GetFactory(textureId)->Delete(textureId);
            return StorageRefused(ctx, "QX_surfaceToTexture", surface);
        }
        ChargeBudget(textureId, texture.Footprint());
    }
    duk_push_int(ctx, duk_int_t(textureId));
    return 1;
}

duk_ret_t QX_surfaceQuantize(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    bool const grey = duk_to_boolean(ctx, 1);
    uint32_t const colours = ArgToUInt(ctx, 2);
    uint32_t const mode = ArgToUInt(ctx, 3);
    float const value = ArgToFloat(ctx, 4);
    bool const serpentine = duk_to_boolean(ctx, 5);
    uint32_t const paletteId = ArgToUInt(ctx, 6);
    if (!IsKind(id, Kind::Surface))
    {
        duk_push_false(ctx);
        return 1;
    }
    Context& context = Context::Current();
    Surface& surface = context.GetResource<Surface>(id);
    Surface const* palette = IsKind(paletteId, Kind::Surface) ? &context.GetResource<Surface>(paletteId) : nullptr;
    bool const done = QuantizeSurface(surface, grey, colours, mode, value, serpentine, palette);
    duk_push_boolean(ctx, done);
    return 1;
}

duk_ret_t QX_surfaceCopyTo(duk_context* ctx)
{
    uint32_t const surfaceId = ArgToUInt(ctx, 0);
    uint32_t const targetId = ArgToUInt(ctx, 1);
    bool const flipY = duk_to_boolean(ctx, 2);
    if (!IsKind(surfaceId, Kind::Surface))
    {
        duk_push_false(ctx);
        return 1;
    }
    Context& context = Context::Current();
    Surface const& surface = context.GetResource<Surface>(surfaceId);
    Texture* target = nullptr;
    if (IsKind(targetId, Kind::Texture))
    {
        target = &context.GetResource<Texture>(targetId);
    }
    else if (IsKind(targetId, Kind::RenderTarget))
    {
        RenderTarget& renderTarget = context.GetResource<RenderTarget>(targetId);
        if (renderTarget.m_Framebuffer != 0)
            target = &renderTarget;
    }
    // A surface without pixels has nothing to copy: the target keeps what it shows.
    SurfaceRows rows;
    bool const depth = surface.m_Bpc == 8 || surface.m_Bpc == 16 || surface.m_Bpc == 32;
    if (surface.m_Width == 0 || surface.m_Height == 0 || !target || target->m_GLName == 0 || !depth ||
        !GetSurfaceRows(surface, rows))
    {
        duk_push_false(ctx);
        return 1;
    }
    // The frame is read back from its sequence's target at the frame's size and depth, and the
    // input textures are uploaded at the host's: the pixels of those may be replaced, their size
    // and depth not.
    if (HeldByASequence(targetId) &&
        (surface.m_Width != target->m_Width || surface.m_Height != target->m_Height || surface.m_Bpc != target->m_Bpc))
    {
        duk_push_false(ctx);
        return 1;
    }
    // The target takes the surface's size: what it then holds counts like a new resource.
    RequireBudget(ctx, "QX_surfaceCopyTo", targetId, UploadBytes(surface));
    if (!Texture::Fits(surface.m_Width, surface.m_Height))
        return StorageRefused(ctx, "QX_surfaceCopyTo", surface);
    Upload(*target, surface, flipY);
    ChargeBudget(targetId, target->Footprint());
    if (target->m_GLName == 0)
        return StorageRefused(ctx, "QX_surfaceCopyTo", surface);
    duk_push_true(ctx);
    return 1;
}

} // namespace

void InitScriptingSurface(duk_context* ctx)
{
    RegisterNative<QX_initSurface>(ctx, "QX_initSurface", DUK_VARARGS);
    RegisterNative<QX_textureToSurface>(ctx, "QX_textureToSurface", 1);
    RegisterNative<QX_surfaceToTexture>(ctx, "QX_surfaceToTexture", 1);
    RegisterNative<QX_surfaceQuantize>(ctx, "QX_surfaceQuantize", 7);
    RegisterNative<QX_surfaceCopyTo>(ctx, "QX_surfaceCopyTo", 3);
}
