1function setup() {}
function draw() {
  var big = []; big.length = 1 << 26;
  throw { toString: Array.prototype.join.bind(big, "n") };
}
