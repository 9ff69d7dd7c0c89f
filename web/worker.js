// One start of the program: a fresh instance in a worker of its own, so that
// the page stays responsive while the runs take the processor. Each line of
// standard output goes to the page as soon as the program writes it.
'use strict';

self.Module = {
  print: (line) => postMessage({ kind: 'line', text: line }),
  // The program writes nothing to standard error; anything there is the
  // loader's, and belongs in the developer console, not in the output.
  printErr: (line) => console.warn(line),
  // Before main: the instance names the arithmetic it was built with.
  onRuntimeInitialized: () =>
    postMessage({ kind: 'arithmetic', text: self.Module.UTF8ToString(self.Module._pelmora_arithmetic()) }),
  onExit: (status) => postMessage({ kind: 'exit', status }),
  // abort() gives no reason of its own: the page still says what happened.
  onAbort: (what) => postMessage({ kind: 'failed', text: what ? String(what) : 'it aborted' }),
};

importScripts('pelmora-companion.js');
