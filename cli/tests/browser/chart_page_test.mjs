// The HTML chart in a real browser, offline: written by barlines from the sample, loaded in headless
// Chromium, and checked from the page itself against the CSV of the same run.
//   node --test chart_page_test.mjs, with BARLINES (the executable), SAMPLE_BARS (a bar file) and OUT_DIR
//   (where the screenshot goes). Without a browser it says so and skips (exit 77), except in CI.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { evaluate, findBrowser, open, start } from './browser.mjs';

const { BARLINES, SAMPLE_BARS, OUT_DIR } = process.env;
let work;
const cannotRun = (why) => {
  console.log(`chart page test: ${why}`);
  if (work) rmSync(work, { recursive: true, force: true });
  process.exit(process.env.CI ? 1 : 77);
};
const executable = findBrowser();
if (!executable) cannotRun('no Chromium on PATH (package chromium, which tools/install-deps installs)');

// A quoted-field CSV reader, enough for barlines' own output.
function readCsv(text) {
  return text.trimEnd().split('\n').map((row) => {
    const fields = [];
    for (let at = 0; at <= row.length;) {
      if (row[at] === '"') {
        let field = '';
        for (++at; at < row.length; ++at) {
          if (row[at] === '"' && row[at + 1] === '"') field += '"', ++at;
          else if (row[at] === '"') break;
          else field += row[at];
        }
        fields.push(field);
        at += 2;
      } else {
        const end = row.indexOf(',', at) < 0 ? row.length : row.indexOf(',', at);
        fields.push(row.slice(at, end));
        at = end + 1;
      }
    }
    return fields;
  });
}

const lines = ['A1', 'MYMACLOSE(5)', 'MYMACLOSE(20)', 'A9(A1, 12)', 'A12(A2, 20)', 'A13(A3, 20)', 'TT(A1, 20)',
  'MYMAVAR(A6, 20)', 'A11(A1, 900)'];
