1function setup() {}
function draw() {
  throw { toString: Array.prototype.indexOf.bind({length: 2147483647}, 1) };
}
