// The page's module's exports of the harness's method, under node: the
// benchmarks' table, the statistics by name, a call's own time and overlap,
// and the rows' summary as pelmora-bench prints it.
//
//   node method_exports_test.js DIR   (DIR holds pelmora-measure.js and .wasm)
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const dir = process.argv[2];

// The module is built for a worker: give it a worker's globals.
globalThis.self = globalThis;
globalThis.location = { href: 'file:///' };
globalThis.importScripts = () => {};

function load() {
  return new Promise((resolve, reject) => {
    globalThis.Module = {
      wasmBinary: fs.readFileSync(path.join(dir, 'pelmora-measure.wasm')),
      onRuntimeInitialized: () => resolve(globalThis.Module),
      onAbort: (what) => reject(new Error(`the module aborted: ${what}`)),
    };
    vm.runInThisContext(fs.readFileSync(path.join(dir, 'pelmora-measure.js'), 'utf8'));
  });
}

// Doubles in the module's memory for the length of `body`.
function withDoubles(m, lists, body) {
  const pointers = lists.map((values) => {
    const p = m._malloc(8 * Math.max(values.length, 1));
    m.HEAPF64.set(values, p / 8);
    return p;
  });
  try {
    return body(...pointers);
  } finally {
    pointers.forEach((p) => m._free(p));
  }
}

const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected)), `${what}: ${actual}, not ${expected}`);

function table(m) {
  const rows = [];
  for (let i = 0; i < m._pelmora_benchmark_count(); i += 1)
    rows.push([m.UTF8ToString(m._pelmora_benchmark_name(i)), m.UTF8ToString(m._pelmora_benchmark_unit(i)),
               m._pelmora_benchmark_work(i), m._pelmora_benchmark_repetitions(i),
               m._pelmora_benchmark_runs_per_call(i, 1), m._pelmora_benchmark_runs_per_call(i, 4)]);
  // pelmora-bench's own table: its --help lists the same repetitions and runs.
  assert.deepStrictEqual(rows, [
    ['BM_Dhrystone', 'Dhrystones/s', 300000, 200, 1, 8],
    ['BM_Whetstone', 'KWips', 300000, 100, 1, 1],
  ]);
  assert.strictEqual(m.UTF8ToString(m._pelmora_benchmark_name(2)), '');
}

function statistics(m) {
  const byName = {};
  for (let i = 0; i < m._pelmora_statistic_count(); i += 1)
    byName[m.UTF8ToString(m._pelmora_statistic_name(i))] = i;
  assert.deepStrictEqual(Object.keys(byName).sort(), ['mean', 'median', 'min', 'p5', 'slow_share']);
  assert.strictEqual(m._pelmora_statistic_is_time(byName.p5), 1);
  assert.strictEqual(m._pelmora_statistic_is_time(byName.slow_share), 0);
  // What the page's JSON names for bench/plot.py, as pelmora-bench's does.
  assert.deepStrictEqual(Object.keys(byName).filter((name) => m._pelmora_statistic_marked(byName[name])),
                         ['min', 'p5', 'median']);
  assert.strictEqual(m.UTF8ToString(m._pelmora_statistic_quoted()), 'p5');
  // 40 times from 1 to 40 ms, shuffled, two of them slow: p5 is the second
  // fastest (nearest rank, ceil(40/20)), not the fastest nor an interpolation.
  const times = Array.from({ length: 40 }, (_, k) => ((k * 17) % 40) + 1);
  times[3] = 100;
  times[9] = 200;
  const value = (name) => withDoubles(m, [times], (p) => m._pelmora_statistic_value(byName[name], p, times.length));
  const sorted = [...times].sort((a, b) => a - b);
  near(value('min'), sorted[0], 'min');
  near(value('p5'), sorted[1], 'p5');
  near(value('median'), (sorted[19] + sorted[20]) / 2, 'median');
  near(value('mean'), times.reduce((a, b) => a + b) / 40, 'mean');
  near(value('slow_share'), (times.filter((t) => t > 1.3 * sorted[0]).length) / 40, 'slow_share');
  return byName;
}

