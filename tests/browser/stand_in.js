// A stand-in for an outside service, for browser tests: an HTTP server on a
// free loopback port that records every request and answers through the
// test's handler: handler({ method, path, query, headers, body, json }) ->
// { status, body (object or text), type } or nothing for 404.
"use strict";

const http = require("http");

async function startStandIn(handler) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let raw = "";
    req.on("data", (c) => { raw += c; });
    req.on("end", async () => {
      const url = new URL(req.url, "http://127.0.0.1");
      let json = null;
      try { json = raw ? JSON.parse(raw) : null; } catch (e) { json = null; }
      const request = { method: req.method, path: url.pathname, query: url.searchParams, headers: req.headers, body: raw, json };
      requests.push(request);
      let answer;
      try { answer = (await handler(request)) || { status: 404, body: { ok: false } }; } catch (e) { answer = { status: 500, body: String(e) }; }
      const text = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
      res.writeHead(answer.status || 200, { "Content-Type": answer.type || "application/json" });
      res.end(text);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: "http://127.0.0.1:" + server.address().port,
    requests,
    requestsTo: (path) => requests.filter((r) => r.path === path),
    stop: () => new Promise((resolve) => server.close(() => resolve()))
  };
}

module.exports = { startStandIn };
