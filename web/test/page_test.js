// The page in a real browser, in one of three engines, each through its own
// driver: Chromium (Blink) through playwright-core, Firefox (Gecko) through
// puppeteer-core over WebDriver BiDi, and WebKitGTK's MiniBrowser through
// WebKitWebDriver and selenium-webdriver (under a display of its own, from
// xvfb-run -a). The page is served from the build's web/ folder on a free
// port of 127.0.0.1; every check runs in the page, the same in each engine.
//
// Usage: node page_test.js ENGINE WEB_DIR ARITHMETIC OUT_PREFIX BROWSER [DRIVER]
//   ENGINE      chromium, firefox or webkit
//   OUT_PREFIX  screenshots go to OUT_PREFIX-CASE.png
//   BROWSER     the browser's program (the MiniBrowser for webkit)
//   DRIVER      WebKitWebDriver, for webkit
// PELMORA_PAGE_TEST_LIMIT: seconds before the test gives up and ends its
// browser (default 100), inside ctest's own limit.
// PELMORA_PAGE_SPOILED: the folder of Measure's test build whose last copy
// leaves a wrong state. PELMORA_PLOT: bench/plot.py, run on the JSON.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const [engineName, webDir, arithmetic, outPrefix, browserPath, driverPath] = process.argv.slice(2);
const limitSeconds = Number(process.env.PELMORA_PAGE_TEST_LIMIT || 100);

const opening = 'Pelmora companion...\nPlease wait...\n';
const result = '(?:\\d+|run too short to time)';
const sixLines = new RegExp(
  '^Pelmora companion\\.\\.\\.\\nPlease wait\\.\\.\\.\\n' +
  `Drystone  result for Your computer : ${result} \\n \\n` +
  `Whetstone result for Your computer \\(in KWips\\) : ${result} \\n \\n$`);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the test could not check in this engine, each with the reason; the
// summary repeats them so that they are seen.
const skipped = [];
function skip(what, why) {
  skipped.push(`${what}: ${why}`);
  console.log(`skipped in ${engineName}: ${what}: ${why}`);
}

