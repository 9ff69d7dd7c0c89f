// Measure: pelmora-bench's method in the browser. Many whole calls of each
// run, timed in one copy and then in as many copies as the browser reports
// processors, each copy a worker with a WebAssembly instance of its own; the
// copies released together for each call by messages (so a plain static
// server is enough: no cross-origin isolation, no shared memory), each
// copy's own start and end read on the clock the copies share, the state
// checked after every call in every copy, and the rate quoted at the 5th
// percentile time. A call's time, the statistics and the verdict come from
// the module; this file posts, reads and draws.
//
// For the page test, the address may ask for other counts: of repetitions
// (?repetitions=N), copies (?copies=N) and runs in a call (?runs=N).
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const button = $('measure');
  const run = $('run');
  const status = $('measure-status');
  const elapsed = $('measure-elapsed');
  const bar = $('measure-progress');
  const results = $('measure-results');
  const text = $('measure-text');
  const pictures = $('measure-pictures');
  const copyButton = $('measure-copy');
  const shareButton = $('share-copy');
  const download = $('measure-json');
  const headline = document.querySelector('#headline tbody');
  const asked = new URLSearchParams(location.search);
  const askedRepetitions = Number(asked.get('repetitions')) || 0;
  const askedCopies = Number(asked.get('copies')) || 0;
  const askedRuns = Number(asked.get('runs')) || 0;
  const version = $('version').textContent.replace(/^Version /, '');
  if (!window.pelmora.canRun) return;

  // The timer's resolution weighs less than this share of a timed call.
  const resolutionShare = 0.005;
  // Each benchmark and count gets about this long, so that the default run
  // stays within a minute; never fewer than 20 repetitions (p5 then rests on
  // more than the fastest), never more than 200.
  const budgetMs = 10000;
  const fewest = 20;
  const most = 200;
  // The module's table of benchmarks (name and unit) and of
  // statistics, read from the first copy.
  let benchmarks = [];
  let quoted = 'p5';
  const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });
  const compact = new Intl.NumberFormat(undefined, { notation: 'compact', maximumSignificantDigits: 3 });
  const copiesWord = (count) => `${count} ${count === 1 ? 'copy' : 'copies'}`;
  // The clock that every copy reads: each worker's own starts at its own
  // origin.
  const now = () => performance.timeOrigin + performance.now();

  // Whether the page was hidden at any time during Measure: the browser
  // then slows its timers and workers.
  let hidden = false;
  document.addEventListener('visibilitychange', () => { if (document.hidden) hidden = true; });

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
      const failAll = (error) => {
        for (const { fail } of pending.values()) fail(error);
        pending.clear();
        reject(error);
      };
      const failure = (why, load) => Object.assign(new Error(`copy ${copy + 1} of ${count} failed: ${why}`), { load });
      worker.onmessage = ({ data }) => {
        if (data.kind === 'ready') {
          ask({ kind: 'copy', copy, count }).then(() => resolve({ worker, ask, ready: data }), reject);
        } else if (data.kind === 'failed') {
          failAll(failure(data.text, data.loading));
        } else if (pending.has(data.id)) {
          const { answer, fail } = pending.get(data.id);
          pending.delete(data.id);
          if (data.failed) fail(failure(data.failed, false));
          else answer(data);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        failAll(failure(event.message || 'measure_worker.js did not load', true));
      };
    });
  }

  function checked(answer, copy, count, benchmark) {
    if (answer.state) throw new Error(`copy ${copy + 1} of ${count} left a wrong ${benchmark.name} state: ${answer.state}`);
    return answer;
  }

  // The overall bar: one step a call, in every copy together; a phase that
  // stops early moves the bar to its own end. Its total is known once the
  // calls are sized; until then it shows no value.
  const progress = {
    done: 0, total: 0, phase: '',
    begin() { this.done = 0; this.total = 0; this.phase = ''; bar.removeAttribute('value'); bar.hidden = false; },
    plan(total) { this.total = total; this.show(); },
    step(n = 1) { this.done += n; this.show(); },
    show() {
      if (!this.total) return;
      bar.max = this.total;
      bar.value = Math.min(this.done, this.total);
    },
    // The status changes once a phase; the bar carries the rest.
    say(phase) {
      if (phase === this.phase) return;
      this.phase = phase;
      status.textContent = phase;
    },
  };

  // The whole measurement.
  async function measure() {
    const processors = navigator.hardwareConcurrency || 1;
    const counts = [...new Set([1, askedCopies || processors])];
    const found = { processors, counts, rows: [], hidden: false };
    let live = [];
    try {
      // The clock and the calls' size, from one copy.
      progress.say('Measuring: sizing the calls\u2026');
      const first = await startCopy(0, 1);
      live = [first];
      Object.assign(found, await first.ask({ kind: 'resolution' }));
      found.arithmetic = first.ready.arithmetic;
      benchmarks = first.ready.benchmarks.map((b) => ({ ...b, title: b.name.replace(/^BM_/, '') }));
      quoted = first.ready.quoted;
      found.statistics = first.ready.statistics;
      const sizes = {};
      for (const benchmark of benchmarks) {
        // The first call also compiles the module's code to its fastest
        // tier; the second is a run's time.
        let runMs = Infinity;
        for (let call = 0; call < 2; call += 1) {
          const once = checked(await first.ask({ kind: 'call', benchmark: benchmark.index, runs: 1 }), 0, 1, benchmark);
          runMs = Math.min(runMs, Math.max(once.end - once.start, found.resolution));
        }
        const runs = askedRuns || Math.max(1, Math.ceil(found.resolution / (resolutionShare * runMs)));
        const repetitions = askedRepetitions ||
          Math.min(most, Math.max(fewest, Math.floor(budgetMs / (runs * runMs))));
        sizes[benchmark.name] = { runs, repetitions };
      }
      first.worker.terminate();
      live = [];
      // Every phase: the copies' start, one untimed call, and the timed ones.
      progress.plan(counts.length * benchmarks.reduce((sum, b) => sum + sizes[b.name].repetitions + 1, 1));

      for (const count of counts) {
        live = await Promise.all(Array.from({ length: count }, (_, copy) => startCopy(copy, count)));
        progress.step();
        for (const benchmark of benchmarks) {
          const { runs, repetitions } = sizes[benchmark.name];
          progress.say(`Measuring: ${benchmark.title}, ${copiesWord(count)}\u2026`);
          // A call in each copy first, untimed: a new instance compiles its
          // code to the fastest tier during its first calls.
          (await Promise.all(live.map((copy) => copy.ask({ kind: 'call', benchmark: benchmark.index, runs }))))
            .forEach((answer, copy) => checked(answer, copy, count, benchmark));
          progress.step();
          const calls = [];
          const phaseBegan = performance.now();
          for (let repetition = 0; repetition < repetitions; repetition += 1) {
            // Copies that share the processors with other work take longer
            // than one copy's calls promised: past the budget, 20 calls are
            // enough, and the bar moves to the phase's end.
            if (!askedRepetitions && repetition >= fewest && performance.now() - phaseBegan > budgetMs) {
              progress.step(repetitions - repetition);
              break;
            }
            // Every copy's call posted in one turn of the page: released
            // together. Each copy reads its own start and end.
            const release = now();
            const answers = await Promise.all(live.map((copy) => copy.ask({ kind: 'call', benchmark: benchmark.index, runs })));
            answers.forEach((answer, copy) => checked(answer, copy, count, benchmark));
            calls.push({ release, starts: answers.map((a) => a.start), ends: answers.map((a) => a.end) });
            progress.step();
          }
          found.rows.push({ benchmark, count, runs, calls });
        }
        // The last count's first copy stays for the verdict.
        if (count === counts[counts.length - 1]) break;
        for (const copy of live) copy.worker.terminate();
        live = [];
      }
      // The harness's method on every row, in one instance.
      const method = await live[0].ask({ kind: 'method', rows: found.rows.map((r) => ({
        benchmark: r.benchmark.index, count: r.count, runs: r.runs, calls: r.calls })) });
      method.rows.forEach((r, i) => Object.assign(found.rows[i], r, r.statistics));
      found.summary = method.summary;
      found.hidden = hidden;
      found.verdict = await live[0].ask({
        kind: 'verdict', hidden, resolution: found.resolution,
        rows: found.rows.map((r) => ({ name: `${r.benchmark.name}/copies:${r.count}`, count: r.count, p5: r[quoted],
                                        slow_share: r.slow_share, calls: r.calls.length, calls_apart: r.calls_apart,
                                        one: r.count === 1 ? null : found.rows.find((o) => o.benchmark === r.benchmark && o.count === 1)[quoted],
                                        runs: r.runs, one_runs: found.rows.find((o) => o.benchmark === r.benchmark && o.count === 1).runs })),
      });
      delete found.verdict.id;
      return found;
    } finally {
      for (const copy of live) copy.worker.terminate();
    }
  }

  const ms = (value) => `${value.toFixed(3)} ms`;

  // The harness's summary, from the module, and what only the page knows:
  // how far apart the copies began, the browser's clock and processors,
  // and the page's verdict.
  function summary(found) {
    const lines = [found.summary.replace(/^\n/, '').replace(/\n$/, '')];
    for (const row of found.rows.filter((r) => r.count > 1))
      lines.push(`${row.benchmark.name}/copies:${row.count}: the copies began within ${ms(row.release_spread)} ` +
                 'of each other (median)');
    lines.push(`Arithmetic: ${found.arithmetic}. Timer resolution in a worker: ${found.resolution.toFixed(4)} ms ` +
               `(${found.isolated ? '' : 'not '}cross-origin isolated). Processors (the browser's figure): ${found.processors}.`);
    lines.push(`Page verdict: ${found.verdict.word}${found.verdict.reasons.length ? ': ' + found.verdict.reasons.join('; ') : ''}.`);
    return lines.join('\n');
  }

  // The results in pelmora-bench's JSON layout (Google Benchmark's), so that
  // bench/plot.py reads them beside console runs: for each benchmark and
  // count, a row per repetition (one call each) and the aggregate rows, with
  // the harness's counters. Times are a call's, in ms; the browser gives no
  // processor time, so there is no cpu_time and no off-processor share.
  function harnessJson(found) {
    const benchmarksOut = [];
    for (const row of found.rows) {
      const name = `${row.benchmark.name}/copies:${row.count}/repeats:${row.calls.length}/manual_time`;
      const common = {
        family_index: benchmarks.indexOf(row.benchmark), per_family_instance_index: found.counts.indexOf(row.count),
        run_name: name, repetitions: row.calls.length, threads: 1, time_unit: 'ms' };
      const counters = { copies: row.count, runs_per_call: row.runs, overlap_pct: 100 * row.overlap_worst };
      row.times.forEach((time, index) => benchmarksOut.push({
        name, ...common, run_type: 'iteration', repetition_index: index, iterations: 1, real_time: time,
        label: `${row.benchmark.unit}; copies' ms: ${row.copy_times[index].map((t) => t.toFixed(4)).join(' ')}`,
        rate: row.rates[index], copies: row.count, runs_per_call: row.runs,
        // Each copy's own start and end, in ms after the call was released,
        // on the clock the copies share.
        copies_from_release_ms: row.from_release[index] }));
      for (const aggregate of found.statistics.filter((st) => st.time).map((st) => st.name))
        benchmarksOut.push({ name: `${name}_${aggregate}`, ...common, run_type: 'aggregate', aggregate_name: aggregate,
                             aggregate_unit: 'time', iterations: row.calls.length, real_time: row[aggregate],
                             label: row.benchmark.unit, rate: row.statistic_rates[aggregate], ...counters });
      for (const share of found.statistics.filter((st) => !st.time).map((st) => st.name))
        benchmarksOut.push({ name: `${name}_${share}`, ...common, run_type: 'aggregate', aggregate_name: share,
                             aggregate_unit: 'percentage', iterations: row.calls.length, real_time: row[share], ...counters });
    }
    return {
      context: {
        date: found.date.toISOString(), host_name: 'browser', executable: `pelmora-companion page ${version}`,
        num_cpus: found.processors, arithmetic: found.arithmetic, timer_resolution_ms: found.resolution,
        cross_origin_isolated: found.isolated, page_hidden: found.hidden, verdict: found.verdict.word,
        // For bench/plot.py: the statistics it marks and the one quoted.
        statistics_marked: found.statistics.filter((st) => st.marked).map((st) => st.name).join(' '),
        statistic_quoted: quoted,
        user_agent: navigator.userAgent,
      },
      benchmarks: benchmarksOut,
    };
  }

  // The engine and its version, from what the browser says of itself.
  function engine() {
    const ua = navigator.userAgent;
    const found = ua.match(/Firefox\/([\d.]+)/) ? ['Firefox', ua.match(/Firefox\/([\d.]+)/)[1]]
      : ua.match(/(?:Chromium|Chrome)\/([\d.]+)/) ? ['Chromium', ua.match(/(?:Chromium|Chrome)\/([\d.]+)/)[1]]
      : ua.match(/AppleWebKit\/([\d.]+)/) ? ['WebKit', (ua.match(/Version\/([\d.]+)/) || ua.match(/AppleWebKit\/([\d.]+)/))[1]]
      : ['an unknown engine', ''];
    return found.join(' ').trim();
  }

  // The headline: for each benchmark, one copy and all copies.
  function headlineRows(found) {
    return benchmarks.map((benchmark) => {
      const rows = found.rows.filter((r) => r.benchmark === benchmark);
      const one = rows.find((r) => r.count === 1);
      const all = rows.find((r) => r.count === Math.max(...rows.map((r2) => r2.count)));
      return { benchmark, one: one.rate, all: all.rate, count: all.count };
    });
  }

  function scalingText(h, processors) {
    return `${(h.all / h.one).toFixed(1)} \u00d7 one copy on ${h.count} ${h.count === processors ? 'processors' : 'copies'}`;
  }

  function drawHeadline(found) {
    headline.textContent = '';
    for (const h of headlineRows(found)) {
      const counts = h.count === 1 ? [[1, h.one]] : [[1, h.one], [h.count, h.all]];
      counts.forEach(([count, rate]) => {
        const tr = document.createElement('tr');
        tr.innerHTML = `<th scope="row"></th><td class="copies"></td><td class="rate"><span class="figure"></span> ` +
                       '<span class="unit"></span></td><td class="scaling"></td>';
        tr.querySelector('th').textContent = h.benchmark.title;
        tr.querySelector('.copies').textContent = count === 1 ? 'one copy' : `all ${count} copies`;
        tr.querySelector('.figure').textContent = grouped.format(Math.trunc(rate));
        tr.querySelector('.unit').textContent = h.benchmark.unit;
        tr.querySelector('.scaling').textContent = count === 1 ? '' : scalingText(h, found.processors);
        tr.dataset.benchmark = h.benchmark.name;
        tr.dataset.copies = count;
        headline.appendChild(tr);
      });
    }
    $('headline-caption').textContent = `Measured ${found.date.toLocaleString()} in ${engine()}, ${found.arithmetic} arithmetic.`;
    $('processors-about').textContent = `Processors: ${found.processors}, as the browser reports them ` +
      '(navigator.hardwareConcurrency). Some browsers report fewer than the machine has, so all copies may ' +
      'use only part of it.';
  }

  // The verdict in the harness's words, with what it means.
  const meaning = {
    quiet: 'Nothing disturbed the calls: the figures can be quoted.',
    contended: 'Something else took the processors during the calls, so the figures are likely low: measure again.',
    unsteady: 'The machine\'s speed moved during Measure, so the figures may be off: measure again.',
  };
  function drawVerdict(found) {
    const v = found.verdict;
    const p = $('verdict');
    p.textContent = '';
    p.append('Verdict: ');
    const word = document.createElement('strong');
    word.textContent = v.word;
    p.append(word, `. ${meaning[v.word]}`);
    if (v.reasons.length) p.append(` Why: ${v.reasons.join('; ')}.`);
  }

  // The short text to share.
  function shareText(found) {
    const lines = [`Pelmora companion ${version}, Measure on ${found.date.toISOString().slice(0, 10)}`];
    for (const h of headlineRows(found))
      lines.push(`${h.benchmark.title}: ${grouped.format(Math.trunc(h.one))} ${h.benchmark.unit} one copy; ` +
                 (h.count > 1 ? `${grouped.format(Math.trunc(h.all))} all ${h.count} copies (${scalingText(h, found.processors)})` : ''));
    lines.push(`${engine()}, ${found.arithmetic} arithmetic, ${found.processors} processors (the browser's figure)`);
    lines.push(`Verdict: ${found.verdict.word}${found.verdict.reasons.length ? ` (${found.verdict.reasons.join('; ')})` : ''}`);
    return lines.join('\n');
  }

  // A picture of each benchmark's calls as rates, higher to the right: a
  // strip for each count, each call a dot with a little jitter so that dense
  // rows stay readable, the fastest call, p5 and median marked in colours of
  // their own with a legend. The SVG spans its width; positions are shares
  // of it, and the axis's labels are the page's text placed at the same
  // shares, so that they sit under what they label at any size.
  function picture(found, benchmark) {
    const rows = found.rows.filter((r) => r.benchmark === benchmark);
    const rates = rows.flatMap((r) => r.rates);
    let low = Math.min(...rates);
    let high = Math.max(...rates);
    const pad = Math.max((high - low) * 0.04, high * 1e-6);
    low -= pad;
    high += pad;
    const x = (rate) => (100 * (rate - low)) / (high - low);
    const words = { min: 'fastest call', p5: '5th percentile', median: 'median' };
    const marks = found.statistics.filter((st) => st.marked)
      .map((st) => [st.name, `${words[st.name] || st.name}${st.name === quoted ? ' (quoted)' : ''}`]);
    const html = [`<div class="legend" aria-hidden="true">${marks.map(([m, label]) =>
      `<span class="mark-${m}"><span class="swatch"></span>${label}</span>`).join('')}</div>`];
    for (const row of rows) {
      let seed = 7;
      const parts = row.rates.map((rate) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const y = 10 + (seed / 2147483648) * 28;
        return `<circle class="dot" cx="${x(rate).toFixed(2)}%" cy="${y.toFixed(1)}" r="2.5"/>`;
      });
      for (const [mark] of marks) {
        const at = x(row.statistic_rates[mark]).toFixed(2);
        parts.push(`<line class="mark-${mark}" x1="${at}%" x2="${at}%" y1="2" y2="46" stroke-width="${mark === quoted ? 3 : 2}"/>`);
      }
      html.push(`<div class="strip"><span>${copiesWord(row.count)}</span>` +
        '<svg xmlns="http://www.w3.org/2000/svg" role="img" ' +
        `aria-label="${copiesWord(row.count)}: ${row.times.length} calls from ${grouped.format(Math.trunc(Math.min(...row.rates)))} ` +
        `to ${grouped.format(Math.trunc(row.statistic_rates.min))} ${benchmark.unit}, 5th percentile ${grouped.format(Math.trunc(row.rate))}">` +
        `${parts.join('')}</svg></div>`);
    }
    const ticks = [0, 0.25, 0.5, 0.75, 1].map((share) => low + share * (high - low));
    html.push(`<div class="strip"><span></span><div class="axis">${ticks.map((t) =>
      `<span style="left:${x(t).toFixed(2)}%">${compact.format(t)}</span>`).join('')}</div></div>`);
    return html.join('');
  }

  // --- History: kept in this browser only.
  const historyKey = 'pelmora-history';
  const readHistory = () => { try { return JSON.parse(localStorage.getItem(historyKey)) || []; } catch { return []; } };
  function drawHistory() {
    const entries = readHistory();
    $('history').hidden = entries.length === 0;
    const body = document.querySelector('#history-table tbody');
    body.textContent = '';
    // The newest first: the last run beside the new one.
    for (const e of [...entries].reverse()) {
      const tr = document.createElement('tr');
      const cells = [new Date(e.date).toLocaleString(),
        `${grouped.format(e.dhrystone[0])} / ${grouped.format(e.dhrystone[1])}`,
        `${grouped.format(e.whetstone[0])} / ${grouped.format(e.whetstone[1])}`,
        `${e.verdict} (${e.engine}, ${e.arithmetic})`];
      for (const c of cells) {
        const td = document.createElement('td');
        td.textContent = c;
        tr.appendChild(td);
      }
      body.appendChild(tr);
    }
  }
  function keep(found) {
    const h = headlineRows(found);
    const entries = readHistory();
    entries.push({ date: found.date.toISOString(), engine: engine(), arithmetic: found.arithmetic, verdict: found.verdict.word,
                   dhrystone: [Math.trunc(h[0].one), Math.trunc(h[0].all)], whetstone: [Math.trunc(h[1].one), Math.trunc(h[1].all)] });
    try {
      localStorage.setItem(historyKey, JSON.stringify(entries.slice(-20)));
    } catch {
      // Storage refused (private mode, full): the history is only not kept.
    }
    drawHistory();
  }
  $('history-clear').addEventListener('click', () => {
    try { localStorage.removeItem(historyKey); } catch { /* nothing kept */ }
    drawHistory();
  });

  let ticker = 0;
  let began = 0;
  const showElapsed = () => { elapsed.textContent = `${((performance.now() - began) / 1000).toFixed(1)} s`; };

  async function start() {
    button.disabled = true;
    run.disabled = true;
    results.hidden = true;
    hidden = document.hidden;
    text.textContent = '';
    pictures.textContent = '';
    headline.textContent = '';
    copyButton.textContent = 'Copy text';
    shareButton.textContent = 'Copy result';
    if (download.href) URL.revokeObjectURL(download.href);
    download.removeAttribute('href');
    began = performance.now();
    showElapsed();
    ticker = setInterval(showElapsed, 100);
    progress.begin();
    let usable = true;
    try {
      const found = await measure();
      found.date = new Date();
      drawHeadline(found);
      drawVerdict(found);
      text.textContent = summary(found);
      results.dataset.share = shareText(found);
      for (const benchmark of benchmarks) {
        const figure = document.createElement('figure');
        figure.innerHTML = picture(found, benchmark);
        const caption = document.createElement('figcaption');
        caption.textContent = `${benchmark.title}: each call's rate in ${benchmark.unit}, higher to the right ` +
          '(faster), for one copy and for all copies.';
        figure.appendChild(caption);
        pictures.appendChild(figure);
      }
      const json = JSON.stringify(harnessJson(found), null, 1);
      download.href = URL.createObjectURL(new Blob([json], { type: 'application/json' }));
      results.hidden = false;
      $('no-measure').textContent = 'Measure\'s figures are below.';
      keep(found);
      progress.step(progress.total);
      progress.say('Measured.');
    } catch (error) {
      // A wrong state or a failed copy: the error, and no rate.
      if (error.load) {
        window.pelmora.show('load', error.message);
        usable = false;
      }
      bar.hidden = true;
      progress.say(`Measure failed: ${error.message}`);
    } finally {
      clearInterval(ticker);
      showElapsed();
      button.disabled = !usable;
      run.disabled = !usable || window.pelmora.broken;
    }
  }

  // Copy to the clipboard, and say so on the button until the next start.
  async function copy(buttonEl, what, selectable) {
    try {
      await navigator.clipboard.writeText(what());
      buttonEl.textContent = 'Copied';
    } catch {
      // Without the clipboard (an insecure address, a refusal): the text
      // selected, for the reader to copy.
      const range = document.createRange();
      range.selectNodeContents(selectable);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }
  }
  copyButton.addEventListener('click', () => copy(copyButton, () => text.textContent, text));
  shareButton.addEventListener('click', () => copy(shareButton, () => results.dataset.share, $('headline')));
  // A Run after Measure leaves no stale "Copied".
  run.addEventListener('click', () => { copyButton.textContent = 'Copy text'; shareButton.textContent = 'Copy result'; });
  button.addEventListener('click', start);
  drawHistory();
})();
