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
// PELMORA_PAGE_TESTS: the folder of the test builds (Measure's spoiled,
// first-spoiled and disturbed modules, the program's other endings).
// PELMORA_CMAKE and PELMORA_PAGE_SW: cmake and the folder of the service
// worker's script, to build the page again. PELMORA_PLOT: bench/plot.py.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const [engineName, webDir, arithmetic, outPrefix, browserPath, driverPath] = process.argv.slice(2);
const started = Date.now();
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

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// The build's web/ folder as it is, but for the probe, which goes into the
// page's head ahead of its scripts (not every driver can run a script before
// a page's own), and /frame, a page that holds the page in a frame of a
// given size, for an engine whose window cannot be made that small.
// `missing`: paths answered 404; `spoiled`: paths answered with bytes that
// are not what they should be; `inject`: a script that runs before the
// page's own (a browser without a feature); `port`: the port to listen on.
function serve(root, { instead = {}, isolated = false, missing = [], spoiled = [], inject = '', port = 0 } = {}) {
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
    if (missing.includes(name)) {
      response.writeHead(404).end();
      return;
    }
    if (spoiled.includes(name)) {
      response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
      response.end('<!doctype html><title>Not found</title>');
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
      response.end(page.replace('<head>', `<head>\n<script>(${probe})();${inject}</script>`));
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  // Ended for good: every open connection too, so that the port is free.
  const sockets = new Set();
  server.on('connection', (socket) => { sockets.add(socket); socket.on('close', () => sockets.delete(socket)); });
  server.stop = () => new Promise((resolve) => { server.close(resolve); for (const socket of sockets) socket.destroy(); });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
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
      // `profile`: a profile of its own on disk, not incognito as every
      // other context is (Chromium installs no app from incognito).
      async open({ width, height, phone, script = true, profile = null }) {
        const options = { viewport: { width, height }, hasTouch: phone, isMobile: phone, colorScheme: scheme, javaScriptEnabled: script };
        const context = profile
          ? await chromium.launchPersistentContext(profile, { executablePath: browserPath, headless: true, ...options })
          : await browser.newContext(options);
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
          resize: (w, h) => page.setViewportSize({ width: w, height: h }),
          // The browser's own verdict on installing the page as an app.
          async installability() {
            const session = await context.newCDPSession(page);
            return (await session.send('Page.getInstallabilityErrors')).installabilityErrors;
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
          resize: (w, h) => page.setViewport({ width: w, height: h }),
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
        // A session that has not started within 60 s is given up and
        // another asked for: once in a dozen runs under a load near 60, one
        // never answered (the test's own limit then ended it).
        let driver = null;
        for (let attempt = 1; !driver; attempt += 1) {
          const session = new Builder().usingServer(address).withCapabilities(capabilities).build();
          let timer;
          const started = await Promise.race([session, new Promise((resolve) => { timer = setTimeout(resolve, 60000, null); })]);
          clearTimeout(timer);
          if (started) driver = started;
          else if (attempt === 2) throw new Error('WebKitWebDriver started no session in 60 s, twice');
          else console.log('webkit: no session after 60 s; asking again');
        }
        console.log('webkit: session started');
        // A page that has not loaded in 60 s fails the case rather than
        // waiting for the test's limit.
        await driver.manage().setTimeouts({ script: 90000, pageLoad: 60000 });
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
// every engine and arithmetic). The page's timer ticks all along; the bar
// moves forward to its end and the status changes once a phase; the
// results are well formed, every figure agrees with the calls the JSON
// gives, the headline quotes the text's figures with digit grouping, the
// copies ran together on one clock, and bench/plot.py reads the JSON's
// times and rates in the units the page meant.
const measureCalls = engineName === 'chromium' && arithmetic !== 'software extended' ? 21 : 4;
async function checkMeasure(page, jsonFile) {
  const began = Date.now();
  await page.click('#measure');
  const during = [];
  let state;
  do {
    await sleep(100);
    state = await page.run(() => {
      const bar = document.getElementById('measure-progress');
      return { ticks: window.__probe.ticks, elapsed: document.getElementById('measure-elapsed').textContent,
               status: document.getElementById('measure-status').textContent,
               bar: bar.hasAttribute('value') ? bar.value / bar.max : null,
               done: !document.getElementById('measure').disabled };
    });
    during.push(state);
  } while (!state.done && during.length < 1200);
  assert.ok(state.done, 'Measure did not end');
  const wallMs = Date.now() - began;
  assert.equal(state.status, 'Measured.');
  assert.ok(during.length >= 3, `Measure ended too soon to see the page meanwhile (${during.length} looks)`);
  const ticks = during[during.length - 2].ticks - during[0].ticks;
  assert.ok(ticks >= during.length / 4, `the page's timer ticked ${ticks} times in ${during.length * 100} ms of Measure`);
  assert.ok(new Set(during.map((d) => d.elapsed)).size >= 2, 'Measure\'s clock did not move');
  const bar = during.map((d) => d.bar).filter((v) => v !== null);
  assert.ok(bar.every((v, i) => i === 0 || v >= bar[i - 1]), `the bar went back: ${bar.join(' ')}`);
  assert.equal(bar[bar.length - 1], 1, 'the bar did not reach its end');
  // A status for sizing, one for each benchmark and count, and the end.
  const statuses = [...new Set(during.map((d) => d.status))];
  assert.ok(statuses.length <= 2 + 2 * 2, `the status changed more than once a phase: ${statuses.join(' | ')}`);

  const shown = await page.run(() => {
    const link = document.getElementById('measure-json');
    return fetch(link.href).then((r) => r.text()).then((json) => ({
      json, name: link.getAttribute('download'), text: document.getElementById('measure-text').textContent,
      hidden: document.getElementById('measure-results').hidden,
      headline: [...document.querySelectorAll('#headline tbody tr')].map((tr) => ({
        benchmark: tr.dataset.benchmark, copies: Number(tr.dataset.copies),
        figure: tr.querySelector('.figure').textContent, unit: tr.querySelector('.unit').textContent,
        scaling: tr.querySelector('.scaling').textContent })),
      verdict: document.getElementById('verdict').textContent,
      pictures: [...document.querySelectorAll('#measure-pictures figure')].map((f) => f.querySelectorAll('svg circle').length),
      grouping: (new Intl.NumberFormat().formatToParts(1234567).find((p) => p.type === 'group') || { value: '' }).value,
      noMeasure: document.getElementById('no-measure').textContent,
    }));
  });
  assert.equal(shown.hidden, false, 'the results are hidden');
  assert.equal(shown.name, 'pelmora-page.json');
  assert.match(shown.verdict, /^Verdict: (quiet|contended|unsteady)\. \S/, 'no verdict in words');
  assert.doesNotMatch(shown.noMeasure, /No Measure/, 'the page still says that no Measure has run');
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
    `BM_Dhrystone/copies:1/repeats:${n}/manual_time`, `BM_Whetstone/copies:1/repeats:${n}/manual_time`,
    `BM_Dhrystone/copies:2/repeats:${n}/manual_time`, `BM_Whetstone/copies:2/repeats:${n}/manual_time`], `the JSON's benchmarks: ${JSON.stringify([...runs.keys()])}`);
  // The calls run one after another, so their times add up to less than
  // the whole Measure took.
  const total = data.benchmarks.filter((r) => r.run_type === 'iteration').reduce((sum, r) => sum + r.real_time, 0);
  assert.ok(data.benchmarks.every((r) => r.run_type !== 'iteration' || r.real_time > 0) && total < wallMs,
            `the calls' times add up to ${total} ms, in a Measure of ${wallMs} ms`);
  const tolerance = data.context.timer_resolution_ms + 1;
  const rates = {};
  for (const [name, entry] of runs) {
    const [, bench, copiesText] = name.match(/^(BM_\w+)\/copies:(\d+)\//);
    const copies = Number(copiesText);
    assert.deepEqual(entry.iterations.map((r) => r.repetition_index), Array.from({ length: n }, (_, i) => i), name);
    // Each call's time is every copy's own time, combined as the harness
    // does (the copies' work over the call is the sum of each copy's over
    // its own time), never the span from the first start to the last end.
    let together = 0;
    entry.iterations.forEach((r, i) => {
      const own = r.copies_from_release_ms;
      assert.equal(own.length, copies, `${name}: call ${i}: not every copy's start and end`);
      const expectedTime = copies / own.reduce((sum, [start, end]) => sum + 1 / (end - start), 0);
      assert.ok(Math.abs(r.real_time - expectedTime) <= 1e-6 * expectedTime,
                `${name}: call ${i} took ${r.real_time} ms, its copies' own times give ${expectedTime}`);
      const copyMs = r.label.split("copies' ms:")[1].trim().split(/\s+/).map(Number);
      own.forEach(([start, end], c) => assert.ok(Math.abs(copyMs[c] - (end - start)) <= 1e-4, `${name}: copy ${c}'s time`));
      // On one clock: every copy began after the call was released and
      // ended before the next call was (the page waits for every copy).
      const next = entry.iterations[i + 1];
      const nextRelease = next ? Math.min(...next.copies_from_release_ms.map(([s]) => s)) : Infinity;
      for (const [start, end] of own)
        assert.ok(start >= -tolerance && end >= start && end <= 60000,
                  `${name}: call ${i}: a copy's start ${start} ms and end ${end} ms after the release: not one clock`);
      if (next) assert.ok(nextRelease >= -tolerance, `${name}: call ${i + 1} began before its release`);
      if (Math.max(...own.map(([st]) => st)) < Math.min(...own.map(([, e]) => e))) together += 1;
    });
    // Released together, the copies' calls overlap; posted one after
    // another they never would.
    if (copies > 1) assert.ok(together >= 1, `${name}: the copies never ran at the same time`);
    const times = entry.iterations.map((r) => r.real_time);
    const sorted = [...times].sort((x, y) => x - y);
    // The harness's rules, worked out here from the times alone.
    const expected = { min: sorted[0], p5: sorted[Math.ceil(n / 20) - 1],
                       median: n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2,
                     };
    // (The module works in seconds, so a mean of two may differ in its
    // last bits, and a coarse timer gives calls of exactly 1.3 times the
    // fastest, slow or not by the last bit.)
    for (const [aggregate, value] of Object.entries(expected))
      assert.ok(Math.abs(entry.aggregates[aggregate].real_time - value) <= 1e-12 * Math.abs(value),
                `${name}: ${aggregate} is ${entry.aggregates[aggregate].real_time}, not ${value}`);
    const slow = [times.filter((t) => t > 1.3 * sorted[0] * (1 + 1e-9)).length / n,
                  times.filter((t) => t > 1.3 * sorted[0] * (1 - 1e-9)).length / n];
    const slowShare = entry.aggregates.slow_share.real_time;
    assert.ok(slowShare >= slow[0] && slowShare <= slow[1], `${name}: slow share ${slowShare}, not within ${slow}`);
    const rate = (copies * work[bench]) / (expected.p5 / 1000);
    rates[`${bench}/${copies}`] = rate;
    assert.ok(Math.abs(entry.aggregates.p5.rate - rate) <= 1e-9 * rate, `${name}: the rate at p5`);
    const label = bench === 'BM_Dhrystone' ? 'Dhrystones/s' : 'KWips';
    assert.ok(shown.text.includes(`${bench}/copies:${copies}: ${Math.trunc(rate)} ${label} (5th percentile ${expected.p5.toFixed(3)} ms`),
              `${name}: the text does not quote ${Math.trunc(rate)}: ${shown.text}`);
    // The headline quotes the same figure, grouped in the reader's locale.
    const head = shown.headline.find((h) => h.benchmark === bench && h.copies === copies);
    assert.ok(head, `${name}: no headline row`);
    assert.equal(head.figure, Math.trunc(rate).toString().replace(/\B(?=(\d{3})+(?!\d))/g, shown.grouping),
                 `${name}: the headline quotes ${head.figure}, the text ${Math.trunc(rate)}`);
    assert.equal(head.unit, label);
    if (copies > 1)
      assert.equal(head.scaling, `${(rate / rates[`${bench}/1`]).toFixed(1)} \u00d7 one copy on 2 ` +
                   `${data.context.num_cpus === 2 ? 'processors' : 'copies'}`, `${name}: the scaling`);
  }
  if (!shown.grouping) skip('digit grouping', 'the engine\'s locale here groups no digits; the figures are checked ungrouped');
  assert.deepEqual(shown.headline.map((h) => `${h.benchmark}/${h.copies}`),
                   ['BM_Dhrystone/1', 'BM_Dhrystone/2', 'BM_Whetstone/1', 'BM_Whetstone/2']);
  assert.match(shown.text, /times one copy, [\d.]+% of 2/);
  assert.deepEqual(shown.pictures, [2 * n, 2 * n], 'each picture shows every call');
  await page.run(() => { document.getElementById('measure-details').open = true; });
  if (page.clipboard) {
    assert.equal(await page.clipboard('#measure-copy'), shown.text, 'Copy text copies other text than the results');
    const share = await page.clipboard('#share-copy');
    for (const h of shown.headline) assert.ok(share.includes(h.figure), `the result to share lacks ${h.figure}: ${share}`);
    assert.match(share, new RegExp(`${arithmetic} arithmetic, \\d+ processors[^]*Verdict: (quiet|contended|unsteady)`));
    assert.deepEqual(await page.run(() => [document.getElementById('measure-copy').textContent,
                                           document.getElementById('share-copy').textContent]), ['Copied', 'Copied']);
  } else {
    skip('Copy text and Copy result', 'its driver cannot read the clipboard here');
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
    checkPlotReads(jsonFile, data);
    const svg = jsonFile.replace(/\.json$/, '.svg');
    execFileSync('/usr/bin/python3', [process.env.PELMORA_PLOT, jsonFile, '-o', svg], { stdio: 'inherit' });
    assert.ok(fs.readFileSync(svg, 'utf8').includes('<svg'), 'plot.py drew nothing');
  } else {
    skip('plot.py on the JSON', 'PELMORA_PLOT is not set');
  }
  return { resolution: data.context.timer_resolution_ms, headline: shown.headline, verdict: shown.verdict };
}

// What plot.py takes from the page's JSON, read by plot.py itself: each
// call's time in ms, each copy's own ms, the marks and the rate, as the
// harness's files give them (time_unit beside every time, the copies'
// times in the label after the unit, the rate at p5). A unit that the page
// and the script read differently moves every figure.
function checkPlotReads(jsonFile, data) {
  const script = 'import json, sys; sys.path.insert(0, sys.argv[1]); import plot\n' +
    'f = plot.read(sys.argv[2])\n' +
    'print(json.dumps({"unit": f["unit"], "series": {fn + "/" + str(c): v for (fn, c), v in f["series"].items()}}))';
  const read = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, path.dirname(process.env.PELMORA_PLOT), jsonFile]));
  assert.deepEqual(read.unit, { BM_Dhrystone: 'Dhrystones/s', BM_Whetstone: 'KWips' }, 'plot.py reads other units');
  for (const row of data.benchmarks.filter((r) => r.run_type === 'aggregate' && r.aggregate_name === 'p5')) {
    const key = `${row.run_name.split('/')[0]}/${row.copies}`;
    const series = read.series[key];
    const calls = data.benchmarks.filter((r) => r.run_name === row.run_name && r.run_type === 'iteration');
    assert.deepEqual(series.times, calls.map((r) => r.real_time), `${key}: plot.py reads other times (ms a call)`);
    assert.deepEqual(series.copy_times.map((c) => c.length), calls.map(() => row.copies), `${key}: each copy's own time`);
    calls.forEach((r, i) => series.copy_times[i].forEach((t, c) => {
      const [start, end] = r.copies_from_release_ms[c];
      assert.ok(Math.abs(t - (end - start)) <= 1e-4, `${key}: plot.py reads copy ${c}'s time as ${t} ms`);
    }));
    assert.equal(series.marks.p5, row.real_time, `${key}: plot.py's p5`);
    assert.equal(series.rate, row.rate, `${key}: plot.py's rate`);
  }
}

