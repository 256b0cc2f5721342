#include "engine/Context.h"
#include "scripting/Natives.h"

#include <cstring>

// The shader natives: shaders from source or from a content file, their uniforms, their errors, and
// drawing them into render targets with the current instance's camera.

namespace
{

// Uniform values equal to these leave the uniform as it is, so a script can pass "no change".
constexpr float s_FloatSentinel = -12345678.0f;
constexpr int32_t s_IntSentinel = -12345678;

// Null unless id is of the shader kind and names a shader whose GL objects exist. A shader that failed
// to compile or link has them too, and stays usable here.
Shader* UsableShader(uint32_t id)
{
    if (!IsKind(id, Kind::Shader))
        return nullptr;
    Shader& shader = Context::Current().GetResource<Shader>(id);
    if (shader.m_VertexShader == 0 || shader.m_FragmentShader == 0 || shader.m_Program == 0)
        return nullptr;
    return &shader;
}

// The GL texture a sampler gets for a resource id: a texture's own, a render target's colour texture,
// or the texture a parameter holds (a layer's upload). 0 binds nothing.
uint32_t SamplerTextureName(uint32_t id)
{
    Context& context = Context::Current();
    switch (id & Kind::Mask)
    {
    case Kind::Texture: return context.GetResource<Texture>(id).m_GLName;
    case Kind::RenderTarget: return context.GetResource<RenderTarget>(id).m_GLName;
    case Kind::Parameter: return context.GetResource<Texture>(context.GetResource<Parameter>(id).m_TextureId).m_GLName;
    default: return 0;
    }
}

duk_ret_t QX_initShader(duk_context* ctx)
{
    duk_idx_t const count = duk_get_top(ctx);
    if (count == 0)
    {
        duk_push_int(ctx, 0);
        return 1;
    }
    char const* name = duk_to_string(ctx, 0);
    char const* source = count >= 2 ? duk_to_string(ctx, 1) : "";
    // An explicit undefined is "no source" too: the shader then comes from "<name>.frag".
    if (std::strcmp(source, "undefined") == 0)
        source = "";
    // A program costs the driver about the same whatever it does; its texts are held besides
    // (a source from the content is known once read, and charged then).
    size_t const given = std::strlen(name) + std::strlen(source);
    RequireBudget(ctx, "QX_initShader", 0, ResourceBudget::ShaderBytes + given);
    Context& context = Context::Current();
    uint32_t const id = context.InitResource<Shader>(name, source);
    if (id != 0)
    {
        Shader const& shader = context.GetResource<Shader>(id);
        ChargeBudget(id, ResourceBudget::ShaderBytes + given + shader.m_Source.size() + shader.m_Error.size());
    }
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

duk_ret_t QX_setShaderParam(duk_context* ctx)
{
    uint32_t const shaderId = ArgToUInt(ctx, 0);
    uint32_t const parameterId = ArgToUInt(ctx, 1);
    Shader* shader = UsableShader(shaderId);
    Parameter* parameter = UsableParameter(parameterId);
    if (!shader || !parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    int32_t const index = shader->getParamLocation(parameter->m_Name.c_str());
    if (index >= 0 && size_t(index) < shader->m_Uniforms.size())
    {
        Parameter& uniform = shader->m_Uniforms[size_t(index)];
        if (uniform.m_Type == parameter->m_Type)
            uniform.m_Value = parameter->m_Value;
    }
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_getShaderParamType(duk_context* ctx)
{
    uint32_t const shaderId = ArgToUInt(ctx, 0);
    char const* name = duk_to_string(ctx, 1);
    Shader* shader = UsableShader(shaderId);
    duk_push_int(ctx, shader ? duk_int_t(shader->getParameterInfo(name).m_Type) : 0);
    return 1;
}

duk_ret_t QX_renderShader(duk_context* ctx)
{
    uint32_t const shaderId = ArgToUInt(ctx, 0);
    uint32_t const targetId = ArgToUInt(ctx, 1);
    bool const flip = duk_to_boolean(ctx, 2);
    // A viewport without a positive width and height stands for the whole target.
    float rectangle[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    ReadFloatArray(ctx, 3, rectangle, 4);

    Shader* shader = UsableShader(shaderId);
    if (!shader || !IsKind(targetId, Kind::RenderTarget))
    {
        duk_push_false(ctx);
        return 1;
    }
    RenderTarget& target = Context::Current().GetResource<RenderTarget>(targetId);
    if (target.isUsable())
    {
        float camera[16] = {};
        float view[16] = {};
        float distance = 0.0f;
        float planeWidth = 0.0f;
        float planeHeight = 0.0f;
        Sequence* sequence = CurrentSequence();
        bool const hasCamera = sequence && sequence->GetCamera(camera, view, distance, planeWidth, planeHeight);

        Vector4 viewport;
        viewport.x = rectangle[0];
        viewport.y = rectangle[1];
        viewport.z = rectangle[2];
        viewport.w = rectangle[3];
        target.set(&viewport);
        // A shader with an error text is refused by render; begin's answer adds nothing to that.
        shader->begin();
        if (hasCamera)
            shader->applyCamera(camera, view, distance, planeWidth, planeHeight);
        shader->render(flip);
        shader->end();
    }
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_setShaderParamVal(duk_context* ctx)
{
    uint32_t const shaderId = ArgToUInt(ctx, 0);
    char const* name = duk_to_string(ctx, 1);
    Shader* shader = UsableShader(shaderId);
    if (!shader)
    {
        duk_push_false(ctx);
        return 1;
    }

    // Converting the value may run script code (valueOf, array getters) that releases the shader, so
    // the value is read by the uniform's type first and the shader looked up again before it is written.
    uint32_t const type = shader->getParameterInfo(name).m_Type;
    float lanes[4] = {};
    int32_t integer = 0;
    bool store = false;
    switch (type)
    {
    case Parameter::FLOAT:
    case Parameter::ANGLE:
        lanes[0] = ArgToFloat(ctx, 2);
        store = lanes[0] != s_FloatSentinel;
        break;
    case Parameter::POINT: store = ReadFloatArray(ctx, 2, lanes, 3); break;
    case Parameter::COLOR: store = ReadFloatArray(ctx, 2, lanes, 4); break;
    case Parameter::POINT2D: store = ReadFloatArray(ctx, 2, lanes, 2); break;
    case Parameter::BOOL:
    case Parameter::POPUP:
        integer = duk_to_int(ctx, 2);
        store = integer != s_IntSentinel;
        break;
    case Parameter::LAYER:
        // Samplers have no sentinel: 0 is stored and binds no texture.
        integer = int32_t(SamplerTextureName(ArgToUInt(ctx, 2)));
        store = true;
        break;
    default:
        // TEXTURE, PATH, the group markers and names the shader lacks hold no uniform value.
        break;
    }

    shader = UsableShader(shaderId);
    int32_t const index = store && shader ? shader->getParamLocation(name) : -1;
    if (index >= 0 && size_t(index) < shader->m_Uniforms.size())
    {
        Parameter& uniform = shader->m_Uniforms[size_t(index)];
        if (uniform.m_Type == type && !StoreFloatLanes(uniform.m_Value, type, lanes))
            uniform.m_Value.SetInt(integer);
    }
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_getShaderError(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    if (!IsKind(id, Kind::Shader))
    {
        duk_push_string(ctx, "Id is not a shader!");
        return 1;
    }
    duk_push_string(ctx, Context::Current().GetResource<Shader>(id).m_Error.c_str());
    return 1;
}

} // namespace

void InitScriptingShader(duk_context* ctx)
{
    RegisterNative<QX_initShader>(ctx, "QX_initShader", DUK_VARARGS);
    RegisterNative<QX_setShaderParam>(ctx, "QX_setShaderParam", 2);
    RegisterNative<QX_getShaderParamType>(ctx, "QX_getShaderParamType", 2);
    RegisterNative<QX_renderShader>(ctx, "QX_renderShader", 4);
    RegisterNative<QX_setShaderParamVal>(ctx, "QX_setShaderParamVal", 3);
    RegisterNative<QX_getShaderError>(ctx, "QX_getShaderError", 1);
}
