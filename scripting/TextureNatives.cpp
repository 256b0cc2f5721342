#include "engine/Context.h"
#include "scripting/Natives.h"

// The texture natives: images from the effect's content, and the sampling state of any texture the
// script can name (its own, its render targets', its layer parameters').

namespace
{

duk_ret_t QX_initTexture(duk_context* ctx)
{
    duk_idx_t const count = duk_get_top(ctx);
    if (count == 0)
    {
        duk_push_int(ctx, 0);
        return 1;
    }
    char const* path = duk_to_string(ctx, 0);
    // A second argument is accepted for compatibility and converted like the first, but means nothing.
    if (count >= 2)
        duk_to_string(ctx, 1);
    Context& context = Context::Current();
    uint32_t const id = context.InitResource<Texture>(path);
    // An image's size is known once it is decoded; one that does not fit is not kept.
    uint64_t const bytes = context.GetResource<Texture>(id).Footprint();
    if (!context.m_ResourceBudget.allows(id, bytes))
        context.GetFactory(id)->Delete(id);
    RequireBudget(ctx, "QX_initTexture", id, bytes);
    ChargeBudget(id, bytes);
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

duk_ret_t QX_setTextureParam(duk_context* ctx)
{
    uint32_t id = ArgToUInt(ctx, 0);
    uint32_t const name = ArgToUInt(ctx, 1);
    uint32_t const value = ArgToUInt(ctx, 2);
    Context& context = Context::Current();

    Texture* texture = nullptr;
    if (IsKind(id, Kind::RenderTarget))
    {
        texture = &context.GetResource<RenderTarget>(id);
    }
    else
    {
        // A parameter stands for the texture it holds, a layer parameter for its uploaded layer.
        if (IsKind(id, Kind::Parameter))
            id = context.GetResource<Parameter>(id).m_TextureId;
        texture = &context.GetResource<Texture>(id);
    }
    if (texture->m_GLName == 0)
    {
        duk_push_false(ctx);
        return 1;
    }
    texture->setParameter(name, value);
    duk_push_true(ctx);
    return 1;
}

} // namespace

void InitScriptingTexture(duk_context* ctx)
{
    RegisterNative<QX_initTexture>(ctx, "QX_initTexture", DUK_VARARGS);
    RegisterNative<QX_setTextureParam>(ctx, "QX_setTextureParam", 3);
}
