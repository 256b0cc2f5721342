// Carmolith: levels and a tint on the GPU, then the layer reduced to a palette and dithered on the
// CPU, then mixed back over the levelled image.
//
//   pass 1  "levels" shader: input layer -> graded render target (straight colour)
//   CPU     graded target -> surface -> palette quantiser with dithering -> quantised target
//   pass 2  "compose" shader: graded + quantised -> the instance's output frame (premultiplied)
//
// The host shows the parameters declared in setup(); updateUIFlags() greys out the ones the
// current choices leave without effect.

// Palette popup, in menu order. Hardware palettes are the quantiser's colour codes 9 to 21.
var PALETTE_NONE = 1;
var PALETTE_ADAPTIVE = 2;
var PALETTE_LAYER = 3;
var PALETTE_BLACK_WHITE = 4;
var PALETTE_FIRST_HARDWARE = 5;
var PALETTE_CHOICES = "None|Adaptive|From Layer|Black & White|3-bit RGB|4-bit RGBI|Apple II|VIC-20|C64|" +
                      "CGA 0 Low|CGA 0 High|CGA 1 Low|CGA 1 High|CGA 5 Low|CGA 5 High|EGA|MSX";

// Adaptive colours popup: octree palettes of 8 to 256 colours are colour codes 2 to 7.
var ADAPTIVE_CHOICES = "8|16|32|64|128|256";

// Dithering popup, in menu order. QX_surfaceQuantize numbers its modes from 1: 1 none, 3 to 11 the
// error-diffusion kernels, 13 to 15 the Bayer maps.
var DITHER_CHOICES = "None|Floyd-Steinberg|Jarvis-Judice-Ninke|Stucki|Atkinson|Burkes|Sierra|" +
                     "Sierra Two-Row|Sierra Lite|Stevenson-Arce|Bayer 2x2|Bayer 4x4|Bayer 8x8";
var DITHER_NONE = 1;
var DITHER_FIRST_KERNEL = 2;
var DITHER_FIRST_BAYER = 11;

var inputBlack, inputWhite, gamma, tintAmount, tintColour;
var palette, adaptiveColours, paletteLayer, dithering, serpentine, bayerSpread, strength;
var levels, compose;

// Render targets of the frame's size and depth, made again when either changes; `lowered` is the
// graded frame for the Bayer maps, in floats whatever the frame's depth (it goes below 0), made only
// while a Bayer map is chosen: at 16 bytes a pixel it is the largest of them.
var graded = 0, quantised = 0, lowered = 0, targetSize = "", frameSize = [0, 0, 8];

// The mean threshold of each Bayer map (Bayer 2x2, 4x4, 8x8): its entries k / 4 for k = 1 to 4, and
// k / 17 and k / 65 for k = 1 to 16 and 1 to 64. The quantiser adds threshold x spread, never
// negative, to every pixel; lowered first by the mean, the picture keeps its brightness.
var BAYER_MEAN_THRESHOLD = [0.625, 0.5, 0.5];

function slider(name, uiName, min, max, precision, value)
{
    var id = QX_initParam(name, QX_Type.FLOAT, uiName);
    QX_setParamMinMax(id, min, max);
    QX_setParamPrecision(id, precision);
    QX_setParamValue(id, value);
    return id;
}

function popup(name, uiName, choices, value)
{
    var id = QX_initParam(name, QX_Type.POPUP, uiName);
    QX_setParamChoices(id, choices);
    QX_setParamValue(id, value);
    return id;
}

function setup()
{
    inputBlack = slider("InputBlack", "Input Black", 0, 255, 1, 0);
    inputWhite = slider("InputWhite", "Input White", 0, 255, 1, 255);
    gamma = slider("Gamma", "Gamma", 0.1, 10, 2, 1);

    tintAmount = slider("TintAmount", "Tint Amount", 0, 100, 1, 0);
    // Colour defaults are given on a 0 to 255 scale.
    tintColour = QX_initParam("TintColour", QX_Type.COLOR, "Tint Colour");
    QX_setParamValue(tintColour, [255, 170, 60, 255]);

    palette = popup("Palette", "Palette", PALETTE_CHOICES, PALETTE_ADAPTIVE);
    adaptiveColours = popup("AdaptiveColours", "Adaptive Colours", ADAPTIVE_CHOICES, 2);
    paletteLayer = QX_initParam("PaletteLayer", QX_Type.LAYER, "Palette Layer");
    dithering = popup("Dithering", "Dithering", DITHER_CHOICES, DITHER_FIRST_KERNEL);
    serpentine = QX_initParam("Serpentine", QX_Type.BOOL, "Serpentine");
    QX_setParamValue(serpentine, 1);
    bayerSpread = slider("BayerSpread", "Bayer Spread", 0, 100, 1, 25);
    strength = slider("Strength", "Strength", 0, 100, 1, 100);

    levels = QX_initShader("levels");
    compose = QX_initShader("compose");
}

// The host hands colours over as 0 to 1; until it has, the parameter holds its 0 to 255 default.
function unitColour(colour)
{
    if (colour[0] > 1 || colour[1] > 1 || colour[2] > 1 || colour[3] > 1)
        return [colour[0] / 255, colour[1] / 255, colour[2] / 255, colour[3] / 255];
    return colour;
}

function isBayer(choice)
{
    return choice >= DITHER_FIRST_BAYER;
}

function isKernel(choice)
{
    return choice >= DITHER_FIRST_KERNEL && choice < DITHER_FIRST_BAYER;
}

// QX_surfaceQuantize's mode for a Dithering choice.
function ditherMode(choice)
{
    if (isBayer(choice))
        return 13 + choice - DITHER_FIRST_BAYER;
    if (isKernel(choice))
        return 3 + choice - DITHER_FIRST_KERNEL;
    return 1;
}

