/*
 * Compiles, links and runs an effect's fragment shader over a full-screen quad. init creates the
 * GL objects and compiles a pass-through vertex stage. load then rewrites the author's source
 * through ShaderVorper, swaps in a GLSL ES vertex stage when the source asks for ES, links, and
 * gathers the active uniforms into Parameter records. Between begin and render, applyParameters
 * sends every record and binds samplers to units counted from 0, and applyCamera and
 * applyTextureParameters write their values into the records as well. A failure leaves m_Error
 * set, which blocks begin and render, and is told through EffectErrors with the author's file and
 * line.
 */
#include "engine/Shader.h"

#include "engine/Context.h"
#include "engine/EffectErrors.h"
#include "engine/ShaderVorper.h"
#include "engine/Utils.h"
#include "engine/OpenGL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Every stage sees the component order of the rewritten texture lookups and can tell it runs here.
char const kPrelude[] = "#define SWIZZLE gbar\n#define QUORVIX 1\n";

// Fixed-function pass-through: the quad's corners go straight to clip space, and four texture
// coordinate sets and the colour reach the fragment stage unchanged.
char const kVertexSource[] =
    "void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; gl_TexCoord[1] = gl_MultiTexCoord1; "
    "gl_TexCoord[2] = gl_MultiTexCoord2; gl_TexCoord[3] = gl_MultiTexCoord3; gl_FrontColor = gl_Color; }";

// A GLSL ES fragment stage links only with a vertex stage in its own language, which knows none of
// the fixed-function inputs and outputs above: it takes the quad's corners as attribute 0, which
// glVertex sets. Its #version line is the fragment stage's.
char const kEsVertexSource[] = "attribute vec4 qx_Vertex;\nvoid main() { gl_Position = qx_Vertex; }";
// The same vertex stage for GLSL ES 3.00 and later, where attribute became in.
char const kEs3VertexSource[] = "in vec4 qx_Vertex;\nvoid main() { gl_Position = qx_Vertex; }";

// Logs longer than kLogSize are cut off, and uniform names are fetched into a buffer of
// kUniformNameSize bytes, so longer names arrive cut to 127 characters.
constexpr int kLogSize = 4096;
constexpr int kUniformNameSize = 128;

// Maps a GL uniform type to the parameter type that applyParameters sends with the matching
// glUniform call; arrays and every other type give UNKNOWN, which applyParameters skips.
uint32_t TypeOfUniform(GLenum glType, GLint size)
{
    if (size >= 2)
        return Parameter::UNKNOWN;
    switch (glType)
    {
    case GL_FLOAT: return Parameter::FLOAT;
    case GL_FLOAT_VEC2: return Parameter::POINT2D;
    case GL_FLOAT_VEC3: return Parameter::POINT;
    case GL_FLOAT_VEC4: return Parameter::COLOR;
    case GL_BOOL: return Parameter::BOOL;
    case GL_INT: return Parameter::POPUP;
    case GL_SAMPLER_2D: return Parameter::LAYER;
    default: return Parameter::UNKNOWN;
    }
}

// Uniforms that the engine sets itself are hidden; any name containing s_Texture counts, so
// s_Texture0Params is hidden as well as a sampler called s_Texture1.
bool IsBuiltInUniform(std::string const& name)
{
    return name == "sInput0" || name == "resolution" || name == "time" || name == "_height_" ||
           name.find("s_Texture") != std::string::npos;
}