function callTime(m) {
  // Each copy's own time, combined as the copies' work adds up: one copy
  // 10 ms and one 20 ms make 13.33 ms, not the 30 ms from the first start
  // to the last end.
  near(withDoubles(m, [[100, 110], [110, 130]], (s, e) => m._pelmora_call_time(s, e, 2)), 40 / 3, 'own time');
  // Every copy ran from 102 to 111 of the span from the release at 100 to 112.
  near(withDoubles(m, [[101, 102], [111, 112]], (s, e) => m._pelmora_call_overlap(100, s, e, 2)), 0.75, 'overlap');
  near(withDoubles(m, [[101, 120], [110, 130]], (s, e) => m._pelmora_call_overlap(100, s, e, 2)), 0, 'apart');
}

function rows(m, byName) {
  m._pelmora_rows_begin(2);
  const one = m._pelmora_row_add(0, 1, 1);
  const two = m._pelmora_row_add(0, 2, 8);
  assert.deepStrictEqual([one, two], [0, 1]);
  assert.strictEqual(m._pelmora_row_add(1, 1, 1), -1, 'a row beyond the room made');
  // One copy: calls of 15, 16 and 30 ms released at 0, 100, 200.
  for (const [release, start, end] of [[0, 1, 16], [100, 101, 117], [200, 201, 231]])
    near(withDoubles(m, [[start], [end]], (s, e) => m._pelmora_row_call(one, release, s, e)), end - start, 'one copy');
  // Two copies, 8 runs a call: one copy 100 ms and one 150 ms, the second
  // starting 10 ms late; then both 100 ms together.
  withDoubles(m, [[1, 11], [101, 161]], (s, e) => m._pelmora_row_call(two, 0, s, e));
  withDoubles(m, [[1, 1], [101, 101]], (s, e) => m._pelmora_row_call(two, 0, s, e));
  assert.strictEqual(m._pelmora_row_calls(two), 2);
  near(m._pelmora_row_time(two, 0), 120, 'the two copies\' own time');
  near(m._pelmora_row_statistic(one, byName.p5), 15, 'p5 of one copy');
  near(m._pelmora_row_statistic(one, byName.median), 16, 'median of one copy');
  near(m._pelmora_row_rate(one), 300000 / 0.015, 'rate of one copy');
  near(m._pelmora_row_rate(two), (2 * 8 * 300000) / 0.1, 'rate of two copies');
  near(m._pelmora_row_overlap(two), 90 / 161, 'the worst call\'s overlap');
  near(m._pelmora_row_rate_at(two, 120), (2 * 8 * 300000) / 0.12, 'a call\'s rate, two copies');
  near(m._pelmora_row_rate_at(one, 30), 300000 / 0.03, 'a call\'s rate, one copy');
  assert.strictEqual(m._pelmora_row_rate_at(5, 30), 0, 'the rate of no row');

  assert.strictEqual(m.UTF8ToString(m._pelmora_row_summary(one)),
    'BM_Dhrystone/copies:1: 20000000 Dhrystones/s (5th percentile 15.000 ms; minimum 15.000 ms, median 16.000 ms; ' +
    '33.3% of 3 repetitions slower than 1.3 x the minimum)');
  assert.strictEqual(m.UTF8ToString(m._pelmora_row_summary(two)),
    'BM_Dhrystone/copies:2: 48000000 Dhrystones/s (5th percentile 100.000 ms; minimum 100.000 ms, median ' +
    '110.000 ms; 0.0% of 2 repetitions slower than 1.3 x the minimum); 8 runs a call; 2.40 times one copy, ' +
    '120.0% of 2; overlap at least 55.9% (BELOW 95% in 1 of 2 calls: the copies did not all run together)');
  const summary = m.UTF8ToString(m._pelmora_summary());
  assert.ok(summary.startsWith('\nTo quote: the rate at the 5th-percentile time'), summary);
  assert.ok(summary.includes('\nBM_Dhrystone/copies:2: 48000000 Dhrystones/s'), summary);
  assert.ok(summary.includes('\nContention: neither the copies\' processor time nor the host\'s steal time is known ' +
                             'here.\nVerdict: quiet.\n'), summary);
  assert.strictEqual(m.UTF8ToString(m._pelmora_verdict_word()), 'quiet');
  // A row of 40 calls whose odd and even ones' 5th percentiles lie 5% apart
  // is unsteady, and its quoted rate is marked.
  m._pelmora_rows_begin(1);
  const steady = m._pelmora_row_add(1, 1, 1);
  for (let k = 0; k < 40; k += 1) {
    const ms = (k % 2 === 0 ? 1.05 : 1) * (100 + Math.floor(k / 2));
    withDoubles(m, [[0], [ms]], (s, e) => m._pelmora_row_call(steady, 0, s, e));
  }
  near(m._pelmora_row_halves_apart(steady), 0.05, 'the halves');
  assert.strictEqual(m.UTF8ToString(m._pelmora_verdict_word()), 'unsteady');
  assert.ok(m.UTF8ToString(m._pelmora_row_summary(steady)).startsWith('BM_Whetstone/copies:1: 2970297 KWips UNSTEADY ('));
  assert.ok(m.UTF8ToString(m._pelmora_summary()).endsWith('\nVerdict: unsteady (BM_Whetstone/copies:1).\n'));
  m._pelmora_rows_begin(0);
  assert.strictEqual(m.UTF8ToString(m._pelmora_summary()), '');
}