// Every pass draws at the size of what it reads, so each fragment takes its own texel. Linear
// filtering (what every upload sets) would blend in a trace of the neighbours at sizes that are not
// powers of two, which shows in float frames and would be dithered as real colour.
function sampleTexels(id)
{
    QX_setTextureParam(id, QX_GL.TEXTURE_MIN_FILTER, QX_GL.NEAREST);
    QX_setTextureParam(id, QX_GL.TEXTURE_MAG_FILTER, QX_GL.NEAREST);
}

function makeTargets(size)
{
    var key = size.join("x");
    if (key == targetSize)
        return;
    QX_release(graded);
    QX_release(quantised);
    QX_release(lowered);
    graded = QX_initRenderTarget(size[0], size[1], size[2]);
    quantised = QX_initRenderTarget(size[0], size[1], size[2]);
    lowered = 0;
    targetSize = key;
    frameSize = size;
}

// `lowered` when a Bayer map needs it; otherwise its memory goes back.
function loweredTarget(needed)
{
    if (!needed)
    {
        QX_release(lowered);
        lowered = 0;
    }
    else if (lowered == 0)
        lowered = QX_initRenderTarget(frameSize[0], frameSize[1], 32);
    return lowered;
}

// Reduces the graded frame to the chosen palette on the CPU and puts the result into `quantised`.
function quantise(choice)
{
    var grey = false, colours = 0, value = QX_getParamValue(bayerSpread) / 100, source = 0;
    var dither = QX_getParamValue(dithering);
    var meanThreshold = isBayer(dither) ? BAYER_MEAN_THRESHOLD[dither - DITHER_FIRST_BAYER] : 0;
    var input = graded;
    if (choice == PALETTE_ADAPTIVE)
        colours = 1 + QX_getParamValue(adaptiveColours);
    else if (choice == PALETTE_BLACK_WHITE)
    {
        // One colour code: black or white by luma against a threshold of one half.
        grey = true;
        colours = 1;
        value = 0.5;
    }
    else if (choice == PALETTE_LAYER)
    {
        // The colours of the chosen layer; without one, the input layer's own.
        var layer = QX_getParamValue(paletteLayer) != 0 ? paletteLayer : QX_getSequenceTexture(0);
        source = QX_textureToSurface(layer);
    }
    else
        colours = 9 + choice - PALETTE_FIRST_HARDWARE;

    var lowering = meanThreshold > 0 && choice != PALETTE_BLACK_WHITE;
    loweredTarget(lowering);
    if (lowering)
    {
        // The Bayer maps dither the graded frame lowered by the mean offset they add. An adaptive
        // palette is still made from the frame as it is: its colours, without dithering, are the
        // palette the lowered frame is reduced to.
        if (choice == PALETTE_ADAPTIVE)
        {
            source = QX_textureToSurface(graded);
            QX_surfaceQuantize(source, false, colours, ditherMode(DITHER_NONE), 0, false, 0);
        }
        // A sampler is handed its texture again for every draw.
        QX_setShaderParamVal(levels, "sInput0", QX_getSequenceTexture(0));
        QX_setShaderParamVal(levels, "Offset", meanThreshold * value);
        QX_renderShader(levels, lowered, false);
        QX_setShaderParamVal(levels, "Offset", 0);
        input = lowered;
    }

    var surface = QX_textureToSurface(input);
    QX_surfaceQuantize(surface, grey, colours, ditherMode(dither), value, QX_getParamValue(serpentine) != 0, source);
    QX_surfaceCopyTo(surface, quantised, false);
    sampleTexels(quantised);
    QX_release(surface);
    QX_release(source);
}

function draw()
{
    var output = QX_getSequenceRT();
    makeTargets(QX_getSurfaceDim(output));
    var input = QX_getSequenceTexture(0);
    sampleTexels(input);
    sampleTexels(graded);

    QX_setShaderParamVal(levels, "sInput0", input);
    QX_setShaderParam(levels, inputBlack);
    QX_setShaderParam(levels, inputWhite);
    QX_setShaderParam(levels, gamma);
    QX_setShaderParam(levels, tintAmount);
    QX_setShaderParamVal(levels, "TintColour", unitColour(QX_getParamValue(tintColour)));
    QX_renderShader(levels, graded, false);

    var choice = QX_getParamValue(palette);
    var usePalette = choice != PALETTE_NONE && QX_getParamValue(strength) > 0;
    if (usePalette)
        quantise(choice);
    else
        loweredTarget(false);

    QX_setShaderParamVal(compose, "sGraded", graded);
    QX_setShaderParamVal(compose, "sPalette", quantised);
    QX_setShaderParamVal(compose, "UsePalette", usePalette ? 1 : 0);
    QX_setShaderParam(compose, strength);
    QX_renderShader(compose, output, false);
}

function updateUIFlags()
{
    // Without any tint the colour has nothing to say.
    QX_setParamEnabled(tintColour, QX_getParamValue(tintAmount) != 0);

    var choice = QX_getParamValue(palette);
    var dither = QX_getParamValue(dithering);
    var reducing = choice != PALETTE_NONE;
    QX_setParamEnabled(adaptiveColours, choice == PALETTE_ADAPTIVE);
    QX_setParamEnabled(paletteLayer, choice == PALETTE_LAYER);
    QX_setParamEnabled(dithering, reducing);
    QX_setParamEnabled(serpentine, reducing && isKernel(dither));
    // Black and white thresholds at one half with a fixed pattern; other palettes spread by the slider.
    QX_setParamEnabled(bayerSpread, reducing && isBayer(dither) && choice != PALETTE_BLACK_WHITE);
    QX_setParamEnabled(strength, reducing);
}
