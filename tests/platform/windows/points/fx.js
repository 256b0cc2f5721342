// Two points set alike: Plain as the host hands it, Full with the downsample taken out again.
var plain, full, probe;
function setup()
{
    plain = QX_initParam("Plain", QX_Type.POINT2D, "Plain");
    full = QX_initParam("Full", QX_Type.POINT2D, "Full");
    QX_setParamFlags(full, QX_ParamFlags.RemoveScale);
    probe = QX_initShader("probe");
}
function draw()
{
    QX_setShaderParam(probe, plain);
    QX_setShaderParam(probe, full);
    QX_renderShader(probe, QX_getSequenceRT(), false);
}
