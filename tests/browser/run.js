#!/usr/bin/env node
// Browser tests of the Orvanta UI against the real program.
//
//   node run.js /path/to/orvanta [--screenshots DIR] [--suite FILE] [--only TEXT]
//
// Every file ui_*.js here is a suite of tests; --suite runs one of them
// (CTest runs each suite as a test of its own, so that two can go at once),
// --only the tests whose name holds TEXT.
// Every test gets its own application folder (a copy of the ui/ folder beside
// the program) and its own engine process in headless mode; one headless
// Chromium with a fresh profile drives them all. Screenshots land in DIR
// (default: browser-screenshots beside the program). The last line reads
// "N passed, N failed"; the exit code is 0 only when nothing failed.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const net = require("net");
const { spawn } = require("child_process");

let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch (e) {
  console.error("playwright-core is not installed in tests/browser: run ./scripts/setup.sh --tests (or npm ci in tests/browser).");
  process.exit(2);
}

const CHROMIUM = process.env.ORVANTA_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

function parseArgs(argv) {
  const opts = { program: "", screenshots: "", suite: "", only: "" };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--screenshots") opts.screenshots = argv[++i] || "";
    else if (argv[i] === "--suite") opts.suite = argv[++i] || "";
    else if (argv[i] === "--only") opts.only = argv[++i] || "";
    else if (!opts.program) opts.program = argv[i];
  }
  if (!opts.program) {
    console.error("usage: node run.js /path/to/orvanta [--screenshots DIR] [--suite FILE] [--only TEXT]");
    process.exit(2);
  }
  opts.program = path.resolve(opts.program);
  opts.screenshots = path.resolve(opts.screenshots || path.join(path.dirname(opts.program), "browser-screenshots"));
  return opts;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Starts the program in headless mode in a fresh application folder and
// resolves once it prints the address it listens on.
async function startEngine(program, extraEnv = {}) {
  const appDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvanta-ui-"));
  const uiSource = path.join(path.dirname(program), "ui");
  if (!fs.existsSync(path.join(uiSource, "index.html"))) throw new Error("no ui/index.html beside " + program);
  fs.cpSync(uiSource, path.join(appDir, "ui"), { recursive: true });
  const port = await freePort();
  // Secrets the tests save are sealed with a key of the test's own, never the user's.
  // The maker's service is a closed port on this machine unless the run or
  // the test names one: no test reaches the real service.
  const env = Object.assign({}, process.env, {
    XDG_CONFIG_HOME: path.join(appDir, "config"),
    TAVUNI_API_BASE: process.env.TAVUNI_API_BASE || "http://127.0.0.1:9"
  }, extraEnv);
  const child = spawn(program, ["--headless", "--app-dir", appDir, "--port", String(port)], { stdio: ["ignore", "pipe", "pipe"], env });
  let output = "";
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the engine did not report its address within 20 s:\n" + output)), 20000);
    const onData = (chunk) => {
      output += chunk.toString();
      const m = output.match(/listening at (http:\/\/\S+?\/)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (c) => { output += c.toString(); });
    child.on("exit", (code) => { clearTimeout(timer); reject(new Error("the engine exited early (code " + code + "):\n" + output)); });
  });
  child.removeAllListeners("exit");
  return {
    url, appDir,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
        await exited;
        clearTimeout(timer);
      }
      fs.rmSync(appDir, { recursive: true, force: true });
    }
  };
}

// Every file of browser tests: ui_*.js beside this one.
const SUITES = fs.readdirSync(__dirname).filter((f) => /^ui_.*\.js$/.test(f)).sort();

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  fs.mkdirSync(opts.screenshots, { recursive: true });
  const files = opts.suite ? [path.basename(opts.suite)] : SUITES;
  for (const file of files) {
    if (!SUITES.includes(file)) {
      console.error("no suite " + file + " in " + __dirname);
      process.exit(2);
    }
  }
  const tests = files.flatMap((file) => require("./" + file)).filter((t) => !opts.only || t.name.includes(opts.only));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "orvanta-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS,
    viewport: { width: 1366, height: 900 }, acceptDownloads: true
  });
  let passed = 0, failed = 0;
  try {
    for (const t of tests) {
      const started = Date.now();
      let engine = null, page = null, prepared = {};
      const pageErrors = [];
      try {
        // A test may start services of its own first (stand-ins for the
        // outside world) and hand the engine their addresses:
        // before() -> { env: {NAME: value}, after: async () => {} }.
        if (t.before) prepared = (await t.before()) || {};
        engine = await startEngine(opts.program, prepared.env || {});
        page = await context.newPage();
        page.setDefaultTimeout(15000);
        page.on("pageerror", (e) => pageErrors.push(e.message));
        await page.setViewportSize({ width: 1366, height: 900 });
        await page.goto(engine.url);
        await t.run({ page, engine, screenshots: opts.screenshots, prepared });
        if (pageErrors.length) throw new Error("script errors in the page: " + pageErrors.join(" | "));
        passed++;
        console.log("[PASS] " + t.name + " (" + (Date.now() - started) + " ms)");
      } catch (e) {
        failed++;
        console.log("[FAIL] " + t.name + "\n       " + String(e && e.stack || e).split("\n").slice(0, 6).join("\n       "));
        if (page) {
          const shot = path.join(opts.screenshots, "FAILED-" + t.name.replace(/[^a-z0-9]+/gi, "_").slice(0, 60) + ".png");
          await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
          console.log("       screenshot: " + shot);
        }
      } finally {
        if (page) await page.close().catch(() => {});
        if (engine) await engine.stop().catch((e) => console.log("       engine stop: " + e.message));
        if (prepared.after) await prepared.after().catch((e) => console.log("       after: " + e.message));
      }
    }
  } finally {
    await context.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log("screenshots: " + opts.screenshots);
  console.log(passed + " passed, " + failed + " failed");
  process.exitCode = failed || !tests.length ? 1 : 0;
}

main().catch((e) => {
  console.error(e && e.stack || e);
  console.log("0 passed, 1 failed");
  process.exitCode = 1;
});