// Measure with a test build whose last copy of two leaves a wrong Dhrystone
// state (from its third call on, or only in its first, untimed call): the
// error names the copy and the item, and no rate is shown.
async function checkSpoiled(page) {
  await page.click('#measure');
  await waitFor(page, () => !document.getElementById('measure').disabled, 'the spoiled Measure to end', 60000);
  const shown = await page.run(() => ({
    status: document.getElementById('measure-status').textContent,
    hidden: document.getElementById('measure-results').hidden,
    text: document.getElementById('measure-text').textContent,
    headline: document.querySelectorAll('#headline tbody tr').length,
  }));
  assert.match(shown.status, /^Measure failed: copy 2 of 2 left a wrong BM_Dhrystone state: Int_Glob is \d+, expected \d+/);
  assert.deepEqual([shown.hidden, shown.text, shown.headline], [true, '', 0], 'a rate was shown after a wrong state');
}

// Measure with the build whose clock reads the first copy's every second
// call as twice its length: the verdict is not quiet, and says why.
async function checkDisturbed(page) {
  await page.click('#measure');
  await waitFor(page, () => !document.getElementById('measure').disabled, 'the disturbed Measure to end', 60000);
  const verdict = await page.run(() => document.getElementById('verdict').textContent);
  assert.match(verdict, /^Verdict: contended\. .*measure again.* Why: .*of its calls were slow/,
               `a disturbed Measure's verdict: ${verdict}`);
  return verdict;
}

