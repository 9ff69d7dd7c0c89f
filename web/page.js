// The page: starts the program in a worker, shows its lines as they come and
// offers another start. No result is worked out here; the text is the
// program's own.
'use strict';

(() => {
  const output = document.getElementById('console');
  const arithmetic = document.getElementById('arithmetic');
  const button = document.getElementById('run');
  const status = document.getElementById('status');
  const elapsed = document.getElementById('elapsed');
  // Measure waits while the program runs.
  const measure = document.getElementById('measure');
  let worker = null;
  let ticker = 0;
  let began = 0;

  // A clock of the page's own, which keeps going while the program runs.
  function showElapsed() {
    elapsed.textContent = `${((performance.now() - began) / 1000).toFixed(1)} s`;
  }

  function finish(message) {
    clearInterval(ticker);
    showElapsed();
    if (worker) worker.terminate();
    worker = null;
    status.textContent = message;
    button.disabled = false;
    measure.disabled = false;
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
    worker = new Worker('worker.js');
    worker.onmessage = ({ data }) => {
      if (data.kind === 'line') output.textContent += data.text + '\n';
      else if (data.kind === 'arithmetic') arithmetic.textContent = data.text;
      else if (data.kind === 'exit') finish(data.status === 0 ? 'Done.' : `Ended with status ${data.status}.`);
      else if (data.kind === 'failed') finish(`The program failed: ${data.text}`);
    };
    worker.onerror = (event) => finish(`The program could not start: ${event.message || 'unknown error'}`);
  }

  button.addEventListener('click', start);
  start();
})();
