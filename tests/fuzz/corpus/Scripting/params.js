import Q;
var c;
function setup() { c = Q.X.initParam('c', Q.X.Type.POPUP); QX_setParamChoices(c, 'a|b|c'); QX_setParamFlags(c, QX_ParamFlags ? 1 : 0); }
function updateUIFlags() { QX_setParamEnabled(c, QX_getParamValue(c) > 1); }
function preRender(w, h) { QX_setOutputExtent(0, 0, w * 2, h * 2); }
