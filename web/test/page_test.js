// The page in a real browser: the installed Chromium, headless, driven by
// playwright-core, the page served from the build's web/ folder on a free
// port of 127.0.0.1.
//
// Usage: node page_test.js WEB_DIR ARITHMETIC SCREENSHOT [CHROMIUM]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [webDir, arithmetic, screenshot, executablePath = '/usr/bin/chromium'] = process.argv.slice(2);

const opening = 'Pelmora companion...\nPlease wait...\n';
const result = '(?:\\d+|run too short to time)';
const sixLines = new RegExp(
  '^Pelmora companion\\.\\.\\.\\nPlease wait\\.\\.\\.\\n' +
  `Drystone  result for Your computer : ${result} \\n \\n` +
  `Whetstone result for Your computer \\(in KWips\\) : ${result} \\n \\n$`);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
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

// Waits for the run to end (Run offered again), which must be a clean end.
async function finished(page, workers) {
  await page.waitForFunction(() => !document.getElementById('run').disabled, null, { timeout: 90000 });
  assert.equal(await page.textContent('#status'), 'Done.', 'the run did not end cleanly');
  assert.equal(await page.evaluate(() => window.__probe.workers), workers,
               'each start of the program runs in a worker of its own');
}

// One run as the page showed it: the wait line alone on the page while the
// runs went on, the page's timer ticking meanwhile, and the six lines at the
// end.
async function checkRun(page, worker) {
  const texts = (await page.evaluate(() => window.__probe.texts)).filter((t) => t.worker === worker);
  const waiting = texts.findIndex((t) => t.text === opening);
  assert.ok(waiting >= 0, `run ${worker}: the wait line was never on the page alone: ${JSON.stringify(texts)}`);
  const first = texts.findIndex((t) => t.text.includes('result'));
  assert.ok(first > waiting, `run ${worker}: a result came before the wait line: ${JSON.stringify(texts)}`);
  const ticks = texts[first].ticks - texts[waiting].ticks;
  assert.ok(ticks >= 3, `run ${worker}: the page's timer ticked ${ticks} times during the runs`);
  const final = await page.textContent('#console');
  assert.match(final, sixLines, `run ${worker}: the output is not the program's six lines`);
  assert.equal(texts[texts.length - 1].text, final);
  return ticks;
}

async function main() {
  const root = path.resolve(webDir);
  const server = await serve(root);
  const browser = await chromium.launch({ executablePath, headless: true });
  try {
    const page = await browser.newPage({ viewport: { width: 900, height: 560 } });
    page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
    page.on('console', (message) => console.error(`page console: ${message.text()}`));
    await page.addInitScript(probe);
    await page.goto(`http://127.0.0.1:${server.address().port}/`);

    await finished(page, 1);
    const firstTicks = await checkRun(page, 1);
    assert.equal(await page.textContent('#arithmetic'), arithmetic, 'the page names another arithmetic');
    const button = page.getByRole('button', { name: 'Run' });

    // Another start: a new worker, so a new instance of the program, and the
    // old one ended.
    await button.click();
    await finished(page, 2);
    const secondTicks = await checkRun(page, 2);
    const counts = await page.evaluate(() => ({ workers: window.__probe.workers, terminated: window.__probe.terminated }));
    assert.deepEqual(counts, { workers: 2, terminated: 2 }, 'each start is a worker of its own, ended after its run');
    assert.equal(await page.textContent('#arithmetic'), arithmetic);

    await page.screenshot({ path: screenshot, fullPage: true });
    console.log(`page passed: ${arithmetic}; the page's timer ticked ${firstTicks} and ${secondTicks} times during the runs; ` +
                `screenshot ${screenshot}`);
    console.log(await page.textContent('#console'));
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
