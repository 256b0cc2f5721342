// Members asked for with folders in their paths: the blob finds them by their last component.
var image, copy;
function setup()
{
    image = QX_initTexture("images\\opaque\\red.png");
    copy = QX_initShader("shaders/copy");
}
function draw()
{
    QX_setShaderParamVal(copy, "sInput0", image);
    QX_renderShader(copy, QX_getSequenceRT(), false);
}
