// Runs an Emscripten program under node with the counter that Binaryen's
// --log-execution pass calls at each function entry and loop head: counts
// each id and writes the counts as JSON when the program exits.
// usage: node --no-experimental-fetch node_count_runner.js PROGRAM.js COUNTS.json
'use strict';
const fs = require('fs');
const path = require('path');

const [program, countsFile] = process.argv.slice(2);
const counts = [];
const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = function (source, imports) {
  const env = Object.assign({}, imports && imports.env, {
    log_execution(id) { counts[id] = (counts[id] || 0) + 1; },
  });
  return instantiate.call(this, source, Object.assign({}, imports, { env }));
};
process.on('exit', () => {
  const written = {};
  counts.forEach((count, id) => { if (count) written[id] = count; });
  fs.writeFileSync(countsFile, JSON.stringify(written));
});
// The program takes no arguments.
process.argv = [process.argv[0], path.resolve(program)];
require(path.resolve(program));
