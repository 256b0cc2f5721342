// The rewrites and the refusal check on shaders of 1,000 to 16,000 lookups: lookups in code, lookups
// whose arguments hold conditional blocks that close them in each branch, and lookups nested in one
// another's arguments. The cost per byte of text should not grow with the number of lookups.

#include "engine/ShaderVorper.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

std::string Shader(int lookups, int shape)
{
    std::string body;
    for (int i = 0; i < lookups; ++i)
    {
        if (shape == 0)
            body += "    c += texture2D(s, uv) + texture2DLod(s, uv, 0.0);\n";
        else if (shape == 1)
            body +=
                "    c += texture2D(s,\n#ifdef FLIP\n        vec2(uv.x, 1.0 - uv.y));\n#else\n        uv);\n#endif\n";
        else
            body += "    uv = texture2D(s, ";
    }
    if (shape == 2)
        body += "uv" + std::string(std::size_t(lookups), ')') + ".xy;\n";
    return "uniform sampler2D s;\nuniform samplerCube e;\nvoid main()\n{\n    vec4 c = textureCube(e, vec3(1.0));\n"
           "    vec2 uv = gl_TexCoord[0].xy;\n" +
           body + "    gl_FragColor = c;\n}\n";
}

void RewriteAndCheck(benchmark::State& state)
{
    std::string const source = Shader(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ShaderVorper::refusal(source));
        benchmark::DoNotOptimize(ShaderVorper::matchPrecision(ShaderVorper::replaceCubemaps(
            ShaderVorper::addTextureLodFlip(ShaderVorper::addTextureFlip(ShaderVorper::addOutputSwizzle(source))))));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

} // namespace

BENCHMARK(RewriteAndCheck)->ArgsProduct({{1000, 4000, 16000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
