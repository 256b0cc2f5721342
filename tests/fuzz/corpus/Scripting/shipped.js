// Carmolith: scales the levels of the layer and tints it towards a colour.
//
// The host shows the parameters declared in setup(); draw() renders the input layer through the
// "tint" shader into the instance's output frame.

var amount;
var tint;
var gain;
var shader;

function setup()
{
    amount = QX_initParam("Amount", QX_Type.FLOAT, "Tint Amount");
    QX_setParamMinMax(amount, 0, 100);
    QX_setParamPrecision(amount, 1);
    QX_setParamValue(amount, 50);

    // Colour defaults are given on a 0 to 255 scale.
    tint = QX_initParam("Tint", QX_Type.COLOR, "Tint Colour");
    QX_setParamValue(tint, [255, 170, 60, 255]);

    gain = QX_initParam("Gain", QX_Type.FLOAT, "Levels Gain");
    QX_setParamMinMax(gain, 0, 4);
    QX_setParamPrecision(gain, 2);
    QX_setParamValue(gain, 1);

    shader = QX_initShader("tint");
}

// The host hands colours over as 0 to 1; until it has, the parameter holds its 0 to 255 default.
function unitColour(colour)
{
    if (colour[0] > 1 || colour[1] > 1 || colour[2] > 1 || colour[3] > 1)
        return [colour[0] / 255, colour[1] / 255, colour[2] / 255, colour[3] / 255];
    return colour;
}

function draw()
{
    QX_setShaderParamVal(shader, "sInput0", QX_getSequenceTexture(0));
    QX_setShaderParam(shader, amount);
    QX_setShaderParam(shader, gain);
    QX_setShaderParamVal(shader, "TintColour", unitColour(QX_getParamValue(tint)));
    QX_renderShader(shader, QX_getSequenceRT(), false);
}

function updateUIFlags()
{
    // Without any tint the colour has nothing to say.
    QX_setParamEnabled(tint, QX_getParamValue(amount) != 0);
}
