// The page: starts the program in a worker, shows its lines as they come and
// offers another start. No result is worked out here; the text is the
// program's own. What the browser lacks, or a file that did not load, is
// said in plain words, the engine's own error kept after them.
'use strict';

// Shared with measure.js: what this browser can run, and the page's one
// place for a problem.
window.pelmora = (() => {
  const box = document.getElementById('problem');
  const missing = typeof Worker === 'undefined' ? 'worker'
    : (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') ? 'wasm' : null;
  const sentences = {
    worker: 'This browser cannot run a program in the background (it has no Web Workers), so the page cannot run ' +
            'the benchmarks. Try a current Chromium, Firefox or Safari, or run the console program.',
    wasm: 'This browser cannot run WebAssembly (it may be switched off, as some security settings do), so the page ' +
          'cannot run the benchmarks. Switch WebAssembly on for this page, try another browser, or run the console program.',
    load: 'The program\'s files did not load: the connection or the server failed, or the files are damaged. ' +
          'Reload the page to try again; if it keeps failing, the server\'s copy of the page is broken.',
  };
  // `why` is the kind of problem; `detail` the engine's own words, for a bug
  // report, shown after the sentence.
  function show(why, detail) {
    box.textContent = '';
    const p = document.createElement('p');
    p.textContent = sentences[why];
    box.appendChild(p);
    if (detail) {
      const d = document.createElement('p');
      d.append('For a bug report, the browser said: ');
      const code = document.createElement('code');
      code.textContent = detail;
      d.appendChild(code);
      box.appendChild(d);
    }
    box.hidden = false;
  }
  if (missing) show(missing);
  // Installed, the page runs offline after its first visit.
  if ('serviceWorker' in navigator && window.isSecureContext)
    navigator.serviceWorker.register('service-worker.js').catch((error) => console.warn(`no offline copy: ${error}`));
  return { canRun: !missing, show, broken: false };
})();

(() => {
  const output = document.getElementById('console');
  const arithmetic = document.getElementById('arithmetic');
  const arithmeticAbout = document.getElementById('arithmetic-about');
  const button = document.getElementById('run');
  const status = document.getElementById('status');
  const elapsed = document.getElementById('elapsed');
  // Measure waits while the program runs.
  const measure = document.getElementById('measure');
  let worker = null;
  let ticker = 0;
  let began = 0;
  if (!window.pelmora.canRun) return;

  // What each arithmetic is, in words.
  const about = {
    'software extended': '\u2014 an exact software type with a 64-bit significand, the same bits as the x87 unit; ' +
                         'slower than the processor\'s own double.',
    double: '\u2014 the processor\'s own 64-bit double.',
  };

  // A clock of the page's own, which keeps going while the program runs.
  function showElapsed() {
    elapsed.textContent = `${((performance.now() - began) / 1000).toFixed(1)} s`;
  }

  // `usable`: whether another start can work (not after a file failed to
  // load: then only a reload helps).
  function finish(message, usable = true) {
    clearInterval(ticker);
    showElapsed();
    if (worker) worker.terminate();
    worker = null;
    status.textContent = message;
    if (!usable) window.pelmora.broken = true;
    button.disabled = !usable;
    measure.disabled = !usable;
  }

  function start() {
    // A new instance each time, as a second start at the console would be:
    // the benchmarks' state starts from zero again.
    output.textContent = '';
    button.disabled = true;
    measure.disabled = true;
    began = performance.now();
    status.textContent = 'Running\u2026';
    showElapsed();
    ticker = setInterval(showElapsed, 100);
    let loaded = false;
    worker = new Worker('worker.js');
    worker.onmessage = ({ data }) => {
      if (data.kind === 'line') output.textContent += data.text + '\n';
      else if (data.kind === 'arithmetic') {
        loaded = true;
        arithmetic.textContent = data.text;
        arithmeticAbout.textContent = about[data.text] || '';
      } else if (data.kind === 'exit') finish(data.status === 0 ? 'Done.' : `Ended with status ${data.status}.`);
      else if (data.kind === 'failed' && !loaded) {
        window.pelmora.show('load', data.text);
        finish('The program could not start.', false);
      } else if (data.kind === 'failed') finish(`The program failed: ${data.text}`);
    };
    // The worker's script itself did not load, or threw before the program
    // began.
    worker.onerror = (event) => {
      event.preventDefault();
      window.pelmora.show('load', event.message || `${event.filename || 'worker.js'} did not load`);
      finish('The program could not start.', false);
    };
  }

  button.addEventListener('click', start);
  start();
})();
