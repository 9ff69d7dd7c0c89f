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
  let end = performance.now();
  // The page test's build scripts the clock: some calls read as longer than
  // they were, a disturbance whose size does not depend on the host.
  if (module._pelmora_scripted_extra) end += module._pelmora_scripted_extra(end - start);
  const check = benchmark === 'dhrystone' ? module._pelmora_check_dhrystone : module._pelmora_check_whetstone;
  // A clock shared by the copies: each worker's own starts at its own origin.
  return { start: performance.timeOrigin + start, end: performance.timeOrigin + end, state: readText(check()) };
}

// Doubles into the module's memory, for the time of a call.
function doubles(values) {
  const pointer = module._malloc(Math.max(values.length, 1) * 8);
  module.HEAPF64.set(values, pointer / 8);
  return pointer;
}

// A row's figures from its calls, each call every copy's own start and end
// on the shared clock: the call's time (each copy's own time, combined as
// the harness combines them), the statistics, how long the copies ran
// together and how far apart they began.
function row({ calls }) {
  const times = [];
  const copyTimes = [];
  const overlaps = [];
  const spreads = [];
  for (const c of calls) {
    // In ms from the first copy's start, which is also the span's
    // beginning, so that the messages' own delay does not count against
    // the copies (and the clock's large values lose no digits).
    const first = Math.min(...c.starts);
    const starts = doubles(c.starts.map((t) => t - first));
    const ends = doubles(c.ends.map((t) => t - first));
    times.push(module._pelmora_call_time(starts, ends, c.starts.length));
    overlaps.push(module._pelmora_call_overlap(0, starts, ends, c.starts.length));
    module._free(starts);
    module._free(ends);
    copyTimes.push(c.starts.map((t, i) => c.ends[i] - t));
    spreads.push(Math.max(...c.starts) - first);
  }
  const atLeast = module._pelmora_overlap_at_least();
  return {
    times, copy_times: copyTimes, ...statistics(times), overlaps,
    overlap_worst: Math.min(...overlaps), overlap_at_least: atLeast,
    calls_apart: overlaps.filter((o) => o < atLeast).length,
    release_spread: statistics(spreads).median,
    // Each copy's start and end, in ms from the call's release.
    from_release: calls.map((c) => c.starts.map((t, i) => [t - c.release, c.ends[i] - c.release])),
  };
}

// The verdict on the whole Measure, from the module's rules: its word and
// its reasons in words.
function verdict({ rows, hidden, resolution }) {
  const fields = 8;
  const values = rows.flatMap((r) => [r.count, r.p5, r.one || 0, r.slow_share, r.calls, r.calls_apart, r.runs, r.one_runs]);
  const pointer = doubles(values);
  const [word, ...reasons] = readText(module._pelmora_verdict(pointer, rows.length, fields, hidden ? 1 : 0, resolution))
    .split('\n').filter((line) => line);
  module._free(pointer);
  return { word, reasons };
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
    } else if (data.kind === 'row') {
      answer = row(data);
    } else if (data.kind === 'verdict') {
      answer = verdict(data);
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
    });
  },
  // Before the module is ready, an abort is a file that did not load or
  // compile.
  onAbort: (what) => postMessage({ kind: 'failed', loading: !module, text: what ? String(what) : 'it aborted' }),
};

importScripts('pelmora-measure.js');
