// An effect that fails as authors' effects do: a shader whose file is missing, and a draw() that
// throws. The host must not take its frame for a good one.
var missing;
function setup() { missing = QX_initShader("missing"); }
function draw() { throw new Error("broken on purpose"); }