work = mkdtempSync(join(tmpdir(), 'barlines-chart-'));
// The file's name, which the page shows, would end its script early and open a tag if it were not escaped.
const name = 'x</script><b>&amp;é.csv';
mkdirSync(join(work, 'x<'));
copyFileSync(SAMPLE_BARS, join(work, name));
const barlines = (...args) => {
  try {
    return execFileSync(BARLINES, args, { cwd: work, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    // A barlines built without the chart library says so, and how to get it.
    if (/built without the chart library/.test(error.stderr)) cannotRun(error.stderr.trim());
    throw error;
  }
};
const read = (file) => readCsv(readFileSync(join(work, file), 'utf8'));
// A page and the CSV of the same run, with the bars' prices as barlines reads them.
function write(bars, page, pageLines, mapping = []) {
  barlines(...pageLines, '--bars', bars, ...mapping, '-o', `${page}.csv`, '--chart', `${page}.html`);
  barlines('A4', 'A2', 'A3', 'A1', '--bars', bars, ...mapping, '-o', `${page}-prices.csv`);
  return { url: pathToFileURL(join(work, `${page}.html`)).href, csv: read(`${page}.csv`), prices: read(`${page}-prices.csv`) };
}
const daily = write(name, 'daily', lines);
const count = daily.csv.length - 1;
// Five-minute bars over three sessions, a night and a weekend between them.
let intradayBars = 'date,time,open,high,low,close,volume\n';
for (const day of ['2024-01-05', '2024-01-08', '2024-01-09'])
  for (let minute = 9 * 60 + 30, k = 0; minute < 16 * 60; minute += 5, ++k) {
    const price = 100 + Math.sin(k / 7) * 3 + day.slice(-1) / 4;
    const time = `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
    intradayBars += `${day},${time},${price},${price + 0.37},${price - 0.41},${price + 0.13},${1000 + k}\n`;
  }
writeFileSync(join(work, 'minutes.csv'), intradayBars);
// Without opens, so no candles: the close as a line, and "nan" for the open.
const intraday = write('minutes.csv', 'intraday', ['MYMACLOSE(3)', 'A9(A1, 5)'], ['--map', 'priceA=none']);
// Formulas: a named line used by a condition, and a difference off the prices' scale.
const formulas = write('minutes.csv', 'formulas', ['fast = MYMACLOSE(3)', 'up = A1 > fast', 'spread = A1 - A9(A1, 5)'],
  ['--map', 'priceA=none']);

let browser;
let page;
const problems = [];
const frame = () => evaluate(page, 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
const visible = () => evaluate(page, 'window.barlines.chart.timeScale().getVisibleLogicalRange()');
// The point of the price pane at bar `bar`, in the page's coordinates.
const pointAt = (bar) => evaluate(page, `(() => {
  const chart = window.barlines.chart;
  const pane = chart.panes()[0].getHTMLElement().getBoundingClientRect();
  return { x: pane.left + chart.timeScale().logicalToCoordinate(${bar} - window.barlines.skipped()), y: pane.top + pane.height / 2 };
})()`);
const mouse = (type, at, extra = {}) => page.send('Input.dispatchMouseEvent', { type, x: at.x, y: at.y, ...extra });
// What the legends show with the crosshair at a point of the page.
async function shownAt(at) {
  await mouse('mouseMoved', at);
  await frame();
  return evaluate(page, `({
    bar: [...document.querySelector('.legend .bar').childNodes].map((n) => n.textContent),
    lines: window.barlines.lines.map((l) => l.shown.textContent) })`);
}
// The legends show bar `bar`: its date, prices and line values as the CSV has them.
function expectShown(shown, { csv, prices }, bar) {
  const row = csv[bar + 1];
  const [, open, high, low, close] = prices[bar + 1];
  assert.deepEqual(shown.bar, [row[0], `O ${open}`, `H ${high}`, `L ${low}`, `C ${close}`], `bar ${bar}`);
  assert.deepEqual(shown.lines, row.slice(1), `bar ${bar}`);
}
// The crosshair at each bar shows that bar's date, prices and line values as the CSV has them.
async function expectReadouts(data, bars) {
  for (const bar of bars) expectShown(await shownAt(await pointAt(bar)), data, bar);
}
const load = async (url) => {
  await open(page, url);
  await evaluate(page, 'window.barlines.ready.then(() => true)');
};

before(async () => {
  try {
    browser = await start(executable);
  } catch (error) {
    cannotRun(`Chromium did not start: ${error.message}`);
  }
  page = await browser.page();
  page.on('Runtime.consoleAPICalled', (e) => {
    if (e.type === 'error' || e.type === 'assert') problems.push(`console.${e.type}: ${e.args.map((a) => a.value ?? a.description).join(' ')}`);
  });
  page.on('Runtime.exceptionThrown', (e) => problems.push(`exception: ${e.exceptionDetails.exception?.description || e.exceptionDetails.text}`));
  page.on('Log.entryAdded', (e) => { if (e.entry.level === 'error') problems.push(`log: ${e.entry.text}`); });
  page.on('Network.requestWillBeSent', (e) => {
    if (!/^(file|data|blob|about):/.test(e.request.url)) problems.push(`request: ${e.request.url}`);
  });
  for (const domain of ['Runtime', 'Log', 'Network']) await page.send(`${domain}.enable`);
  await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
  await load(daily.url);
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

describe('the HTML chart', () => {
  it('loads offline without a console error, its name escaped', async () => {
    await frame();
    assert.deepEqual(problems, []);
    assert.equal(await evaluate(page, 'document.title'), name);
    assert.equal(await evaluate(page, 'document.querySelector("h1").textContent'), name);
    // The chart library, the data, the packed numbers and the page's own script.
    assert.equal(await evaluate(page, 'document.querySelectorAll("h1 b, script").length'), 4);
  });

  it('draws a candle for every bar and each line from its first valid index', async () => {
    assert.equal(await evaluate(page, 'window.barlines.priceSeries().data().length'), count);
    assert.equal(await evaluate(page, 'window.barlines.priceSeries().seriesType()'), 'Candlestick');
    // Every bar in view: each line's points drawn, from its first.
    const range = await visible();
    await evaluate(page, `window.barlines.chart.timeScale().setVisibleLogicalRange({ from: -20, to: ${count + 20} })`);
    await frame();
    const drawn = await evaluate(page, 'window.barlines.lines.map((l) => [l.drawn.points, l.drawn.first])');
    lines.forEach((line, k) => {
      const first = daily.csv.slice(1).findIndex((row) => row[k + 1] !== '');
      assert.deepEqual(drawn[k], [count - first, first], line);
    });
    // And in a view of a few bars, each pane's lines still on their scale.
    for (const from of [count - 90, count - 20, count - 3]) {
      await evaluate(page, `window.barlines.chart.timeScale().setVisibleLogicalRange({ from: ${from}, to: ${from + 12} })`);
      await frame();
      const few = await evaluate(page, 'window.barlines.lines.map((l) => l.drawn.points)');
      const bars = Math.min(from + 12, count - 1) - from + 1;
      assert.ok(few.every((points) => points >= bars), `${few} points in bars ${from} to ${from + 12}`);
    }
    await evaluate(page, `window.barlines.chart.timeScale().setVisibleLogicalRange(${JSON.stringify(range)})`);
    await frame();
  });

  it('shows, under the crosshair, the date, the prices and every line as the CSV has them', async () => {
    await expectReadouts(daily, [count - 397, count - 50, count - 1]);
  });

  it('zooms with the wheel and pans with a drag and a touch', async () => {
    const middle = await pointAt(count - 200);
    const before = await visible();
    await mouse('mouseWheel', middle, { deltaX: 0, deltaY: -400 });
    await frame();
    const zoomed = await visible();
    assert.ok(zoomed.to - zoomed.from < before.to - before.from, `zoom in: ${JSON.stringify([before, zoomed])}`);
    await mouse('mousePressed', middle, { button: 'left', buttons: 1, clickCount: 1 });
    for (let step = 1; step <= 5; ++step)
      await mouse('mouseMoved', { x: middle.x + step * 60, y: middle.y }, { button: 'left', buttons: 1 });
    await mouse('mouseReleased', { x: middle.x + 300, y: middle.y }, { button: 'left', buttons: 0, clickCount: 1 });
    await frame();
    const panned = await visible();
    assert.ok(panned.from < zoomed.from - 10, `pan: ${JSON.stringify([zoomed, panned])}`);
    // A finger dragged to the left pans to later bars.
    const touch = (type, x) => page.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y: middle.y }] });
    await touch('touchStart', middle.x);
    for (let step = 1; step <= 5; ++step) await touch('touchMove', middle.x - step * 40);
    await touch('touchEnd');
    await frame();
    const touched = await visible();
    assert.ok(touched.from > panned.from + 10, `touch: ${JSON.stringify([panned, touched])}`);
    // Each line's ends drawn where their bars are now, not where they were before the zoom.
    const ends = await evaluate(page, `window.barlines.lines.filter((l) => l.drawn.points > 0).map((l) => [l.drawn.firstX, l.drawn.lastX,
      window.barlines.chart.timeScale().logicalToCoordinate(l.drawn.first), window.barlines.chart.timeScale().logicalToCoordinate(l.drawn.last)])`);
    assert.ok(ends.length >= lines.length - 1, `${ends.length} lines drawn`);
    for (const [firstX, lastX, first, last] of ends)
      assert.ok(Math.abs(firstX - first) < 1 && Math.abs(lastX - last) < 1, `drawn from ${firstX} to ${lastX}, bars at ${first} and ${last}`);
  });

  it('switches the bars, the log scale, the volume and each line', async () => {
    const state = await evaluate(page, `(async () => {
      const b = window.barlines;
      const style = document.getElementById('style');
      style.value = 'bars';
      style.dispatchEvent(new Event('change'));
      document.getElementById('log').click();
      document.getElementById('volume').click();
      document.querySelector('.entry').click();
      await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(r));
      return { type: b.priceSeries().seriesType(), mode: b.priceSeries().priceScale().options().mode,
        volume: b.volumeSeries().data().length, panes: b.chart.panes().length,
        first: b.lines[0].drawn.points, second: b.lines[1].drawn.points > 0, off: document.querySelector('.entry').className,
        lower: b.lines[7].drawn.points > 0, pricePane: b.priceSeries().getPane().paneIndex(),
        taller: b.chart.panes()[0].getHeight() > 2 * b.chart.panes()[1].getHeight() };
    })()`);
    // MYMAVAR(A6, 20) is on the volume's scale: the volume joins its pane.
    assert.deepEqual(state, { type: 'Bar', mode: 1, volume: count, panes: 2, first: 0, second: true, off: 'entry off',
      lower: true, pricePane: 0, taller: true });
    const range = await visible();
    await mouse('mouseMoved', await pointAt(Math.round((range.from + range.to) / 2)));
    await frame();
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    mkdirSync(OUT_DIR, { recursive: true });
    writeFileSync(join(OUT_DIR, 'chart-page.png'), Buffer.from(data, 'base64'));
    assert.deepEqual(problems, []);
  });
});

describe('the HTML chart of intraday bars', () => {
  it('closes the gaps between sessions and shows each bar\'s time', async () => {
    await load(intraday.url);
    assert.equal(await evaluate(page, 'window.barlines.priceSeries().seriesType()'), 'Line');
    assert.equal(intraday.prices[1][1], 'nan');
    const bars = intraday.csv.length - 1;
    // 77: the last bar of the first session, 78 the first of the next, after a weekend.
    await expectReadouts(intraday, [0, 77, 78, bars - 1]);
    const spacing = await evaluate(page, `[76, 77, 78].map((i) =>
      window.barlines.chart.timeScale().logicalToCoordinate(i + 1) - window.barlines.chart.timeScale().logicalToCoordinate(i))`);
    assert.equal(new Set(spacing).size, 1, `spacing ${spacing}`);
    // No line on the volume's scale: the volume gets a pane of its own while it is shown.
    const panes = await evaluate(page, `(async () => {
      const box = document.getElementById('volume'), counts = [window.barlines.chart.panes().length];
      for (let k = 0; k < 2; ++k) {
        box.click();
        await new Promise((r) => requestAnimationFrame(r));
        counts.push(window.barlines.chart.panes().length);
      }
      return counts;
    })()`);
    assert.deepEqual(panes, [1, 2, 1]);
    assert.deepEqual(problems, []);
  });
});

describe('the HTML chart of formulas', () => {
  it('shows a condition in a pane of its own, every value as the CSV has it', async () => {
    await load(formulas.url);
    await expectReadouts(formulas, [0, 2, 77, formulas.csv.length - 2]);
    const panes = await evaluate(page, `({ panes: window.barlines.chart.panes().length,
      of: window.barlines.lines.map((l) => l.pane) })`);
    assert.deepEqual(panes, { panes: 3, of: [0, 1, 2] });
    assert.deepEqual(problems, []);
  });
});

// Every text a page shows of a series, beside the CSV's: the prices from `prices`, the lines from `csv`.
const everyText = async ({ csv, prices }) => {
  const shown = await evaluate(page, `(() => {
    const b = window.barlines, rows = [];
    for (let i = 0; i < b.count; ++i)
      rows.push([...['open', 'high', 'low', 'close'].map((k) => b.bars[k].text(i)),
        ...b.lines.map((l) => (i >= l.first ? l.text(i - l.first) : ''))]);
    return rows;
  })()`);
  shown.forEach((row, i) => assert.deepEqual(row, [...prices[i + 1].slice(1, 5), ...csv[i + 1].slice(1)], `bar ${i}`));
};

describe('the HTML chart\'s numbers', () => {
  it('come back with the same bits and the same text as the CSV\'s, every one', async () => {
    await load(daily.url);
    await everyText(daily);
    // Floats whose text is hard to get right: ties between two shortest texts (2097152.25 has 2097152.2
    // and 2097152.3, 0.05 away each), whole numbers beyond 2^24, both forms and their lengths, the
    // smallest and largest, signed zeros, infinities and NaNs of either sign, and decimal steps that
    // do not fit any scale.
    const floats = ['2097152.25', '2097152.75', '2097153.25', '8388607.5', '123456789', '16777217', '1e10', '1e7',
      '12345678', '0.1', '0.3', '1e-05', '0.0001', '1.5e-10', '1.4e-45', '1.17549435e-38', '3.4028235e38', '-0', '0',
      '-2.5', '9.5', '99.95', '-1234567.9', '100', '7e22', '0.30000001'];
    let text = 'date,open,high,low,close\n';
    floats.forEach((v, k) => { text += `2024-02-${String(k + 1).padStart(2, '0')},${v},${v},${v},${v}\n`; });
    writeFileSync(join(work, 'odd-floats.csv'), text);
    const odd = write('odd-floats.csv', 'floats', ['A1', 'negative = 0 - A1', 'third = A1 / 3', 'inverse = 1 / A1',
      'none = 0 * (1 / A1)', 'A1 * A1']);
    await load(odd.url);
    await everyText(odd);
    assert.ok(odd.csv.some((row) => row[5] === '-nan') && odd.csv.some((row) => row[4] === '-inf'), 'NaNs and infinities met');
    assert.deepEqual(problems, []);
  });
});

describe('the HTML chart of a million bars', () => {
  it('is small, opens on the latest bars, and shows every bar\'s values as the CSV has them at every zoom', async () => {
    // Minute bars, a random walk of two-decimal prices.
    const rows = ['date,time,open,high,low,close,volume'];
    let price = 100, seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let day = Date.UTC(2000, 0, 3) / 86400000; rows.length <= 1000000; ++day) {
      const date = new Date(day * 86400000).toISOString().slice(0, 10);
      for (let minute = 570; minute < 960 && rows.length <= 1000000; ++minute) {
        const open = price;
        price *= Math.exp((random() - 0.5) * 0.004);
        const high = Math.max(open, price) + random() * 0.1, low = Math.min(open, price) - random() * 0.1;
        rows.push(`${date},${Math.floor(minute / 60)}:${String(minute % 60).padStart(2, '0')},${open.toFixed(2)},` +
          `${high.toFixed(2)},${low.toFixed(2)},${price.toFixed(2)},${Math.floor(random() * 5000)}`);
      }
    }
    writeFileSync(join(work, 'million.csv'), rows.join('\n') + '\n');
    const million = ['A1', 'MYMACLOSE(20)', 'A9(A1, 12)', 'TT(A1, 20)', 'MYMAVAR(A6, 20)'];
    barlines(...million, '--bars', 'million.csv', '-o', 'million.csv.out', '--chart', 'million.html');
    barlines('A4', 'A2', 'A3', 'A1', '--bars', 'million.csv', '-o', 'million-prices.csv');
    assert.ok(statSync(join(work, 'million.html')).size < 25e6, `${statSync(join(work, 'million.html')).size} bytes`);
    // Only the rows looked at are split into fields.
    const lazy = (file) => {
      const text = readFileSync(join(work, file), 'utf8').split('\n');
      return new Proxy([], { get: (_, k) => (k === 'length' ? text.length - 1 : readCsv(text[k])[0]) });
    };
    const big = { url: pathToFileURL(join(work, 'million.html')).href, csv: lazy('million.csv.out'), prices: lazy('million-prices.csv') };
    await load(big.url);
    const bars = 1000000;
    assert.ok(await evaluate(page, 'window.barlines.skipped()') > 0, 'the latest bars first');
    await expectReadouts(big, [bars - 390, bars - 1]);
    // Zoomed out to all of them: the rest given to the chart library, the bar under the crosshair (one of
    // hundreds a pixel) shown as the CSV has it, and so on zoomed in anywhere.
    await evaluate(page, `window.barlines.chart.timeScale().setVisibleLogicalRange({ from: -window.barlines.skipped() - 10, to: ${bars} })`);
    await evaluate(page, `new Promise((r) => { const wait = () => (window.barlines.skipped() === 0 ? r(true) : setTimeout(wait, 50)); wait(); })`);
    await frame();
    assert.equal(await evaluate(page, 'window.barlines.priceSeries().data().length'), bars);
    for (const at of [0.1, 0.5, 0.9]) {
      const range = await visible();
      const shown = await shownAt(await pointAt(Math.round(range.from + (range.to - range.from) * at)));
      const bar = await evaluate(page, `window.barlines.times.findIndex((t) => window.barlines.formatTime(t) === ${JSON.stringify(shown.bar[0])})`);
      assert.ok(bar >= 0, `bar ${shown.bar[0]}`);
      expectShown(shown, big, bar);
    }
    await evaluate(page, 'window.barlines.chart.timeScale().setVisibleLogicalRange({ from: 123450, to: 123500 })');
    await frame();
    await expectReadouts(big, [123456, 123499]);
    assert.deepEqual(problems, []);
  });
});