// Installed before the page's own scripts: a timer of the page's thread that
// counts its ticks, a count of the workers started and ended, and every
// distinct text of the output, with the worker it belongs to and the ticks
// so far. Mutation records are delivered only when the page's thread is
// free, so a page that ran the program on its own thread would show neither
// the wait line alone nor a tick during the runs.
function probe() {
  const p = { ticks: 0, workers: 0, terminated: 0, texts: [] };
  window.__probe = p;
  setInterval(() => { p.ticks += 1; }, 10);
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...args) { super(...args); p.workers += 1; }
    terminate() { p.terminated += 1; super.terminate(); }
  };
  new MutationObserver(() => {
    const out = document.getElementById('console');
    if (!out) return;
    const last = p.texts[p.texts.length - 1];
    if (!last || last.text !== out.textContent || last.worker !== p.workers)
      p.texts.push({ text: out.textContent, worker: p.workers, ticks: p.ticks });
  }).observe(document, { childList: true, characterData: true, subtree: true });
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// The build's web/ folder as it is, but for the probe, which goes into the
// page's head ahead of its scripts (not every driver can run a script before
// a page's own), and /frame, a page that holds the page in a frame of a
// given size, for an engine whose window cannot be made that small.
function serve(root, instead = {}, isolated = false) {
  // Cross-origin isolation, for the timer's resolution with it.
  const isolation = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
  const server = http.createServer((request, response) => {
    const address = new URL(request.url, 'http://localhost');
    const name = decodeURIComponent(address.pathname);
    const replaced = Object.keys(instead).find((prefix) => name.startsWith(prefix));
    const folder = replaced ? path.resolve(instead[replaced]) : root;
    if (name === '/frame') {
      const width = Number(address.searchParams.get('width'));
      const height = Number(address.searchParams.get('height'));
      // The page's own address, its query kept, on this server alone.
      const page = new URL(address.searchParams.get('page') || '/', 'http://localhost');
      const source = `${page.pathname}${page.search}`.replace(/[&"<>]/g, (c) => `&#${c.charCodeAt(0)};`);
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><html lang="en"><title>frame</title>' +
                   '<body style="margin:0">' +
                   `<iframe src="${source}" title="the page" style="border:0;display:block;width:${width}px;height:${height}px">` +
                   '</iframe></body></html>');
      return;
    }
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', ...isolation });
    if (file.endsWith('index.html')) {
      const page = fs.readFileSync(file, 'utf8');
      assert.ok(page.includes('<head>'), 'index.html has no <head>');
      response.end(page.replace('<head>', `<head>\n<script>(${probe})();</script>`));
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- The engines --------------------------------------------------------
// Each engine starts a browser in one colour scheme; open() gives a page of a
// given size with:
//   goto(url), run(fn, arg) (fn's source run in the page, its promise
//   awaited), click(selector), screenshot(file), close(), and where the
//   driver can, download(selector, file) (the file's suggested name back)
//   and clipboard(selector) (what a click there copies).
// `expression` makes the source run in the page from any driver.
const expression = (fn, arg) => `(${fn})(${JSON.stringify(arg === undefined ? null : arg)})`;

const engines = {
  // Chromium: touch and a phone's viewport from the device emulation.
  async chromium(scheme) {
    const { chromium } = require('playwright-core');
    const browser = await chromium.launch({ executablePath: browserPath, headless: true });
    return {
      async open({ width, height, phone }) {
        const context = await browser.newContext({
          viewport: { width, height }, hasTouch: phone, isMobile: phone, colorScheme: scheme });
        const page = await context.newPage();
        const errors = watch(page);
        return {
          goto: (url) => page.goto(url),
          run: (fn, arg) => page.evaluate(expression(fn, arg)),
          click: (selector) => (phone ? page.tap(selector) : page.click(selector)),
          screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
          // What a click on the selector puts on the clipboard.
          async clipboard(selector) {
            await context.grantPermissions(['clipboard-read', 'clipboard-write']);
            await page.click(selector);
            return page.evaluate(() => navigator.clipboard.readText());
          },
          // The browser's own download of what the link offers.
          async download(selector, file) {
            const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
            await download.saveAs(file);
            return download.suggestedFilename();
          },
          errors,
          close: () => context.close(),
        };
      },
      close: () => browser.close(),
    };
  },

  // Firefox: WebDriver BiDi has no media emulation here, so the scheme is
  // the browser's own preference; a phone is the viewport's size (touch is
  // Chromium's emulation only).
  async firefox(scheme) {
    const puppeteer = require('puppeteer-core');
    const browser = await puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: browserPath, headless: true,
      extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1 },
    });
    return {
      async open({ width, height }) {
        const page = await browser.newPage();
        await page.setViewport({ width, height });
        const errors = watch(page);
        return {
          goto: (url) => page.goto(url),
          run: (fn, arg) => page.evaluate(expression(fn, arg)),
          click: (selector) => page.click(selector),
          screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
          errors,
          close: () => page.close(),
        };
      },
      close: () => browser.close(),
    };
  },

  // WebKit: the MiniBrowser under WebKitWebDriver, on a free port, in the
  // GTK theme of the scheme (which WebKitGTK follows). A phone is the
  // window's size; where the window cannot be that narrow (its toolbar), the
  // page is held in a frame of that size in it.
  async webkit(scheme) {
    const { Builder, By } = require('selenium-webdriver');
    const remote = require('selenium-webdriver/remote');
    const { findFreePort } = require('selenium-webdriver/net/portprober');
    let service;
    let address;
    // Another test may take the free port before the driver does: then the
    // driver ends at once, and another port is tried.
    for (let attempt = 1; !address; attempt += 1) {
      const port = await findFreePort('127.0.0.1');
      service = new remote.DriverService(driverPath, {
        port, loopback: true, args: [`--port=${port}`, '--host=127.0.0.1'],
        env: { ...process.env, GTK_THEME: scheme === 'dark' ? 'Adwaita:dark' : 'Adwaita' },
      });
      try {
        address = await service.start(30000);
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
    services.add(service);
    const capabilities = {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: browserPath, args: ['--automation'] },
    };
    return {
      async open({ width, height }) {
        const driver = await new Builder().usingServer(address).withCapabilities(capabilities).build();
        await driver.manage().setTimeouts({ script: 90000 });
        const run = async (fn, arg) => {
          const answer = await driver.executeAsyncScript(
            'const done = arguments[arguments.length - 1];' +
            `Promise.resolve().then(() => (${fn})(arguments[0])).then(` +
            '(value) => done({ value: value === undefined ? null : value }),' +
            '(error) => done({ error: String((error && error.stack) || error) }));', arg === undefined ? null : arg);
          if (answer.error) throw new Error(`in the page: ${answer.error}`);
          return answer.value;
        };
        // The window's frame and toolbar take part of its size: set it so
        // that the viewport is the size asked for.
        // The window takes its new size a moment after it is asked to; on a
        // busy host that moment is long.
        const settled = async () => {
          let last = null;
          for (let look = 0; look < 40; look += 1) {
            const now = await run(() => [innerWidth, innerHeight]);
            if (last && now[0] === last[0] && now[1] === last[1]) return now;
            last = now;
            await sleep(100);
          }
          return last;
        };
        await driver.manage().window().setRect({ x: 0, y: 0, width, height });
        await driver.get('about:blank');
        let inner = await settled();
        await driver.manage().window().setRect({ width: width + (width - inner[0]), height: height + (height - inner[1]) });
        inner = await settled();
        let framed = false;
        if (inner[0] !== width || inner[1] !== height) {
          framed = true;
          skip(`a ${width}x${height} window`, `the MiniBrowser's viewport is at least ${inner[0]}x${inner[1]} ` +
               `(its toolbar); the page is held in a ${width}x${height} frame in the window instead`);
          await driver.manage().window().setRect({ width: Math.max(width + 100, 500), height: height + 100 });
        }
        return {
          async goto(url) {
            if (!framed) return driver.get(url);
            const page = new URL(url);
            await driver.get(`${new URL('/frame', url)}?width=${width}&height=${height}` +
                             `&page=${encodeURIComponent(page.pathname + page.search)}`);
            await driver.switchTo().frame(0);
            return undefined;
          },
          run,
          click: async (selector) => (await driver.findElement(By.css(selector))).click(),
          screenshot: async (file) => fs.writeFileSync(file, await driver.takeScreenshot(), 'base64'),
          errors: [],
          close: () => driver.quit(),
        };
      },
      close: async () => { await service.kill(); services.delete(service); },
    };
  },
};

// The drivers' servers still running, ended however the test ends.
const services = new Set();

// Errors the page's own scripts throw fail the case; its console is shown.
function watch(page) {
  const errors = [];
  page.on('pageerror', (error) => {
    errors.push(error.message);
    console.error(`page error: ${error.message}`);
  });
  page.on('console', (message) => console.error(`page console: ${message.text()}`));
  return errors;
}

// --- The checks ---------------------------------------------------------

async function waitFor(page, fn, what, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.run(fn)) return;
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(50);
  }
}

// Waits for the run to end (Run offered again), which must be a clean end
// (or the ending given);
// and once it has ended, nothing moves: the page's clock has stopped and no
// more text is written, while the page itself still runs its timers.
async function finished(page, workers, ending = /^Done\.$/) {
  await waitFor(page, () => !document.getElementById('run').disabled, 'the run to end', 90000);
  assert.match(await page.run(() => document.getElementById('status').textContent), ending,
               'the run did not end as it should');
  assert.equal(await page.run(() => window.__probe.workers), workers,
               'each start of the program runs in a worker of its own');
  const still = () => ({
    elapsed: document.getElementById('elapsed').textContent,
    output: document.getElementById('console').textContent,
    texts: window.__probe.texts.length,
    ticks: window.__probe.ticks,
  });
  const before = await page.run(still);
  await sleep(400);
  const after = await page.run(still);
  assert.ok(after.ticks > before.ticks, 'the page\'s own timer stopped');
  assert.deepEqual({ ...after, ticks: 0 }, { ...before, ticks: 0 }, 'the page changed after the run had ended');
  assert.match(before.elapsed, /^\d+\.\d s$/, 'the page\'s clock shows no time');
}

// One run as the page showed it: the wait line alone on the page while the
// runs went on, the page's timer ticking meanwhile, and the six lines at the
// end.
async function checkRun(page, worker) {
  const texts = (await page.run(() => window.__probe.texts)).filter((t) => t.worker === worker);
  const waiting = texts.findIndex((t) => t.text === opening);
  assert.ok(waiting >= 0, `run ${worker}: the wait line was never on the page alone: ${JSON.stringify(texts)}`);
  const first = texts.findIndex((t) => t.text.includes('result'));
  assert.ok(first > waiting, `run ${worker}: a result came before the wait line: ${JSON.stringify(texts)}`);
  // The wait line alone on the page shows that the page's thread was free
  // while the runs went on. How often its timer ticked meanwhile is only
  // shown: on a loaded host the page's thread may get no turn at all in the
  // runs' tenth of a second, and its queued messages then come first.
  // Measure's test, seconds long, asserts the ticking.
  const ticks = texts[first].ticks - texts[waiting].ticks;
  const final = await page.run(() => document.getElementById('console').textContent);
  assert.match(final, sixLines, `run ${worker}: the output is not the program's six lines`);
  assert.equal(texts[texts.length - 1].text, final, `run ${worker}: the last text seen is not the final one`);
  assert.equal(await page.run(() => document.getElementById('arithmetic').textContent), arithmetic,
               'the page names another arithmetic');
  return ticks;
}

// On a phone's screen: no sideways scrolling, each of the six lines whole on
// the screen (wrapped where it must be, every character inside the output's
// box and the viewport), the text as the program wrote it (selecting the
// block gives exactly its lines), and a Run button a finger can hit.
async function checkPhone(page, width, height) {
  const found = await page.run(() => {
    const root = document.documentElement;
    const out = document.getElementById('console');
    const style = getComputedStyle(out);
    const box = out.getBoundingClientRect();
    const left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
    const right = box.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight);
    const text = out.textContent;
    const node = out.firstChild;
    const lines = [];
    let start = 0;
    for (const line of text.split('\n').slice(0, -1)) {
      // Spaces are there (the copy shows them) but take no room where a
      // line wraps at them; every other character must be on the screen.
      const rects = [];
      for (const word of line.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, start + word.index);
        range.setEnd(node, start + word.index + word[0].length);
        for (const r of range.getClientRects()) if (r.width > 0) rects.push({ left: r.left, right: r.right, top: r.top });
      }
      lines.push({ line, rows: new Set(rects.map((r) => Math.round(r.top))).size,
                   inside: rects.every((r) => r.left >= left - 0.5 && r.right <= right + 0.5 &&
                                              r.left >= 0 && r.right <= root.clientWidth + 0.5) });
      start += line.length + 1;
    }
    window.scrollTo(60, 0);
    const scrolled = window.scrollX;
    window.scrollTo(0, 0);
    const selection = window.getSelection();
    const range = document.createRange();
    range.selectNodeContents(out);
    selection.removeAllRanges();
    selection.addRange(range);
    const copied = selection.toString();
    selection.removeAllRanges();
    const run = document.getElementById('run').getBoundingClientRect();
    return {
      viewport: [innerWidth, innerHeight], scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
      scrolled, outOverflow: out.scrollWidth - out.clientWidth, text, copied, lines,
      button: [run.width, run.height], nodes: out.childNodes.length,
    };
  });
  const where = `at ${width}x${height}`;
  // A phone zooms out of a page wider than its screen, which widens the
  // viewport; so a viewport other than the phone's is a page too wide.
  assert.deepEqual(found.viewport, [width, height],
                   `${where}: the viewport is ${found.viewport.join('x')}, not the phone's: the page is wider than the screen`);
  assert.ok(found.scrollWidth <= found.clientWidth && found.scrolled === 0,
            `${where}: the page scrolls sideways (${found.scrollWidth} px wide in ${found.clientWidth}, scrolled ${found.scrolled})`);
  assert.ok(found.outOverflow <= 0, `${where}: the output scrolls sideways by ${found.outOverflow} px`);
  assert.equal(found.nodes, 1, `${where}: the output is not one text`);
  assert.equal(found.lines.length, 6, `${where}: not six lines`);
  for (const line of found.lines)
    assert.ok(line.inside, `${where}: the line ${JSON.stringify(line.line)} goes past the edge`);
  assert.match(found.text, sixLines, `${where}: not the program's six lines`);
  // A selection ends at the last character of the block, so the last
  // line's own line end may be left off; nothing else may differ.
  assert.ok(found.copied === found.text || found.copied + '\n' === found.text,
            `${where}: copying the output gives other text than the program's: ${JSON.stringify(found.copied)}`);
  assert.ok(found.button[0] >= 44 && found.button[1] >= 44,
            `${where}: the Run button is ${found.button[0]}x${found.button[1]} CSS pixels, under 44x44`);
  return found.lines.map((l) => l.rows);
}

