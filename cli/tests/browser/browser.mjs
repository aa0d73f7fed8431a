// Headless Chromium driven through the DevTools protocol over a pipe (no port, no package): start(),
// then send(method, params) and on(event, listener) per page session.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The browser: $CHROMIUM, else chromium or google-chrome on PATH. Null when there is none.
export function findBrowser() {
  const candidates = process.env.CHROMIUM ? [process.env.CHROMIUM] : ['chromium', 'chromium-browser', 'google-chrome'];
  for (const name of candidates) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).trim() || null;
    } catch {
      // not this one
    }
  }
  return null;
}

export async function start(executable, { width = 1280, height = 800 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'barlines-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-extensions', '--disable-breakpad',
    '--disable-crash-reporter', `--user-data-dir=${profile}`,
    // Nothing outside the page itself is reachable.
    '--host-resolver-rules=MAP * ~NOTFOUND', '--remote-debugging-pipe', `--window-size=${width},${height}`];
  // Chromium refuses to start as root inside its sandbox.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const child = spawn(executable, [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr = (stderr + chunk).slice(-4000); });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal || code)));

  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  let buffer = Buffer.alloc(0);
  child.stdio[4].on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (let end; (end = buffer.indexOf(0)) >= 0; buffer = buffer.subarray(end + 1)) {
      const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
      if (message.id !== undefined) {
        const call = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else {
        for (const listener of listeners.get(`${message.sessionId || ''} ${message.method}`) || []) listener(message.params);
      }
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject, method });
    child.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  });
  const failed = exited.then((how) => { throw new Error(`the browser stopped (${how}): ${stderr.trim().split('\n').pop()}`); });
  // A bound only a browser that never starts reaches: a loaded machine may take many seconds.
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('the browser did not answer in 90 s')), 90000).unref());
  try {
    await Promise.race([send('Browser.getVersion'), failed, timeout]);
  } catch (error) {
    child.kill();
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }

  return {
    // A new tab: its own send and on.
    async page() {
      const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
      return {
        send: (method, params) => send(method, params, sessionId),
        on: (event, listener) => {
          const key = `${sessionId} ${event}`;
          listeners.set(key, [...(listeners.get(key) || []), listener]);
        },
      };
    },
    async close() {
      try {
        await Promise.race([send('Browser.close'), new Promise((resolve) => setTimeout(resolve, 3000))]);
      } catch {
        // already gone
      }
      child.kill();
      await exited;
      // Its helper processes may still be writing there for a moment (longer on a loaded machine).
      for (let attempt = 0; ; ++attempt) {
        try {
          rmSync(profile, { recursive: true, force: true });
          break;
        } catch (error) {
          if (attempt === 300) throw error;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
    },
  };
}

// Evaluates an expression in the page (awaiting a promise) and returns its value.
export async function evaluate(page, expression) {
  const { result, exceptionDetails } = await page.send('Runtime.evaluate',
    { expression, awaitPromise: true, returnByValue: true });
  if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
  return result.value;
}

// Opens a file in the page and resolves once it has loaded.
export async function open(page, url) {
  const loaded = new Promise((resolve) => page.on('Page.loadEventFired', resolve));
  await page.send('Page.enable');
  await page.send('Page.navigate', { url });
  await loaded;
}
