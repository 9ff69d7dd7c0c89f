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

// The module's table: the benchmarks and the statistics by name.
function table() {
  const benchmarks = Array.from({ length: module._pelmora_benchmark_count() }, (_, index) => ({
    index, name: readText(module._pelmora_benchmark_name(index)), unit: readText(module._pelmora_benchmark_unit(index)) }));
  const statistics = Array.from({ length: module._pelmora_statistic_count() }, (_, index) => ({
    index, name: readText(module._pelmora_statistic_name(index)), time: module._pelmora_statistic_is_time(index) === 1,
    marked: module._pelmora_statistic_marked(index) === 1 }));
  return { benchmarks, statistics, quoted: readText(module._pelmora_statistic_quoted()) };
}

function call({ benchmark, runs }) {
  const start = performance.now();
  module._pelmora_run(benchmark, runs);
  let end = performance.now();
  // The page test's build scripts the clock: some calls read as longer than
  // they were, a disturbance whose size does not depend on the host.
  if (module._pelmora_scripted_extra) end += module._pelmora_scripted_extra(end - start);
  // A clock shared by the copies: each worker's own starts at its own origin.
  return { start: performance.timeOrigin + start, end: performance.timeOrigin + end, state: readText(module._pelmora_check(benchmark)) };
}

// Doubles into the module's memory, for the time of a call.
function doubles(values) {
  const pointer = module._malloc(Math.max(values.length, 1) * 8);
  module.HEAPF64.set(values, pointer / 8);
  return pointer;
}

// The harness's method on every row's calls, each call every copy's own
// start and end on the shared clock: each call's time (each copy's own
// time, combined as the harness combines them), the statistics by name,
// the rate to quote, the worst call's overlap, the summary's lines; and,
// for the page, how far apart the copies began.
function method({ rows }) {
  const { statistics } = table();
  module._pelmora_rows_begin(rows.length);
  const atLeast = module._pelmora_overlap_at_least();
  const out = rows.map((r) => {
    const i = module._pelmora_row_add(r.benchmark, r.count, r.runs);
    const overlaps = [];
    const spreads = [];
    for (const c of r.calls) {
      // In ms from the first copy's start, which is also the span's
      // beginning, so that the messages' own delay does not count against
      // the copies (and the clock's large values lose no digits).
      const first = Math.min(...c.starts);
      const starts = doubles(c.starts.map((t) => t - first));
      const ends = doubles(c.ends.map((t) => t - first));
      module._pelmora_row_call(i, 0, starts, ends);
      overlaps.push(module._pelmora_call_overlap(0, starts, ends, c.starts.length));
      module._free(starts);
      module._free(ends);
      spreads.push(Math.max(...c.starts) - first);
    }
    const times = Array.from({ length: module._pelmora_row_calls(i) }, (_, k) => module._pelmora_row_time(i, k));
    const figures = Object.fromEntries(statistics.map((st) => [st.name, module._pelmora_row_statistic(i, st.index)]));
    const spreadPointer = doubles(spreads);
    const median = statistics.find((st) => st.name === 'median').index;
    const spread = module._pelmora_statistic_value(median, spreadPointer, spreads.length);
    module._free(spreadPointer);
    return {
      index: i, times, statistics: figures, rate: module._pelmora_row_rate(i),
      // Each call's rate and each time statistic's, by the harness's rule.
      rates: times.map((t) => module._pelmora_row_rate_at(i, t)),
      statistic_rates: Object.fromEntries(statistics.filter((st) => st.time)
        .map((st) => [st.name, module._pelmora_row_rate_at(i, figures[st.name])])),
      copy_times: r.calls.map((c) => c.starts.map((t, k) => c.ends[k] - t)),
      overlap_worst: module._pelmora_row_overlap(i),
      calls_apart: overlaps.filter((o) => o < atLeast).length, release_spread: spread,
      // Each copy's start and end, in ms from the call's release.
      from_release: r.calls.map((c) => c.starts.map((t, k) => [t - c.release, c.ends[k] - c.release])),
    };
  });
  return { rows: out, summary: readText(module._pelmora_summary()) };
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
    } else if (data.kind === 'method') {
      answer = method(data);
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
      ...table(),
    });
  },
  // Before the module is ready, an abort is a file that did not load or
  // compile.
  onAbort: (what) => postMessage({ kind: 'failed', loading: !module, text: what ? String(what) : 'it aborted' }),
};

importScripts('pelmora-measure.js');