// The history: the two Measures kept, the newest first, then cleared.
async function checkHistory(page, headlines) {
  const rows = await page.run(() => ({
    hidden: document.getElementById('history').hidden,
    rows: [...document.querySelectorAll('#history-table tbody tr')].map((tr) => tr.textContent),
  }));
  assert.equal(rows.hidden, false, 'the history is hidden');
  assert.equal(rows.rows.length, 2, `the history keeps ${rows.rows.length} Measures, not 2`);
  headlines.slice().reverse().forEach((h, i) => {
    const one = h.find((r) => r.benchmark === 'BM_Dhrystone' && r.copies === 1).figure;
    assert.ok(rows.rows[i].includes(one), `history row ${i}: ${rows.rows[i]} lacks ${one}`);
  });
  await page.click('#history-clear');
  const after = await page.run(() => ({ hidden: document.getElementById('history').hidden,
                                        kept: localStorage.getItem('pelmora-history') }));
  assert.deepEqual(after, { hidden: true, kept: null }, 'the history was not cleared');
}

// Every control on the screen (buttons, links, the disclosure) a finger
// can hit, at this width.
async function checkControls(page, where) {
  const small = await page.run(() => [...document.querySelectorAll('button, a[href], summary, a[download]')]
    .map((el) => ({ el, box: el.getBoundingClientRect() }))
    .filter(({ el, box }) => box.width > 0 && el.offsetParent !== null)
    .map(({ el, box }) => ({ id: el.id || el.textContent.trim(), size: [Math.round(box.width * 10) / 10, Math.round(box.height * 10) / 10] })));
  assert.ok(small.length >= 1, `${where}: no control on the screen`);
  const under = small.filter((c) => c.size[0] < 44 || c.size[1] < 44);
  assert.deepEqual(under, [], `${where}: controls under 44x44 CSS pixels`);
  return small.length;
}