#ifdef _WIN32
std::wstring Widen(std::string const& text)
{
    return Utils::WidenMultiByte(text);
}
#else
// Script text arrives as UTF-8; decoding it lets the error list print the name as the author wrote it.
// A byte that starts no valid sequence stands for itself.
std::wstring Widen(std::string const& text)
{
    std::wstring wide;
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        // Leads 0xC2 to 0xDF start two-byte sequences, 0xE0 to 0xEF three-byte ones and 0xF0 to
        // 0xF4 four-byte ones; ASCII, continuation bytes, 0xC0, 0xC1 and 0xF5 upward all get extra
        // 0.
        int const extra = lead >= 0xC2 && lead < 0xE0    ? 1
                          : lead >= 0xE0 && lead < 0xF0  ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
        // A sequence needs bytes i through i + extra, so one cut short by the end of the text
        // falls back to its lead byte.
        if (extra == 0 || i + size_t(extra) >= text.size())
        {
            wide += wchar_t(lead);
            ++i;
            continue;
        }
        // The lead keeps its low 6 - extra bits and each continuation byte adds six more: for C3
        // A9, 0xC3 & 0x1F gives 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
        uint32_t code = lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k)
        {
            unsigned char const c = static_cast<unsigned char>(text[i + k]);
            valid = valid && (c & 0xC0) == 0x80;
            code = (code << 6) | (c & 0x3F);
        }
        uint32_t const smallest[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms (below the smallest code point that length can carry), values past
        // U+10FFFF and UTF-16 surrogates are refused, just like broken continuation bytes.
        if (!valid || code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            wide += wchar_t(lead);
            ++i;
            continue;
        }
        wide += wchar_t(code);
        i += size_t(extra) + 1;
    }
    return wide;
}
#endif

} // namespace

Shader Shader::invalid;

Shader::Shader() = default;

Shader::~Shader()
{
    deleteGLObjects();
}

bool Shader::init(std::string const& name, std::string const& source)
{
    // init() recreates the GL objects and clears the error first, so nothing of an earlier load
    // remains; its own result is not part of the return value.
    init();
    m_Name = Widen(name);
    // An empty source means the shader is read from a file named after it in the context's base
    // path, so blur becomes BASE/blur.frag.
    if (source.empty())
        return load(Context::Current().m_BasePath + L"/" + m_Name + L".frag");
    return load(source);
}

bool Shader::init()
{
    // Both stages are attached here before any source is given, so load only compiles and links;
    // an ES source later recompiles this vertex stage in place.
    release();
    m_VertexShader = glCreateShader(GL_VERTEX_SHADER);
    m_FragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    m_Program = glCreateProgram();
    glAttachShader(m_Program, m_VertexShader);
    glAttachShader(m_Program, m_FragmentShader);
    return compile(m_VertexShader, kVertexSource);
}

void Shader::release()
{
    deleteGLObjects();
    m_Error.clear();
}

void Shader::deleteGLObjects()
{
    // Zero names are skipped and every name is zeroed afterwards, so a later call, such as release
    // followed by the destructor, deletes nothing a second time.
    if (m_VertexShader != 0)
        glDeleteShader(m_VertexShader);
    if (m_FragmentShader != 0)
        glDeleteShader(m_FragmentShader);
    if (m_Program != 0)
        glDeleteProgram(m_Program);
    m_VertexShader = 0;
    m_FragmentShader = 0;
    m_Program = 0;
}

bool Shader::load(std::wstring const& path)
{
    // An empty path fails without an error message; the path is kept so that reload(false) can
    // read the file again.
    if (path.empty())
        return false;
    m_Path = path;
    std::string const text = Utils::ReadWholeTextFile(path);
    if (text.empty())
    {
        m_Error = "Shader file not found or shader is empty!";
        tellError();
        return false;
    }
    return load(text);
}

bool Shader::load(std::string const& source)
{
    if (source.empty())
        return false;

    // These caches map names to locations and record indices of the previous program, and would be
    // stale after relinking.
    m_Uniforms.clear();
    m_UniformLocations.clear();
    m_UniformIndices.clear();
    // The source is kept before anything can fail, so reload(true) retries the same text even
    // after it was refused.
    m_Source = source;

    // A shape the rewrites would render other than the author wrote it is refused as the compiler
    // refuses a shader, on the author's line.
    std::string const refused = ShaderVorper::refusal(source);
    if (!refused.empty())
    {
        m_Error = "Shader compilation failed:\n" + refused;
        tellError();
        return false;
    }

    // Each rewrite takes the previous one's output, in this order; the version check below reads
    // the author's source, not the rewritten text.
    std::string rewritten = ShaderVorper::addOutputSwizzle(source);
    rewritten = ShaderVorper::addTextureFlip(rewritten);
    rewritten = ShaderVorper::addTextureLodFlip(rewritten);
    rewritten = ShaderVorper::replaceCubemaps(rewritten);
    rewritten = ShaderVorper::matchPrecision(rewritten);

    ShaderVorper::Version const version = ShaderVorper::versionOf(source);
    if (version.m_Es)
    {
        // An attribute binding takes effect only at the next link, which is why it is set before
        // glLinkProgram below.
        glBindAttribLocation(m_Program, 0, "qx_Vertex");
        // Version 300 gives "#version 300 es" with the in form; version 100 gives "#version 100"
        // with the attribute form.
        std::string const vertex =
            "#version " + std::to_string(version.m_Number) +
            (version.m_Number >= 300 ? " es\n" + std::string(kEs3VertexSource) : "\n" + std::string(kEsVertexSource));
        if (!compile(m_VertexShader, vertex))
        {
            tellError();
            return false;
        }
    }

    if (!compile(m_FragmentShader, rewritten))
    {
        explainInAuthorsWords(source);
        tellError();
        return false;
    }

    glLinkProgram(m_Program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        char log[kLogSize] = {};
        glGetProgramInfoLog(m_Program, kLogSize, nullptr, log);
        m_Error = std::string("Program linking failed:\n") + log;
        tellError();
        return false;
    }

    gatherUniforms();
    m_Error.clear();
    return true;
}

