#include "engine/Context.h"
#include "engine/EffectErrors.h"
#include "scripting/Natives.h"

#include <string>

// The texture natives: images from the effect's content, and the sampling state of any texture the
// script can name (its own, its render targets', its layer parameters').

namespace
{

// An image the script asked for and did not get is told like a missing shader file: one line
// naming the file, counted as an error of the effect. The script still gets the texture's id.
void TellUnloaded(Texture const& texture, char const* path)
{
    std::string line = std::string(path) + ": error: QX_initTexture: ";
    if (texture.m_LoadFailure == Texture::LoadFailure::Missing)
        line += "no such image file in the effect's content, or it is empty or damaged";
    else
        line += "the image cannot be decoded (" + texture.m_LoadError + ")";
    EffectErrors::Note();
    EffectErrors::Tell(line.c_str());
}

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
    Texture const& texture = context.GetResource<Texture>(id);
    // An image that would not fit is refused from its header's size, before it is decoded; one
    // whose decoded size passes anyway is not kept either.
    bool const refused = texture.m_LoadFailure == Texture::LoadFailure::OverBudget;
    uint64_t const bytes = refused ? texture.m_ImageBytes : texture.Footprint();
    if (refused || !context.m_ResourceBudget.allows(id, bytes))
    {
        if (Factory* table = context.GetFactory(id))
            table->Delete(id);
        // The id is gone, so the budget refuses bytes for a new one: a script error from here,
        // naming the file (the name is made on the engine's stack, which the error unwinds).
        RequireBudget(ctx, duk_push_sprintf(ctx, "QX_initTexture: %s", path), 0, bytes);
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "QX_initTexture: no room for the image");
    }
    if (id != 0 && texture.m_GLName == 0 && texture.m_LoadFailure != Texture::LoadFailure::None)
        TellUnloaded(texture, path);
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
