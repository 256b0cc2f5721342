#include "engine/Context.h"
#include "scripting/Natives.h"

// The render-target natives: the script's own targets, copies between them, sizes, and the two
// objects that connect the script to the host (the output target and the input textures).

namespace
{

duk_ret_t QX_initRenderTarget(duk_context* ctx)
{
    uint32_t const width = ArgToUInt(ctx, 0);
    uint32_t const height = ArgToUInt(ctx, 1);
    uint32_t const bpc = ArgToUInt(ctx, 2);
    RequireBudget(ctx, "QX_initRenderTarget", 0, Texture::StorageBytes(width, height, bpc));
    Context& context = Context::Current();
    uint32_t const id = context.InitResource<RenderTarget>(width, height, bpc);
    RenderTarget const& target = context.GetResource<RenderTarget>(id);
    // Storage the driver refused is the script's error, not a target that silently draws nothing.
    if (id != 0 && width > 0 && height > 0 && !target.isUsable())
    {
        context.GetFactory(id)->Delete(id);
        return StorageRefused(ctx, "QX_initRenderTarget", width, height, bpc);
    }
    ChargeBudget(id, target.Footprint());
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

duk_ret_t QX_blitRenderTarget(duk_context* ctx)
{
    uint32_t const sourceId = ArgToUInt(ctx, 0);
    uint32_t const destinationId = ArgToUInt(ctx, 1);
    bool const flipY = duk_to_boolean(ctx, 2);
    bool const linear = duk_to_boolean(ctx, 3);
    if (!IsKind(sourceId, Kind::RenderTarget) || !IsKind(destinationId, Kind::RenderTarget))
    {
        duk_push_false(ctx);
        return 1;
    }
    Context& context = Context::Current();
    RenderTarget& source = context.GetResource<RenderTarget>(sourceId);
    RenderTarget& destination = context.GetResource<RenderTarget>(destinationId);
    if (!source.isUsable() || !destination.isUsable())
    {
        duk_push_false(ctx);
        return 1;
    }
    source.blit(destination, flipY, linear);
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_getSurfaceDim(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    Context& context = Context::Current();
    Texture* texture = nullptr;
    if (IsKind(id, Kind::Texture))
    {
        texture = &context.GetResource<Texture>(id);
    }
    else if (IsKind(id, Kind::RenderTarget))
    {
        RenderTarget& target = context.GetResource<RenderTarget>(id);
        if (target.m_Framebuffer != 0)
            texture = &target;
    }
    if (!texture || texture->m_GLName == 0)
    {
        duk_push_false(ctx);
        return 1;
    }
    double const dimensions[3] = {double(texture->m_Width), double(texture->m_Height), double(texture->m_Bpc)};
    PushNumberArray(ctx, dimensions, 3);
    return 1;
}

duk_ret_t QX_getSequenceRT(duk_context* ctx)
{
    Sequence* sequence = CurrentSequence();
    uint32_t id = 0;
    if (sequence && sequence->m_CurrentTarget < 2)
        id = sequence->m_RenderTargets[sequence->m_CurrentTarget];
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

duk_ret_t QX_getSequenceTexture(duk_context* ctx)
{
    // The slot counts only when it is the call's one argument.
    uint32_t const slot = duk_get_top(ctx) == 1 ? ArgToUInt(ctx, 0) : 0;
    Sequence* sequence = CurrentSequence();
    // The sequence has the input slots 0 and 1; any other number names no texture.
    uint32_t const id = sequence && slot < 2 ? sequence->GetTextureID(slot) : 0;
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

} // namespace

void InitScriptingRenderTarget(duk_context* ctx)
{
    RegisterNative<QX_initRenderTarget>(ctx, "QX_initRenderTarget", 3);
    RegisterNative<QX_blitRenderTarget>(ctx, "QX_blitRenderTarget", 4);
    RegisterNative<QX_getSurfaceDim>(ctx, "QX_getSurfaceDim", 1);
    RegisterNative<QX_getSequenceRT>(ctx, "QX_getSequenceRT", 0);
    RegisterNative<QX_getSequenceTexture>(ctx, "QX_getSequenceTexture", DUK_VARARGS);
}
