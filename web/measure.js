// Measure: pelmora-bench's method in the browser. Many whole calls of each
// run, timed in one copy and then in as many copies as the device has
// processors, each copy a worker with a WebAssembly instance of its own; the
// copies released together for each call by messages (so a plain static
// server is enough: no cross-origin isolation, no shared memory), the state
// checked after every call in every copy, and the rate quoted at the 5th
// percentile time, with the harness's own statistics from the module.
//
// For the page test, the address may ask for other counts: of repetitions
// (?repetitions=N), copies (?copies=N) and runs in a call (?runs=N).
'use strict';

(() => {
  const button = document.getElementById('measure');
  const run = document.getElementById('run');
  const status = document.getElementById('measure-status');
  const elapsed = document.getElementById('measure-elapsed');
  const results = document.getElementById('measure-results');
  const text = document.getElementById('measure-text');
  const pictures = document.getElementById('measure-pictures');
  const copyButton = document.getElementById('measure-copy');
  const download = document.getElementById('measure-json');
  const asked = new URLSearchParams(location.search);
  const askedRepetitions = Number(asked.get('repetitions')) || 0;
  const askedCopies = Number(asked.get('copies')) || 0;
  const askedRuns = Number(asked.get('runs')) || 0;

  // The timer's resolution weighs less than this share of a timed call.
  const resolutionShare = 0.005;
  // Each benchmark and count gets about this long, so that the default run
  // stays within a minute; never fewer than 20 repetitions (p5 then rests on
  // more than the fastest), never more than 200.
  const budgetMs = 10000;
  const benchmarks = [
    { key: 'dhrystone', name: 'BM_Dhrystone', unit: 'Dhrystones/s' },
    { key: 'whetstone', name: 'BM_Whetstone', unit: 'KWips' },
  ];

  // One copy: its worker, and ask(), which posts a message and resolves with
  // the copy's answer to it.
  function startCopy(copy, count) {
    return new Promise((resolve, reject) => {
      const worker = new Worker('measure_worker.js');
      const pending = new Map();
      let next = 0;
      const ask = (message) => new Promise((answer, fail) => {
        next += 1;
        pending.set(next, { answer, fail });
        worker.postMessage({ ...message, id: next });
      });
      const failAll = (why) => {
        for (const { fail } of pending.values()) fail(new Error(why));
        pending.clear();
        reject(new Error(why));
      };
      worker.onmessage = ({ data }) => {
        if (data.kind === 'ready') {
          ask({ kind: 'copy', copy, count }).then(() => resolve({ worker, ask, ready: data }), reject);
        } else if (data.kind === 'failed') {
          failAll(`copy ${copy + 1} of ${count} failed: ${data.text}`);
        } else if (pending.has(data.id)) {
          const { answer, fail } = pending.get(data.id);
          pending.delete(data.id);
          if (data.failed) fail(new Error(`copy ${copy + 1} of ${count} failed: ${data.failed}`));
          else answer(data);
        }
      };
      worker.onerror = (event) => failAll(`copy ${copy + 1} of ${count} failed: ${event.message || 'unknown error'}`);
    });
  }

  function checked(answer, copy, count, benchmark) {
    if (answer.state) throw new Error(`copy ${copy + 1} of ${count} left a wrong ${benchmark.name} state: ${answer.state}`);
    return answer;
  }

  // The whole measurement; progress(text) tells how far it is.
  async function measure(progress) {
    const processors = navigator.hardwareConcurrency || 1;
    const counts = [...new Set([1, askedCopies || processors])];
    const found = { processors, counts, rows: [] };
    let live = [];
    try {
      // The clock and the calls' size, from one copy.
      const first = await startCopy(0, 1);
      live = [first];
      Object.assign(found, await first.ask({ kind: 'resolution' }));
      found.arithmetic = first.ready.arithmetic;
      found.slowFactor = first.ready.slowFactor;
      const sizes = {};
      for (const benchmark of benchmarks) {
        progress(`sizing ${benchmark.name}`);
        // The first call also compiles the module's code to its fastest
        // tier; the second is a run's time.
        let runMs = Infinity;
        for (let call = 0; call < 2; call += 1) {
          const once = checked(await first.ask({ kind: 'call', benchmark: benchmark.key, runs: 1 }), 0, 1, benchmark);
          runMs = Math.min(runMs, Math.max(once.end - once.start, found.resolution));
        }
        const runs = askedRuns || Math.max(1, Math.ceil(found.resolution / (resolutionShare * runMs)));
        const repetitions = askedRepetitions ||
          Math.min(200, Math.max(20, Math.floor(budgetMs / (runs * runMs))));
        sizes[benchmark.key] = { runs, repetitions, work: first.ready.work[benchmark.key] };
      }
      first.worker.terminate();
      live = [];

      for (const count of counts) {
        progress(`starting ${count} ${count === 1 ? 'copy' : 'copies'}`);
        live = await Promise.all(Array.from({ length: count }, (_, copy) => startCopy(copy, count)));
        for (const benchmark of benchmarks) {
          const { runs, repetitions, work } = sizes[benchmark.key];
          // A call in each copy first, untimed: a new instance compiles its
          // code to the fastest tier during its first calls.
          (await Promise.all(live.map((copy) => copy.ask({ kind: 'call', benchmark: benchmark.key, runs }))))
            .forEach((answer, copy) => checked(answer, copy, count, benchmark));
          const times = [];
          const spreads = [];
          const phaseBegan = performance.now();
          for (let repetition = 0; repetition < repetitions; repetition += 1) {
            // Copies that share the processors with other work take longer
            // than one copy's calls promised: past the budget, 20 calls are
            // enough.
            if (!askedRepetitions && repetition >= 20 && performance.now() - phaseBegan > budgetMs) break;
            progress(`${benchmark.name}, ${count} ${count === 1 ? 'copy' : 'copies'}, call ${repetition + 1} of ${repetitions}`);
            // Every copy's call posted in one turn of the page: released
            // together. The call lasts from the first copy's start to the
            // last copy's end.
            const answers = await Promise.all(live.map((copy) => copy.ask({ kind: 'call', benchmark: benchmark.key, runs })));
            answers.forEach((answer, copy) => checked(answer, copy, count, benchmark));
            const span = Math.max(...answers.map((a) => a.end)) - Math.min(...answers.map((a) => a.start));
            times.push(span / runs);
            // What the release by messages costs: how far apart the copies
            // began.
            spreads.push(Math.max(...answers.map((a) => a.start)) - Math.min(...answers.map((a) => a.start)));
          }
          const statistics = await live[0].ask({ kind: 'statistics', times });
          delete statistics.id;
          const spread = (await live[0].ask({ kind: 'statistics', times: spreads })).median;
          found.rows.push({ benchmark, count, runs, repetitions: times.length, work, times, statistics, spread,
                            rate: (count * work) / (statistics.p5 / 1000) });
        }
        for (const copy of live) copy.worker.terminate();
        live = [];
      }
      return found;
    } finally {
      for (const copy of live) copy.worker.terminate();
    }
  }

  const ms = (value) => `${value.toFixed(3)} ms`;
  const percent = (value) => `${(100 * value).toFixed(1)}%`;

  // The results as text: the figure to quote for each count, as the
  // harness's summary gives it.
  function summary(found) {
    const lines = [];
    for (const row of found.rows) {
      const one = found.rows.find((r) => r.benchmark === row.benchmark && r.count === 1);
      let line = `${row.benchmark.name}/copies:${row.count}: ${Math.trunc(row.rate)} ${row.benchmark.unit} ` +
        `(5th percentile ${ms(row.statistics.p5)}; minimum ${ms(row.statistics.min)}, ` +
        `median ${ms(row.statistics.median)}, slow share ${percent(row.statistics.slow_share)}; ` +
        `${row.repetitions} calls of ${row.runs} ${row.runs === 1 ? 'run' : 'runs'})`;
      if (row.count > 1) {
        const scaling = row.rate / one.rate;
        line += `; ${scaling.toFixed(2)} times one copy, ${percent(scaling / row.count)} of ${row.count}; ` +
          `the copies began within ${ms(row.spread)} of each other (median)`;
      }
      lines.push(line);
    }
    lines.push(`Arithmetic: ${found.arithmetic}. Timer resolution in a worker: ${found.resolution.toFixed(4)} ms ` +
               `(${found.isolated ? '' : 'not '}cross-origin isolated). Processors: ${found.processors}.`);
    return lines.join('\n');
  }

  // The results in pelmora-bench's JSON layout (Google Benchmark's), so that
  // bench/plot.py reads them beside console runs: for each benchmark and
  // count, a row per repetition and the harness's aggregate rows. Times are
  // per run, in ms; the browser gives no processor time, so there is no
  // cpu_time.
  function harnessJson(found) {
    const benchmarksOut = [];
    for (const row of found.rows) {
      const name = `${row.benchmark.name}/copies:${row.count}/iterations:${row.runs}/repeats:${row.repetitions}/manual_time`;
      const common = {
        family_index: benchmarks.indexOf(row.benchmark), per_family_instance_index: found.counts.indexOf(row.count),
        run_name: name, repetitions: row.repetitions, threads: 1, time_unit: 'ms', label: row.benchmark.unit };
      const rate = (time) => (row.count * row.work) / (time / 1000);
      row.times.forEach((time, index) => benchmarksOut.push({
        name, ...common, run_type: 'iteration', repetition_index: index, iterations: row.runs, real_time: time, rate: rate(time) }));
      for (const aggregate of ['median', 'min', 'p5'])
        benchmarksOut.push({ name: `${name}_${aggregate}`, ...common, run_type: 'aggregate', aggregate_name: aggregate,
                             aggregate_unit: 'time', iterations: row.repetitions, real_time: row.statistics[aggregate],
                             rate: rate(row.statistics[aggregate]) });
      benchmarksOut.push({ name: `${name}_slow_share`, ...common, run_type: 'aggregate', aggregate_name: 'slow_share',
                           aggregate_unit: 'percentage', iterations: row.repetitions, real_time: row.statistics.slow_share });
      delete benchmarksOut[benchmarksOut.length - 1].label;
    }
    return {
      context: {
        date: new Date().toISOString(), host_name: 'browser', executable: 'pelmora-companion page',
        num_cpus: found.processors, arithmetic: found.arithmetic, timer_resolution_ms: found.resolution,
        cross_origin_isolated: found.isolated, user_agent: navigator.userAgent,
      },
      benchmarks: benchmarksOut,
    };
  }

  // A picture of each benchmark's repetition times, as plot.py draws them: a
  // row of dots for each count, the minimum, p5 and median marked. The
  // labels are the page's text beside the drawing, so that their contrast
  // can be judged like the rest of the page's.
  function picture(found, benchmark) {
    const rows = found.rows.filter((r) => r.benchmark === benchmark);
    const all = rows.flatMap((r) => r.times);
    const low = Math.min(...all);
    const high = Math.max(...all);
    const width = 300;
    const x = (t) => 6 + ((t - low) / Math.max(high - low, 1e-9)) * (width - 12);
    const html = rows.map((row) => {
      const parts = row.times.map((t, k) => {
        const jitter = ((k * 37) % 11) / 11 - 0.5;
        return `<circle cx="${x(t).toFixed(1)}" cy="${(12 + jitter * 12).toFixed(1)}" r="2" fill="currentColor" opacity="0.5"/>`;
      });
      for (const [mark, dash] of [['min', ''], ['p5', '3 2'], ['median', '1 2']])
        parts.push(`<line x1="${x(row.statistics[mark]).toFixed(1)}" x2="${x(row.statistics[mark]).toFixed(1)}" ` +
                   `y1="1" y2="23" stroke="currentColor" stroke-dasharray="${dash}"/>`);
      return `<div class="dots"><span>${row.count} ${row.count === 1 ? 'copy' : 'copies'}</span>` +
             `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} 24" role="img" ` +
             `aria-label="${row.count} ${row.count === 1 ? 'copy' : 'copies'}: ${row.times.length} calls from ` +
             `${Math.min(...row.times).toFixed(2)} to ${Math.max(...row.times).toFixed(2)} ms">${parts.join('')}</svg></div>`;
    });
    html.push(`<div class="dots"><span></span><span class="axis"><span>${low.toFixed(2)} ms</span>` +
              `<span>${high.toFixed(2)} ms</span></span></div>`);
    return html.join('');
  }

  let ticker = 0;
  let began = 0;
  const showElapsed = () => { elapsed.textContent = `${((performance.now() - began) / 1000).toFixed(1)} s`; };

  async function start() {
    button.disabled = true;
    run.disabled = true;
    results.hidden = true;
    text.textContent = '';
    pictures.textContent = '';
    if (download.href) URL.revokeObjectURL(download.href);
    download.removeAttribute('href');
    began = performance.now();
    showElapsed();
    ticker = setInterval(showElapsed, 100);
    try {
      const found = await measure((what) => { status.textContent = `Measuring: ${what}\u2026`; });
      text.textContent = summary(found);
      for (const benchmark of benchmarks) {
        const figure = document.createElement('figure');
        figure.innerHTML = picture(found, benchmark);
        const caption = document.createElement('figcaption');
        caption.textContent = `${benchmark.name}: each call's time per run, for each count of copies; ` +
          'lines at the minimum (solid), the 5th percentile (dashed) and the median (dotted)';
        figure.appendChild(caption);
        pictures.appendChild(figure);
      }
      const json = JSON.stringify(harnessJson(found), null, 1);
      download.href = URL.createObjectURL(new Blob([json], { type: 'application/json' }));
      results.hidden = false;
      status.textContent = 'Measured.';
    } catch (error) {
      // A wrong state or a failed copy: the error, and no rate.
      status.textContent = `Measure failed: ${error.message}`;
    } finally {
      clearInterval(ticker);
      showElapsed();
      button.disabled = false;
      run.disabled = false;
    }
  }

  copyButton.addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(text.textContent);
      copyButton.textContent = 'Copied';
    } catch {
      // Without the clipboard (an insecure address, a refusal): the text
      // selected, for the reader to copy.
      const range = document.createRange();
      range.selectNodeContents(text);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }
  });
  button.addEventListener('click', start);
})();