// The page's verdict on a whole Measure, by the one home's rules: each row
// is copies, p5 (ms a call), the one-copy row's p5, slow share, calls,
// calls apart, runs a call, the one-copy row's runs a call. Each case
// departs from a quiet pair by one figure, at or just past its threshold.
function pageVerdict(m) {
  const one = [1, 10, 0, 0.25, 100, 0, 1, 1];
  const all = [2, 80, 10, 0.1, 100, 5, 8, 1];
  const cases = [
    ['quiet at every threshold', [one, all], 0, 0.04, 'quiet\n'],
    ['slow share above 25%', [[1, 10, 0, 0.26, 100, 0, 1, 1], all], 0, 0.04,
     'contended\nrow 1 (one copy): 26% of its calls were slow, above 25%\n'],
    ['hidden', [one, all], 1, 0.04, 'contended\nthe page was hidden during Measure, and the browser slows a hidden page\n'],
    ['copies apart in more than 1 call in 20', [one, [2, 80, 10, 0.1, 100, 6, 8, 1]], 0, 0.04,
     'contended\nrow 2: the copies ran together for less than 95% of 6 of 100 calls\n'],
    ['scaling above the copies', [one, [2, 70, 10, 0.1, 100, 5, 8, 1]], 0, 0.04,
     'unsteady\nrow 2: 2 copies ran 2.29 times one copy, more than 2 can\n'],
    ['timer above 0.5% of a call', [one, all], 0, 0.1,
     'unsteady\nrow 1: the timer steps by 0.100 ms, more than 0.5% of a call\n'],
    ['contended names the unsteady reasons too', [[1, 10, 0, 0.5, 100, 0, 1, 1], all], 0, 0.1,
     'contended\nrow 1 (one copy): 50% of its calls were slow, above 25%\n' +
     'row 1: the timer steps by 0.100 ms, more than 0.5% of a call\n'],
  ];
  m._pelmora_rows_begin(0);
  for (const [what, rows, hidden, resolution, expected] of cases) {
    const text = withDoubles(m, [rows.flat()], (p) => m.UTF8ToString(m._pelmora_verdict(p, rows.length, 8, hidden, resolution)));
    assert.strictEqual(text, expected, what);
  }
}

function runs(m) {
  for (let i = 0; i < m._pelmora_benchmark_count(); i += 1) {
    m._pelmora_run(i, 1);
    assert.strictEqual(m.UTF8ToString(m._pelmora_check(i)), '', `benchmark ${i}'s state`);
  }
}

load().then((m) => {
  table(m);
  const byName = statistics(m);
  callTime(m);
  rows(m, byName);
  pageVerdict(m);
  runs(m);
  console.log('the module\'s method exports agree with the harness');
}).catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