// The colour scheme took (the page's own colours, not only the browser's
// answer), and the page says it has both.
async function checkScheme(page, scheme) {
  const found = await page.run(() => ({
    dark: matchMedia('(prefers-color-scheme: dark)').matches,
    declared: getComputedStyle(document.documentElement).colorScheme,
    background: getComputedStyle(document.body).backgroundColor,
  }));
  assert.equal(found.dark, scheme === 'dark', `the browser is not in the ${scheme} scheme`);
  assert.deepEqual(found.declared.split(/\s+/).sort(), ['dark', 'light'], 'the page does not set color-scheme');
  assert.equal(found.background, scheme === 'dark' ? 'rgb(24, 24, 24)' : 'rgb(250, 250, 250)',
               `the page's ${scheme} colours are not in use`);
}

// axe-core on the finished page: no violations, and the colour contrast
// decided and passed (not left for a person to judge).
async function checkAxe(page, where) {
  const axe = require('axe-core');
  await page.run((source) => {
    const script = document.createElement('script');
    script.textContent = source;
    document.head.appendChild(script);
  }, axe.source);
  const found = await page.run(() => window.axe.run(document, { resultTypes: ['violations'] }).then((r) => ({
    violations: r.violations.map((v) => ({
      id: v.id, impact: v.impact, nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`) })),
    incomplete: r.incomplete.map((v) => `${v.id} (${v.nodes.map((n) => `${n.target.join(' ')}: ${n.any.map((a) => a.message).join(' ')}`).join('; ')})`),
    passes: r.passes.map((v) => v.id),
  })));
  assert.deepEqual(found.violations, [], `${where}: axe found violations`);
  assert.ok(!found.incomplete.some((i) => i.startsWith('color-contrast ')) && found.passes.includes('color-contrast'),
            `${where}: axe could not decide the colour contrast (incomplete: ${found.incomplete.join(', ')})`);
  return found.passes.length;
}

// Measure, short: a few calls of one run in one copy and in two (21 in
// Chromium with hardware arithmetic, so that p5 is the second fastest,
// neither the minimum nor the median; 4 elsewhere, an even count, whose
// median is a mean, at a fifth of the cost: the page's code is the same in
// every engine and arithmetic). The page's timer
// ticks all along; the results are well formed, and every figure agrees
// with the repetition times the JSON gives; bench/plot.py reads the JSON.
const measureCalls = engineName === 'chromium' && arithmetic !== 'software extended' ? 21 : 4;
async function checkMeasure(page, jsonFile) {
  const began = Date.now();
  await page.click('#measure');
  const during = [];
  let state;
  do {
    await sleep(100);
    state = await page.run(() => ({ ticks: window.__probe.ticks, elapsed: document.getElementById('measure-elapsed').textContent,
                                    done: !document.getElementById('measure').disabled }));
    during.push(state);
  } while (!state.done && during.length < 1200);
  assert.ok(state.done, 'Measure did not end');
  const wallMs = Date.now() - began;
  const status = await page.run(() => document.getElementById('measure-status').textContent);
  assert.equal(status, 'Measured.');
  assert.ok(during.length >= 3, `Measure ended too soon to see the page meanwhile (${during.length} looks)`);
  const ticks = during[during.length - 2].ticks - during[0].ticks;
  assert.ok(ticks >= during.length / 4, `the page's timer ticked ${ticks} times in ${during.length * 100} ms of Measure`);
  assert.ok(new Set(during.map((d) => d.elapsed)).size >= 2, 'Measure\'s clock did not move');

  const shown = await page.run(() => {
    const link = document.getElementById('measure-json');
    return fetch(link.href).then((r) => r.text()).then((json) => ({
      json, name: link.getAttribute('download'), text: document.getElementById('measure-text').textContent,
      hidden: document.getElementById('measure-results').hidden,
      pictures: [...document.querySelectorAll('#measure-pictures figure')].map((f) => f.querySelectorAll('svg circle').length),
    }));
  });
  assert.equal(shown.hidden, false, 'the results are hidden');
  assert.equal(shown.name, 'pelmora-page.json');
  const data = JSON.parse(shown.json);
  assert.equal(data.context.arithmetic, arithmetic, 'the JSON names another arithmetic');
  assert.ok(data.context.timer_resolution_ms > 0 && data.context.timer_resolution_ms <= 20);
  const work = { BM_Dhrystone: 300000, BM_Whetstone: 300000 };
  const runs = new Map();
  for (const row of data.benchmarks) {
    const entry = runs.get(row.run_name) || { iterations: [], aggregates: {} };
    runs.set(row.run_name, entry);
    assert.equal(row.time_unit, 'ms');
    if (row.run_type === 'iteration') entry.iterations.push(row);
    else entry.aggregates[row.aggregate_name] = row;
  }
  const n = measureCalls;
  assert.deepEqual([...runs.keys()], [
    `BM_Dhrystone/copies:1/iterations:1/repeats:${n}/manual_time`, `BM_Whetstone/copies:1/iterations:1/repeats:${n}/manual_time`,
    `BM_Dhrystone/copies:2/iterations:1/repeats:${n}/manual_time`, `BM_Whetstone/copies:2/iterations:1/repeats:${n}/manual_time`], `the JSON's benchmarks: ${JSON.stringify([...runs.keys()])}`);
  const circles = [];
  // The calls run one after another, so their times add up to less than
  // the whole Measure took.
  const total = data.benchmarks.filter((r) => r.run_type === 'iteration').reduce((sum, r) => sum + r.real_time * r.iterations, 0);
  assert.ok(data.benchmarks.every((r) => r.run_type !== 'iteration' || r.real_time > 0) && total < wallMs,
            `the calls' times add up to ${total} ms, in a Measure of ${wallMs} ms`);
  for (const [name, entry] of runs) {
    const [, bench, copies] = name.match(/^(BM_\w+)\/copies:(\d+)\//);
    const times = entry.iterations.map((r) => r.real_time);
    assert.deepEqual(entry.iterations.map((r) => r.repetition_index), Array.from({ length: n }, (_, i) => i), name);
    circles.push(times.length);
    const sorted = [...times].sort((a, b) => a - b);
    // The harness's rules, worked out here from the times alone.
    const expected = { min: sorted[0], p5: sorted[Math.ceil(n / 20) - 1],
                       median: n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2,
                       slow_share: times.filter((t) => t > 1.3 * sorted[0]).length / times.length };
    for (const [aggregate, value] of Object.entries(expected))
      assert.equal(entry.aggregates[aggregate].real_time, value, `${name}: ${aggregate}`);
    const rate = (Number(copies) * work[bench]) / (expected.p5 / 1000);
    assert.ok(Math.abs(entry.aggregates.p5.rate - rate) <= 1e-9 * rate, `${name}: the rate at p5`);
    const label = bench === 'BM_Dhrystone' ? 'Dhrystones/s' : 'KWips';
    assert.ok(shown.text.includes(`${bench}/copies:${copies}: ${Math.trunc(rate)} ${label} (5th percentile ${expected.p5.toFixed(3)} ms`),
              `${name}: the text does not quote ${Math.trunc(rate)}: ${shown.text}`);
  }
  assert.match(shown.text, /times one copy, [\d.]+% of 2/);
  assert.deepEqual(shown.pictures, [2 * n, 2 * n], 'each picture shows every call');
  if (page.clipboard) {
    assert.equal(await page.clipboard('#measure-copy'), shown.text, 'Copy results copies other text than the results');
  } else {
    skip('Copy results', 'its driver cannot read the clipboard here');
  }
  if (page.download) {
    const downloaded = `${jsonFile}.download`;
    assert.equal(await page.download('#measure-json', downloaded), 'pelmora-page.json', 'the download\'s name');
    assert.equal(fs.readFileSync(downloaded, 'utf8'), shown.json, 'the download is not the JSON the link holds');
  } else {
    skip('the browser\'s own download', 'its driver has no downloads here; the JSON is read from the link instead');
  }
  fs.writeFileSync(jsonFile, shown.json);
  if (process.env.PELMORA_PLOT) {
    const svg = jsonFile.replace(/\.json$/, '.svg');
    execFileSync('/usr/bin/python3', [process.env.PELMORA_PLOT, jsonFile, '-o', svg], { stdio: 'inherit' });
    assert.ok(fs.readFileSync(svg, 'utf8').includes('<svg'), 'plot.py drew nothing');
  } else {
    skip('plot.py on the JSON', 'PELMORA_PLOT is not set');
  }
  return data.context.timer_resolution_ms;
}

// Measure with the test build whose last copy of two leaves a wrong
// Dhrystone state from its second timed call on: the error names the copy
// and the item, and no rate is shown.
async function checkSpoiled(page) {
  await page.click('#measure');
  await waitFor(page, () => !document.getElementById('measure').disabled, 'the spoiled Measure to end', 60000);
  const shown = await page.run(() => ({
    status: document.getElementById('measure-status').textContent,
    hidden: document.getElementById('measure-results').hidden,
    text: document.getElementById('measure-text').textContent,
  }));
  assert.match(shown.status, /^Measure failed: copy 2 of 2 left a wrong BM_Dhrystone state: Int_Glob is \d+, expected \d+/);
  assert.deepEqual([shown.hidden, shown.text], [true, ''], 'a rate was shown after a wrong state');
}

// --- The cases ----------------------------------------------------------

async function main() {
  assert.ok(engines[engineName], `no engine ${engineName}: chromium, firefox or webkit`);
  assert.ok(fs.existsSync(browserPath), `${engineName}: no browser at ${browserPath}`);
  const root = path.resolve(webDir);
  const server = await serve(root);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const servers = [server];
  const serveInstead = async (instead, isolated = false) => {
    const other = await serve(root, instead, isolated);
    servers.push(other);
    return `http://127.0.0.1:${other.address().port}/`;
  };
  const spoiledUrl = process.env.PELMORA_PAGE_SPOILED &&
    await serveInstead({ '/pelmora-measure.': process.env.PELMORA_PAGE_SPOILED });
  const endings = process.env.PELMORA_PAGE_ENDINGS;
  const endingUrls = endings && {
    status: await serveInstead({ '/pelmora-companion.': path.join(endings, 'ending-status') }),
    abort: await serveInstead({ '/pelmora-companion.': path.join(endings, 'ending-abort') }),
  };
  const notes = [];
  let browser = null;
  const opened = [];
  const open = async (size) => {
    const page = await browser.open(size);
    opened.push(page);
    return page;
  };
  try {
    for (const scheme of ['light', 'dark']) {
      browser = await engines[engineName](scheme);
      if (scheme === 'light') {
        // The desktop case: two runs, each in a new worker, the old one ended.
        const page = await open({ width: 900, height: 560, phone: false });
        await page.goto(url);
        await finished(page, 1);
        const firstTicks = await checkRun(page, 1);
        await page.click('#run');
        await finished(page, 2);
        const secondTicks = await checkRun(page, 2);
        const counts = await page.run(() => ({ workers: window.__probe.workers, terminated: window.__probe.terminated }));
        assert.deepEqual(counts, { workers: 2, terminated: 2 }, 'each start is a worker of its own, ended after its run');
        await checkScheme(page, scheme);
        const passes = await checkAxe(page, 'desktop, light');
        await page.screenshot(`${outPrefix}-desktop.png`);
        assert.deepEqual(page.errors, [], 'the page threw errors');
        notes.push(`desktop: the page's timer ticked ${firstTicks} and ${secondTicks} times during the runs; ` +
                   `axe: no violations, ${passes} rules passed`);
        console.log(await page.run(() => document.getElementById('console').textContent));
        await page.close();
        opened.pop();

        // Measure, short, then its axe check with the results shown.
        const measured = await open({ width: 900, height: 700, phone: false });
        await measured.goto(`${url}?repetitions=${measureCalls}&copies=2&runs=1`);
        await finished(measured, 1);
        const resolution = await checkMeasure(measured, `${outPrefix}-measure.json`);
        await checkAxe(measured, 'Measure\'s results, light');
        await measured.screenshot(`${outPrefix}-measure.png`);
        assert.deepEqual(measured.errors, [], 'the page threw errors');
        notes.push(`Measure: well formed, its figures agree with its times; timer resolution ${resolution} ms`);
        await measured.close();
        opened.pop();

        // A program that exits with another status, or aborts: the page says
        // so, and keeps the lines it wrote.
        if (endingUrls) {
          for (const [ending, shown] of [['status', /^Ended with status 3\.$/], ['abort', /^The program failed: \S/]]) {
            const ended = await open({ width: 900, height: 560, phone: false });
            await ended.goto(endingUrls[ending]);
            await finished(ended, 1, shown);
            assert.equal(await ended.run(() => document.getElementById('console').textContent), opening);
            await ended.close();
            opened.pop();
          }
          notes.push('a program that exits with status 3 or aborts: shown as such');
        } else {
          skip('a program that exits otherwise', 'PELMORA_PAGE_ENDINGS is not set');
        }

        // The timer's resolution in a worker of a cross-origin isolated
        // page, beside the plain page's that Measure reported.
        const isolatedUrl = await serveInstead({}, true);
        const iso = await open({ width: 900, height: 560, phone: false });
        await iso.goto(isolatedUrl);
        await finished(iso, 1);
        const isolated = await iso.run(() => new Promise((resolve, reject) => {
          const worker = new Worker('measure_worker.js');
          worker.onerror = (event) => reject(new Error(event.message));
          worker.onmessage = ({ data }) => {
            if (data.kind === 'ready') worker.postMessage({ kind: 'resolution', id: 1 });
            else if (data.id === 1) { worker.terminate(); resolve({ page: window.crossOriginIsolated, ...data }); }
          };
        }));
        assert.ok(isolated.resolution > 0 && isolated.resolution <= resolution,
                  `isolated, the timer steps by ${isolated.resolution} ms, plain by ${resolution} ms`);
        if (isolated.page && isolated.isolated)
          notes.push(`cross-origin isolated, the timer steps by ${isolated.resolution} ms in a worker`);
        else
          skip('cross-origin isolation', 'the engine does not isolate the page from its headers here');
        await iso.close();
        opened.pop();

        if (spoiledUrl) {
          const spoiled = await open({ width: 900, height: 560, phone: false });
          await spoiled.goto(`${spoiledUrl}?repetitions=3&copies=2&runs=1`);
          await finished(spoiled, 1);
          await checkSpoiled(spoiled);
          notes.push('Measure with a wrong state: the error, no rate');
          await spoiled.close();
          opened.pop();
        } else {
          skip('Measure with a wrong state', 'PELMORA_PAGE_SPOILED is not set');
        }
      }
      // A phone in each scheme; its Run started by touch where the engine
      // emulates it.
      const [width, height] = scheme === 'light' ? [360, 740] : [390, 844];
      const page = await open({ width, height, phone: true });
      await page.goto(url);
      await finished(page, 1);
      await checkRun(page, 1);
      await page.click('#run');
      await finished(page, 2);
      await checkRun(page, 2);
      const rows = await checkPhone(page, width, height);
      await checkScheme(page, scheme);
      const passes = await checkAxe(page, `${width}x${height}, ${scheme}`);
      await page.screenshot(`${outPrefix}-${width}x${height}-${scheme}.png`);
      assert.deepEqual(page.errors, [], 'the page threw errors');
      notes.push(`${width}x${height} ${scheme}: rows of each line ${rows.join(' ')}; axe: no violations, ${passes} rules passed`);
      await page.close();
      opened.pop();
      await browser.close();
      browser = null;
    }
    if (engineName !== 'chromium') skip('touch', 'the phone sizes are the viewport\'s; touch is emulated in Chromium only');
    console.log(`page passed in ${engineName}: ${arithmetic}\n  ${notes.join('\n  ')}` +
                (skipped.length ? `\n  skipped: ${skipped.join('; ')}` : ''));
  } finally {
    for (const page of opened) await page.close().catch(() => {});
    if (browser) await browser.close().catch(() => {});
    for (const each of servers) each.close();
  }
}

// Past the limit: end the drivers' servers (the browsers end with this
// process) and fail, before ctest has to kill the test and leave them.
const watchdog = setTimeout(async () => {
  console.error(`the page test in ${engineName} took more than ${limitSeconds} s`);
  for (const service of services) await service.kill().catch(() => {});
  process.exit(1);
}, limitSeconds * 1000);

main().then(() => clearTimeout(watchdog), async (error) => {
  console.error(error);
  for (const service of services) await service.kill().catch(() => {});
  process.exit(1);
});