// A failure path: the page's sentence in plain words, the engine's own
// words only after it, and Run and Measure as they can work.
async function checkProblem(page, url, sentence, detail) {
  await page.goto(url);
  await waitFor(page, () => !document.getElementById('problem').hidden, 'the problem to be shown', 30000);
  await sleep(300);
  const found = await page.run(() => ({
    text: [...document.querySelectorAll('#problem p')].map((p) => p.textContent),
    run: document.getElementById('run').disabled,
    measure: document.getElementById('measure').disabled,
    status: document.getElementById('status').textContent,
  }));
  assert.match(found.text[0], sentence, `${url}: the sentence`);
  if (detail) assert.match(found.text[1] || '', detail, `${url}: the engine's words after the sentence`);
  assert.deepEqual([found.run, found.measure], [true, true], `${url}: Run or Measure offered where it cannot work`);
  assert.doesNotMatch(found.status, /Running/, `${url}: still says Running`);
}

// --- The cases ----------------------------------------------------------

// The service worker: the page controlled by it, installable (Chromium);
// with the server stopped and the same port kept, a reload shows the page
// and a run works; a new build on that port replaces the cache (Chromium).
// The page is served from a copy of the build, which the test builds again.
async function checkOffline(open, root) {
  const copy = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'pelmora-page-'));
  try {
    fs.cpSync(root, copy, { recursive: true });
    fs.mkdirSync(path.join(copy, '.profile'));
    let server = await serve(copy);
    const port = server.address().port;
    const url = `http://127.0.0.1:${port}/`;
    const page = await open({ width: 900, height: 700, phone: false, profile: path.join(copy, '.profile') });
    await page.goto(url);
    await finished(page, 1);
    await waitFor(page, () => navigator.serviceWorker.controller !== null, 'the service worker to control the page', 30000);
    const cacheOf = () => page.run(() => caches.keys());
    const first = await cacheOf();
    assert.equal(first.length, 1, `caches: ${first}`);
    const notes = [];
    if (page.installability) {
      const errors = await page.installability();
      assert.deepEqual(errors, [], 'Chromium would not install the page');
      notes.push('installable');
    }
    await server.stop();
    await page.goto(url);
    await finished(page, 1);
    await checkRun(page, 1);
    notes.push('offline: reloaded and ran');
    if (page.installability && process.env.PELMORA_CMAKE) {
      // A new build: a file changed, the service worker written again.
      fs.appendFileSync(path.join(copy, 'page.js'), '\n// another build\n');
      const files = ['index.html', 'page.js', 'worker.js', 'measure.js', 'measure_worker.js', 'manifest.webmanifest', 'icon-192.png',
                     'icon-512.png', 'pelmora-companion.js', 'pelmora-companion.wasm', 'pelmora-measure.js', 'pelmora-measure.wasm'];
      execFileSync(process.env.PELMORA_CMAKE, [`-DDIR=${copy}`, `-DFILES=${files.join(',')}`,
        `-DTEMPLATE=${path.join(process.env.PELMORA_PAGE_SW, 'service_worker.js.in')}`,
        '-P', path.join(process.env.PELMORA_PAGE_SW, 'service_worker.cmake')]);
      const name = fs.readFileSync(path.join(copy, 'service-worker.js'), 'utf8').match(/cacheName = '([^']+)'/)[1];
      assert.notEqual(name, first[0], 'a new build kept the cache\'s name');
      server = await serve(copy, { port });
      await page.goto(url);
      // The browser checks for a new service worker on the navigation;
      // asked again until the new cache alone is left.
      let caches = [];
      for (let look = 0; look < 100 && !(caches.length === 1 && caches[0] === name); look += 1) {
        if (look) await sleep(200);
        caches = await page.run(() => navigator.serviceWorker.getRegistration().then((r) => r.update()).catch(() => {})
          .then(() => caches.keys()));
      }
      assert.deepEqual(await cacheOf(), [name], 'the new build\'s cache did not replace the old');
      await server.stop();
      notes.push('a new build replaced the cache');
    } else if (!page.installability) {
      skip('a new build replacing the cache', 'checked in Chromium');
    }
    await page.close();
    return notes.join(', ');
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

