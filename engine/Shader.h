#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/EntityFactory.h"
#include "engine/Parameter.h"

// One GLSL program: the fixed pass-through vertex stage and a fragment shader from the effect content,
// drawn as a single full-viewport quad into whatever framebuffer the caller bound.
// A shader whose load, compile or link failed keeps its error text and draws nothing.
class Shader
{
public:
    class Factory;

    // Handed out for ids that name no shader; recognised by its GL names of 0.
    static Shader invalid;

    Shader();
    virtual ~Shader();

    // Owns its GL objects; the resource table builds it in place.
    Shader(Shader const&) = delete;
    Shader& operator=(Shader const&) = delete;

    // With an empty source the fragment shader is read from "<base path>/<name>.frag".
    bool init(std::string const& name, std::string const& source);

    virtual bool init();
    virtual void release();
    virtual bool load(std::wstring const& path);
    virtual bool load(std::string const& source);
    virtual bool reload(bool fromSource);
    virtual bool begin();
    virtual void end();
    virtual void render(bool flip);

    bool compile(uint32_t shader, std::string const& source);
    void gatherUniforms();

    // Either matrix may be null; its uniform then keeps its value.
    void applyCamera(float* camera, float* view, float distance, float planeWidth, float planeHeight);
    void applyParameters();
    void applyTextureParameters(int width, int height);

    int32_t getUniformLocation(char const* name);
    int32_t getParamLocation(char const* name);
    Parameter& getParameterInfo(std::string const& name);

    std::wstring m_Name;
    std::wstring m_Path;
    std::string m_Error;
    std::string m_Source;
    uint32_t m_VertexShader = 0;
    uint32_t m_FragmentShader = 0;
    uint32_t m_Program = 0;
    int32_t m_TextureUnit = 0;
    std::vector<Parameter> m_Uniforms;
    std::map<std::string, int32_t> m_UniformLocations;
    std::map<std::string, int32_t> m_UniformIndices;

private:
    void deleteGLObjects();
    void explainInAuthorsWords(std::string const& source);
    // Writes the error text just set for the author, once per load, and counts it as an error of
    // the effect (EffectErrors).
    void tellError() const;
    void keepInRecord(char const* name, Parameter::Value const& value);
};

class Shader::Factory : public EntityFactory<Shader, 0x02000000>
{
};
