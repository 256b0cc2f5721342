// Each frame mixes the input with the effect's own previous frame; red halves from frame to frame
// towards a floor, so every frame of the chain differs.
var chain;
function setup() { chain = QX_initShader("chain"); }
function draw()
{
    QX_setShaderParamVal(chain, "sInput0", QX_getSequenceTexture(0));
    QX_setShaderParamVal(chain, "sPrevious", QX_getSequenceTexture(1));
    QX_renderShader(chain, QX_getSequenceRT(), false);
}