bool Shader::reload(bool fromSource)
{
    // Both steps run even when init fails; init keeps m_Source and m_Path, which load then reads.
    bool const created = init();
    bool const loaded = fromSource ? load(m_Source) : load(m_Path);
    return created && loaded;
}

bool Shader::compile(uint32_t shader, std::string const& source)
{
    // After the #version line, which must come first, and before every other directive, which may
    // test the macros; the #line after it keeps the line numbers of compile errors the author's.
    std::string const text = ShaderVorper::insertAfterVersion(source, kPrelude);
    GLchar const* texts[] = {text.c_str()};
    glShaderSource(shader, 1, texts, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
    {
        // Success clears any earlier error, including one from another stage, which is why
        // explainInAuthorsWords saves and restores the message around its trial compile.
        m_Error.clear();
        return true;
    }

    char log[kLogSize] = {};
    // m_Error keeps the log, cut to kLogSize bytes, behind a header line that tellError skips.
    glGetShaderInfoLog(shader, kLogSize, nullptr, log);
    m_Error = std::string("Shader compilation failed:\n") + log;
    return false;
}

// When the author's shader fails as it stands, Mesa's own words on it name the author's lines and
// calls (a lookup the language lacks, say), where the rewritten text would blame a helper; only a
// failure that the rewrites caused keeps the log of the rewritten text.
void Shader::explainInAuthorsWords(std::string const& source)
{
    std::string const rewrittenError = m_Error;
    GLuint const plain = glCreateShader(GL_FRAGMENT_SHADER);
    // If the author's text compiles as it stands, the rewrites caused the failure and their log is
    // put back; otherwise compile has left the author's own log in m_Error.
    if (compile(plain, source))
        m_Error = rewrittenError;
    glDeleteShader(plain);
}

void Shader::tellError() const
{
    // The shader's file as the author named it: the last part of its path, or its name.
    std::wstring const& path = m_Path.empty() ? m_Name + L".frag" : m_Path;
    std::string file;
    // Only what follows the last slash or backslash is kept, each wide character narrowed to one
    // char: /a/b/blur.frag gives blur.frag.
    for (wchar_t c : path.substr(path.find_last_of(L"/\\") == std::wstring::npos ? 0 : path.find_last_of(L"/\\") + 1))
        file += char(c);
    // The compiler's lines read "0:LINE(COLUMN): error: ..."; each becomes "FILE:LINE: error: ...".
    std::string const& text = m_Error;
    // The first line of m_Error is the header added by compile or link, and is skipped.
    std::string::size_type start = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
    bool told = false;
    while (start < text.size())
    {
        std::string::size_type const end = std::min(text.find('\n', start), text.size());
        std::string const line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        unsigned source = 0, number = 0, column = 0;
        int consumed = 0;
        std::string said;
        // %n records the length of the prefix, trailing blanks included: "0:12(5): error: x
        // undeclared" in blur.frag becomes "blur.frag:12: error: x undeclared", while lines of any
        // other form are told in full after "FILE: ".
        if (std::sscanf(line.c_str(), "%u:%u(%u): %n", &source, &number, &column, &consumed) == 3 && consumed > 0)
            said = file + ":" + std::to_string(number) + ": " + line.substr(std::size_t(consumed));
        else
            said = file + ": " + line;
        EffectErrors::Tell(said.c_str());
        told = true;
    }
    // A message with nothing after its header, such as the missing-file one, is told as one error
    // made from its first line.
    if (!told)
        EffectErrors::Tell((file + ": error: " + m_Error.substr(0, m_Error.find('\n'))).c_str());
    EffectErrors::Note();
}

void Shader::gatherUniforms()
{
    GLint count = 0;
    glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &count);

    Context const& context = Context::Current();
    std::vector<Parameter> uniforms;
    for (GLint i = 0; i < count; ++i)
    {
        char name[kUniformNameSize] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_Program, GLuint(i), kUniformNameSize, nullptr, &size, &type, name);
        // The size stays 0 when the query filled nothing, and such entries are skipped.
        if (size == 0)
            continue;

        Parameter record;
        record.m_Name = name;
        record.m_ArraySize = size;
        record.m_Type = TypeOfUniform(type, size);
        // The location is looked up by name through the cache, since an active-uniform index is
        // not a location.
        record.m_Flags = IsBuiltInUniform(record.m_Name) ? uint32_t(Parameter::Hidden) : 0u;
        record.m_Location = getUniformLocation(name);

        // A uniform named after a script parameter takes that parameter's type.
        uint32_t const params = context.GetNumParams();
        // The first parameter with the same name wins, so a float uniform that shares its name
        // with an ANGLE parameter is sent as ANGLE, still through glUniform1f.
        for (uint32_t p = 0; p < params; ++p)
        {
            Parameter const& param = context.GetParamByIdx(p);
            if (param.m_Name == record.m_Name)
            {
                record.m_Type = param.m_Type;
                break;
            }
        }
        uniforms.push_back(record);
    }
    // The list is swapped in whole, so m_Uniforms never holds a half-gathered set.
    m_Uniforms.swap(uniforms);
}

