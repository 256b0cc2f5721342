#include "engine/Shader.h"

Shader Shader::invalid;

Shader::Shader() = default;

Shader::~Shader()
{
    deleteGLObjects();
}

bool Shader::init(std::string const& name, std::string const& source)
{
    init();
    m_Name.assign(name.begin(), name.end());
    return source.empty() ? false : load(source);
}

bool Shader::init()
{
    release();
    return false;
}

void Shader::release()
{
    deleteGLObjects();
    m_Error.clear();
}

bool Shader::load(std::wstring const& path)
{
    return false;
}

bool Shader::load(std::string const& source)
{
    return false;
}

bool Shader::reload(bool fromSource)
{
    return false;
}

bool Shader::begin()
{
    return false;
}

void Shader::end()
{
}

void Shader::render(bool flip)
{
}

bool Shader::compile(uint32_t shader, std::string const& source)
{
    return false;
}

void Shader::gatherUniforms()
{
}

void Shader::applyCamera(float* camera, float* view, float distance, float planeWidth, float planeHeight)
{
}

void Shader::applyParameters()
{
}

void Shader::applyTextureParameters(int width, int height)
{
}

int32_t Shader::getUniformLocation(char const* name)
{
    return -1;
}

int32_t Shader::getParamLocation(char const* name)
{
    return -1;
}

Parameter& Shader::getParameterInfo(std::string const& name)
{
    static Parameter s_Error;
    return s_Error;
}

void Shader::deleteGLObjects()
{
    m_VertexShader = m_FragmentShader = m_Program = 0;
}