async function main() {
  assert.ok(engines[engineName], `no engine ${engineName}: chromium, firefox or webkit`);
  assert.ok(fs.existsSync(browserPath), `${engineName}: no browser at ${browserPath}`);
  const root = path.resolve(webDir);
  const server = await serve(root);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const servers = [server];
  const serveOther = async (options) => {
    const other = await serve(root, options);
    servers.push(other);
    return `http://127.0.0.1:${other.address().port}/`;
  };
  const tests = process.env.PELMORA_PAGE_TESTS;
  const testUrls = tests && {
    spoiled: await serveOther({ instead: { '/pelmora-measure.': path.join(tests, 'spoiled') } }),
    first: await serveOther({ instead: { '/pelmora-measure.': path.join(tests, 'first-spoiled') } }),
    disturbed: await serveOther({ instead: { '/pelmora-measure.': path.join(tests, 'disturbed') } }),
    status: await serveOther({ instead: { '/pelmora-companion.': path.join(tests, 'ending-status') } }),
    abort: await serveOther({ instead: { '/pelmora-companion.': path.join(tests, 'ending-abort') } }),
  };
  const notes = [];
  let browser = null;
  const opened = [];
  const open = async (size) => {
    console.log(`${engineName}: opening a ${size.width}x${size.height} page (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    const page = await browser.open(size);
    opened.push(page);
    return page;
  };
  const closeLast = async (page) => {
    console.log(`${engineName}: closing a page (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    await page.close();
    opened.splice(opened.indexOf(page), 1);
  };
  try {
    for (const scheme of ['light', 'dark']) {
      browser = await engines[engineName](scheme);
      if (scheme === 'light') {
        // The desktop case: two runs, each in a new worker, the old one ended.
        const page = await open({ width: 1280, height: 800, phone: false });
        await page.goto(url);
        await finished(page, 1);
        const firstTicks = await checkRun(page, 1);
        await page.click('#run');
        await finished(page, 2);
        const secondTicks = await checkRun(page, 2);
        const counts = await page.run(() => ({ workers: window.__probe.workers, terminated: window.__probe.terminated }));
        assert.deepEqual(counts, { workers: 2, terminated: 2 }, 'each start is a worker of its own, ended after its run');
        assert.match(await page.run(() => document.getElementById('version').textContent), /^Version \d+\.\d+/);
        await checkScheme(page, scheme);
        const passes = await checkAxe(page, 'desktop, light');
        await page.screenshot(`${outPrefix}-desktop.png`);
        assert.deepEqual(page.errors, [], 'the page threw errors');
        notes.push(`desktop: the page's timer ticked ${firstTicks} and ${secondTicks} times during the runs; ` +
                   `axe: no violations, ${passes} rules passed`);
        console.log(await page.run(() => document.getElementById('console').textContent));
        await closeLast(page);

        // Measure, short, twice, with a Run between; the history, the
        // controls at each width, and axe with the results shown.
        const measured = await open({ width: 900, height: 700, phone: false });
        await measured.goto(`${url}?repetitions=${measureCalls}&copies=2&runs=1`);
        await finished(measured, 1);
        const firstMeasure = await checkMeasure(measured, `${outPrefix}-measure.json`);
        const workers = await measured.run(() => window.__probe.workers);
        await measured.click('#run');
        await finished(measured, workers + 1);
        assert.deepEqual(await measured.run(() => [document.getElementById('measure-copy').textContent,
                                                   document.getElementById('share-copy').textContent]),
                         ['Copy text', 'Copy result'], 'a stale "Copied" after a Run');
        const secondMeasure = await checkMeasure(measured, `${outPrefix}-measure-2.json`);
        await measured.run(() => { document.getElementById('measure-details').open = true; });
        // Tall enough that the results are in view: Firefox's axe cannot
        // tell the background of a cell near the viewport's lower edge.
        await measured.resize?.(900, 1600);
        await measured.screenshot(`${outPrefix}-measure.png`);
        await checkAxe(measured, 'Measure\'s results, light');
        const controls = [];
        for (const [w, h] of [[360, 740], [768, 1024], [1280, 800]]) {
          if (!measured.resize) {
            skip('every control at 360, 768 and 1280 px', 'the MiniBrowser\'s window is not resized under its driver; the controls are measured at the case\'s own sizes');
            break;
          }
          await measured.resize(w, h);
          controls.push(`${w} px: ${await checkControls(measured, `Measure's results at ${w} px`)}`);
        }
        await checkHistory(measured, [firstMeasure.headline, secondMeasure.headline]);
        assert.deepEqual(measured.errors, [], 'the page threw errors');
        notes.push(`Measure: well formed, its figures agree with its times and the headline; timer resolution ` +
                   `${firstMeasure.resolution} ms; ${firstMeasure.verdict}; history of two kept and cleared; ` +
                   `controls of 44 px and more: ${controls.join(', ') || 'see the phone'}`);
        await closeLast(measured);

        // One page for the test builds and the failure paths: each a new
        // address, and fewer browser sessions to start.
        const failing = await open({ width: 900, height: 560, phone: false });
        if (testUrls) {
          // A program that exits with another status, or aborts: the page
          // says so, and keeps the lines it wrote.
          const ended = failing;
          for (const [ending, shown] of [['status', /^Ended with status 3\.$/], ['abort', /^The program failed: \S/]]) {
            await ended.goto(testUrls[ending]);
            await finished(ended, 1, shown);
            assert.equal(await ended.run(() => document.getElementById('console').textContent), opening);
          }
          notes.push('a program that exits with status 3 or aborts: shown as such');
          // Measure with a wrong state, late or only in the untimed first
          // call: the error, no rate; with a disturbed clock: not quiet.
          for (const which of ['spoiled', 'first']) {
            await ended.goto(`${testUrls[which]}?repetitions=3&copies=2&runs=1`);
            await finished(ended, 1);
            await checkSpoiled(ended);
          }
          await ended.goto(`${testUrls.disturbed}?repetitions=6&copies=2&runs=1`);
          await finished(ended, 1);
          const disturbed = await checkDisturbed(ended);
          notes.push(`Measure with a wrong state, late or in the first call: the error, no rate; disturbed: ${disturbed}`);
        } else {
          skip('the test builds', 'PELMORA_PAGE_TESTS is not set');
        }

        // Failure paths, each on its own server.
        await checkProblem(failing, await serveOther({ inject: 'delete window.Worker;' }), /no Web Workers/);
        await checkProblem(failing, await serveOther({ inject: 'delete window.WebAssembly;' }), /cannot run WebAssembly/);
        await checkProblem(failing, await serveOther({ spoiled: ['/pelmora-companion.wasm'] }), /files did not load/, /browser said: \S/);
        await checkProblem(failing, await serveOther({ missing: ['/worker.js'] }), /files did not load/, /browser said: \S/);
        // The engine also reports the worker's own error as the page's.
        await closeLast(failing);
        if (engineName === 'chromium') {
          const off = await open({ width: 900, height: 560, phone: false, script: false });
          await off.goto(url);
          const without = await off.run(() => {
            const p = document.querySelector('noscript p');
            return { text: p ? p.textContent : null, shown: p ? p.getBoundingClientRect().height > 0 : false,
                     buttons: [document.getElementById('run').disabled, document.getElementById('measure').disabled] };
          });
          assert.match(without.text || '', /^This page needs JavaScript/, 'without JavaScript, no sentence');
          assert.deepEqual([without.shown, without.buttons], [true, [true, true]], 'without JavaScript: the sentence hidden or a button offered');
          await closeLast(off);
        } else {
          skip('without JavaScript', 'switching JavaScript off is Chromium\'s emulation here');
        }
        notes.push('without Worker, WebAssembly, the .wasm or the worker script: the sentence, the buttons off');

        // Installed and offline: a fresh context each.
        if (engineName === 'webkit') {
          skip('the service worker', 'WebKitGTK\'s automation session keeps no service worker');
        } else {
          notes.push(await checkOffline(open, root));
          opened.length = 0;
        }

        // The timer's resolution in a worker of a cross-origin isolated
        // page, beside the plain page's that Measure reported.
        const isolatedUrl = await serveOther({ isolated: true });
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
        assert.ok(isolated.resolution > 0 && isolated.resolution <= firstMeasure.resolution,
                  `isolated, the timer steps by ${isolated.resolution} ms, plain by ${firstMeasure.resolution} ms`);
        if (isolated.page && isolated.isolated)
          notes.push(`cross-origin isolated, the timer steps by ${isolated.resolution} ms in a worker`);
        else
          skip('cross-origin isolation', 'the engine does not isolate the page from its headers here');
        await closeLast(iso);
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
      await checkControls(page, `${width}x${height}`);
      await checkScheme(page, scheme);
      const passes = await checkAxe(page, `${width}x${height}, ${scheme}`);
      await page.screenshot(`${outPrefix}-${width}x${height}-${scheme}.png`);
      assert.deepEqual(page.errors, [], 'the page threw errors');
      notes.push(`${width}x${height} ${scheme}: rows of each line ${rows.join(' ')}; axe: no violations, ${passes} rules passed`);
      await closeLast(page);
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