bool Shader::begin()
{
    // A shader whose last compile, link or load failed is never bound, nor is one whose objects
    // were released.
    if (!m_Error.empty() || m_Program == 0 || m_VertexShader == 0 || m_FragmentShader == 0)
        return false;
    glUseProgram(m_Program);
    // Texture units are handed out from 0 again for each draw, in the order the sampler records
    // appear.
    m_TextureUnit = 0;
    return true;
}

void Shader::end() {}

void Shader::render(bool flip)
{
    if (!m_Error.empty())
        return;

    applyParameters();

    // Disabled so that nothing clips or depth-rejects the quad; they are not turned back on after
    // the draw.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);

    // Both matrices become identity, so the corners at -1 and 1 land on the edges of clip space;
    // the pops below undo this and leave GL_MODELVIEW current.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();

    // flip swaps t between the top and bottom edges: without it the corners at y = -1 sample t =
    // 0, and with it t = 1.
    GLint const f = flip ? 1 : 0;
    glBegin(GL_QUADS);
    glTexCoord2i(0, f);
    glVertex3i(-1, -1, 0);
    glTexCoord2i(1, f);
    glVertex3i(1, -1, 0);
    glTexCoord2i(1, 1 - f);
    glVertex3i(1, 1, 0);
    glTexCoord2i(0, 1 - f);
    glVertex3i(-1, 1, 0);
    glEnd();

    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void Shader::applyParameters()
{
    for (Parameter& record : m_Uniforms)
    {
        Parameter::Value const& v = record.m_Value;
        GLint const location = record.m_Location;
        switch (record.m_Type)
        {
        case Parameter::FLOAT:
        case Parameter::ANGLE: glUniform1f(location, v.x); break;
        case Parameter::POINT: glUniform3f(location, v.x, v.y, v.z); break;
        case Parameter::COLOR: glUniform4f(location, v.x, v.y, v.z, v.w); break;
        case Parameter::POINT2D: glUniform2f(location, v.x, v.y); break;
        case Parameter::BOOL:
        case Parameter::POPUP: glUniform1i(location, v.GetInt()); break;
        case Parameter::LAYER:
        {
            // Each sampler takes the next unit, counted from begin, and the texture's GL name
            // travels in the record's value as an int.
            glActiveTexture(GLenum(GL_TEXTURE0 + m_TextureUnit));
            glBindTexture(GL_TEXTURE_2D, GLuint(v.GetInt()));
            glUniform1i(location, m_TextureUnit);
            GLint width = 0;
            GLint height = 0;
            // The size of level 0 of the texture just bound, which feeds that unit's Params
            // uniforms.
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
            applyTextureParameters(width, height);
            ++m_TextureUnit;
            break;
        }
        default: break;
        }
    }

    // A sampler must be handed its texture again before every draw.
    for (Parameter& record : m_Uniforms)
        if (record.m_Type == Parameter::LAYER)
            record.m_Value.SetInt(0);
}

void Shader::applyTextureParameters(int width, int height)
{
    Parameter::Value params;
    // The size and its reciprocals, the step to a neighbouring texel: a 1920 by 1080 texture gives
    // (1920, 1080, 1/1920, 1/1080).
    params.x = float(width);
    params.y = float(height);
    params.z = 1.0f / float(width);
    params.w = 1.0f / float(height);

    char name[64];
    // Both spellings are set, so unit 2 fills s_Texture2Params and Texture2Params, whichever one
    // the shader declares.
    for (char const* format : {"s_Texture%dParams", "Texture%dParams"})
    {
        std::snprintf(name, sizeof name, format, m_TextureUnit);
        GLint const location = getUniformLocation(name);
        if (location != -1)
            glUniform4f(location, params.x, params.y, params.z, params.w);
        keepInRecord(name, params);
    }
}

void Shader::applyCamera(float* camera, float* view, float distance, float planeWidth, float planeHeight)
{
    // Matrices are set only here: a mat4 uniform gathers as UNKNOWN unless a script parameter
    // shares its name, and applyParameters skips UNKNOWN, so no record is needed.
    GLint location = getUniformLocation("CameraMatrix");
    if (camera != nullptr && location != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, camera);

    location = getUniformLocation("ViewMatrix");
    if (view != nullptr && location != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, view);

    Parameter::Value params;
    params.x = planeWidth;
    params.y = planeHeight;
    // Field of view in radians from plane size and distance: a plane width of 36 at distance 50
    // gives 2 x atan(0.36), about 0.691.
    params.z = 2.0f * std::atan(planeWidth / (2.0f * distance));
    params.w = 2.0f * std::atan(planeHeight / (2.0f * distance));
    location = getUniformLocation("CameraParams");
    if (location != -1)
        glUniform4f(location, params.x, params.y, params.z, params.w);
    keepInRecord("CameraParams", params);

    Parameter::Value focal;
    focal.x = distance;
    location = getUniformLocation("CameraFocalDist");
    if (location != -1)
        glUniform1f(location, distance);
    keepInRecord("CameraFocalDist", focal);
}

// The engine's own values also go into the uniform's record: the records are sent on every draw, and
// a vec4 or float record still holding its old value would overwrite what was just set.
void Shader::keepInRecord(char const* name, Parameter::Value const& value)
{
    int32_t const p = getParamLocation(name);
    if (p >= 0)
        m_Uniforms[size_t(p)].m_Value = value;
}

int32_t Shader::getUniformLocation(char const* name)
{
    // Misses are cached as -1 too, so GL is asked about a name the program lacks only once per
    // load.
    auto const cached = m_UniformLocations.find(name);
    if (cached != m_UniformLocations.end())
        return cached->second;
    int32_t const location = glGetUniformLocation(m_Program, name);
    m_UniformLocations.emplace(name, location);
    return location;
}

int32_t Shader::getParamLocation(char const* name)
{
    auto const cached = m_UniformIndices.find(name);
    if (cached != m_UniformIndices.end())
        return cached->second;
    // A linear search for the record's index; only hits are cached, and load clears this cache
    // together with the records.
    for (size_t i = 0; i < m_Uniforms.size(); ++i)
    {
        if (m_Uniforms[i].m_Name == name)
        {
            m_UniformIndices.emplace(name, int32_t(i));
            return int32_t(i);
        }
    }
    return -1;
}

Parameter& Shader::getParameterInfo(std::string const& name)
{
    // Every name with no record gets this one static record, shared by all shaders and all misses.
    static Parameter s_Error;
    int32_t const p = getParamLocation(name.c_str());
    if (p < 0 || size_t(p) >= m_Uniforms.size())
        return s_Error;
    return m_Uniforms[size_t(p)];
}
