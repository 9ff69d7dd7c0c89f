// One copy of Measure: a WebAssembly instance of its own in a worker of its
// own, so that its state is its own, as each process's is at the console.
// The page releases every copy's call with a message; the copy reads the
// clock just before and just after the call, then checks the state the call
// left, outside the timed part.
'use strict';

let module = null;

function readText(pointer) {
  return module.UTF8ToString(pointer);
}

// The smallest step of performance.now() seen in a short loop, in ms: the
// clock's resolution as this worker sees it.
function resolution() {
  let smallest = Infinity;
  let steps = 0;
  let last = performance.now();
  const end = last + 100;
  while (steps < 200) {
    const now = performance.now();
    if (now !== last) {
      smallest = Math.min(smallest, now - last);
      steps += 1;
      last = now;
    }
    if (now > end && steps >= 2) break;
  }
  return smallest;
}

// The harness's statistics, from the module's own code.
function statistics(times) {
  const bytes = times.length * 8;
  const pointer = module._malloc(bytes);
  module.HEAPF64.set(times, pointer / 8);
  const value = (which) => module._pelmora_statistic(which, pointer, times.length);
  const found = { min: value(0), p5: value(1), median: value(2), slow_share: value(3) };
  module._free(pointer);
  return found;
}

function call({ benchmark, runs }) {
  const run = benchmark === 'dhrystone' ? module._pelmora_dhrystone : module._pelmora_whetstone;
  const start = performance.now();
  run(runs);
  const end = performance.now();
  const check = benchmark === 'dhrystone' ? module._pelmora_check_dhrystone : module._pelmora_check_whetstone;
  // A clock shared by the copies: each worker's own starts at its own origin.
  return { start: performance.timeOrigin + start, end: performance.timeOrigin + end, state: readText(check()) };
}

self.onmessage = ({ data }) => {
  let answer;
  try {
    if (data.kind === 'copy') {
      module._pelmora_measure_copy(data.copy, data.count);
      answer = {};
    } else if (data.kind === 'call') {
      answer = call(data);
    } else if (data.kind === 'resolution') {
      answer = { resolution: resolution(), isolated: self.crossOriginIsolated === true };
    } else if (data.kind === 'statistics') {
      answer = statistics(data.times);
    }
  } catch (error) {
    answer = { failed: String(error) };
  }
  postMessage({ id: data.id, ...answer });
};

self.Module = {
  printErr: (line) => console.warn(line),
  onRuntimeInitialized: () => {
    module = self.Module;
    postMessage({
      kind: 'ready',
      arithmetic: readText(module._pelmora_arithmetic()),
      work: { dhrystone: module._pelmora_dhrystone_work(), whetstone: module._pelmora_whetstone_work() },
      slowFactor: module._pelmora_slow_factor(),
    });
  },
  onAbort: (what) => postMessage({ kind: 'failed', text: what ? String(what) : 'it aborted' }),
};

importScripts('pelmora-measure.js');
