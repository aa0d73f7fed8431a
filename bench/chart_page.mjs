// How fast the HTML chart opens: a page of 100,000 minute bars (or as many as asked) and the 8 default
// lines, loaded in headless Chromium five times; beside it, as the reference of the same run, the SVG chart
// of the same bars.
//   node bench/chart_page.mjs [build/barlines [BARS]]
// Prints the pages' sizes and, per load, the time from navigation to the chart's first frame drawn (the
// page's own clock), then to the first crosshair move answered (the legend showing the bar), the time a
// scroll step takes to be drawn, the time the bars held back from the chart library take to be given to
// it and drawn (none below 20,000 bars), and the fastest and median of each.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { evaluate, findBrowser, open, start } from '../cli/tests/browser/browser.mjs';

const barlines = resolve(process.argv[2] || 'build/barlines');
const bars = Number(process.argv[3] || 100000);
const loads = 5;
const work = mkdtempSync(join(tmpdir(), 'barlines-chart-bench-'));

// Minute bars, 390 a session, a random walk in steps of about 0.1% (near 100, as in a share price).
let text = 'date,time,open,high,low,close,volume\n';
let price = 100, seed = 1;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
for (let i = 0, day = Date.UTC(2020, 0, 1) / 86400000; i < bars; ++day) {
  if ([0, 6].includes(new Date(day * 86400000).getUTCDay())) continue;
  const date = new Date(day * 86400000).toISOString().slice(0, 10);
  for (let minute = 570; minute < 960 && i < bars; ++minute, ++i) {
    const open = price;
    price *= Math.exp((random() - 0.5) * 0.004);
    const high = Math.max(open, price) + random() * 0.1, low = Math.min(open, price) - random() * 0.1;
    const time = `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
    text += `${date},${time},${open.toFixed(2)},${high.toFixed(2)},${low.toFixed(2)},${price.toFixed(2)},${Math.floor(random() * 5000)}\n`;
  }
}
writeFileSync(join(work, 'minutes.csv'), text);
execFileSync(barlines, ['--bars', 'minutes.csv', '-o', 'lines.csv', '--chart', 'page.html'], { cwd: work });
execFileSync(barlines, ['--bars', 'minutes.csv', '-o', 'lines.csv', '--chart', 'page.svg'], { cwd: work });
const sizes = ['page.html', 'page.svg'].map((file) => `${file} ${(statSync(join(work, file)).size / 1e6).toFixed(1)} MB`);

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await start(findBrowser());
const results = { html: [], answer: [], scroll: [], all: [], svg: [] };
for (let k = 0; k < loads; ++k) {
  const page = await browser.page();
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
  await open(page, pathToFileURL(join(work, 'page.html')).href);
  results.html.push(await evaluate(page, 'window.barlines.ready.then(() => performance.now())'));
  const at = await evaluate(page, `(() => { const c = window.barlines.chart, p = c.panes()[0].getHTMLElement().getBoundingClientRect();
    return { x: p.left + c.timeScale().logicalToCoordinate(${bars - 100} - window.barlines.skipped()), y: p.top + p.height / 2 }; })()`);
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x, y: at.y });
  results.answer.push(await evaluate(page, `new Promise((r) => { const check = () =>
    document.querySelector('.legend .bar').textContent.startsWith(window.barlines.formatTime(window.barlines.times[${bars - 100}]))
      ? r(performance.now()) : requestAnimationFrame(check); check(); })`));
  // Scrolling back bar by bar: each step until the frame after it.
  results.scroll.push(await evaluate(page, `(async () => {
    const steps = [];
    for (let k = 1; k <= 20; ++k) {
      const start = performance.now();
      window.barlines.chart.timeScale().scrollToPosition(-k * 50, false);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      steps.push(performance.now() - start);
    }
    return steps.sort((a, b) => a - b)[10];
  })()`));
  // The bars held back from the chart library (a page of more than 20,000) given to it at once.
  results.all.push(await evaluate(page, `new Promise((r) => { const start = performance.now(); window.barlines.takeAll();
    requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now() - start))); })`));
  const svg = await browser.page();
  await open(svg, pathToFileURL(join(work, 'page.svg')).href);
  results.svg.push(await evaluate(svg, 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))))'));
}
await browser.close();
rmSync(work, { recursive: true, force: true });

const ms = (values) => `${values.map((v) => v.toFixed(0)).join(', ')} ms (fastest ${Math.min(...values).toFixed(0)}, median ${median(values).toFixed(0)})`;
console.log(`${bars} bars, 8 lines: ${sizes.join(', ')}`);
console.log(`HTML chart, first frame drawn:   ${ms(results.html)}`);
console.log(`HTML chart, crosshair answered:  ${ms(results.answer)}`);
console.log(`HTML chart, a scroll step drawn: ${ms(results.scroll)}, each the median of 20 steps`);
console.log(`HTML chart, the rest of the bars: ${ms(results.all)}, given to the chart library and drawn`);
console.log(`SVG chart, first frame drawn:    ${ms(results.svg)}`);
