function setup() {}
function draw() {
  var a = QX_textureToSurface(rt); QX_surfaceQuantize(a, false, 14, 3, 0.5, true, 0);
  QX_surfaceCopyTo(a, QX_getSequenceRT(), true);
  var t = QX_surfaceToTexture(sf16); QX_setShaderParamVal(s, 'l', t); QX_renderShader(s, rt32);
  QX_release(t); QX_blitRenderTarget(rt, QX_getSequenceRT(), true, [0, 0, 2, 2]);
}
