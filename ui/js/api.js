// The engine's JSON API: every call shows the progress bar and turns a
// refusal or an unreachable engine into an ApiError with a message to show.
import { $ } from "./dom.js";
import { SESSION_HEADER, sessionToken, signInNeeded } from "./session.js";

export class ApiError extends Error {
  // `data`: the engine's answer when it gave one (a lock-out's wait, a
  // refusal's flags).
  constructor(message, status, data) { super(message); this.status = status; this.data = data || null; }
}
let pending = 0;
function busy(on) {
  pending += on ? 1 : -1;
  $("progress").classList.toggle("on", pending > 0);
}
// `options.background`: a refresh the page makes on its own, which does not
// count as someone using it (an idle session still ends).
export async function api(method, path, body, options) {
  busy(true);
  // The session this request went with: its refusal signs the tab out only
  // while the tab still holds that session, so an answer to a request sent
  // before a sign-in does not undo the sign-in.
  const token = sessionToken();
  try {
    let res;
    try {
      const init = { method, cache: "no-store", headers: {} };
      if (token) init.headers[SESSION_HEADER] = token;
      if (options && options.background) init.headers["X-Tavuni-Background"] = "1";
      if (body !== undefined) {
        init.headers["Content-Type"] = "application/json";
        init.body = JSON.stringify(body);
      }
      res = await fetch(path, init);
    } catch (e) {
      throw new ApiError("The Orvanta engine could not be reached. Check that the program is still running, then try again.", 0);
    }
    const text = await res.text();
    let data = null;
    try { data = JSON.parse(text); } catch (e) { data = null; }
    if (!data || typeof data !== "object") {
      throw new ApiError("The engine gave an unexpected answer (HTTP status " + res.status + "). Please try again.", res.status);
    }
    // Answers carry "ok" first; the state snapshot is a plain object without it.
    if (!res.ok || data.ok === false) {
      if (res.status === 401 && data.rbacRequired === true && sessionToken() === token) signInNeeded();
      const msg = typeof data.error === "string" && data.error.trim() ? data.error
        : "The engine refused the request (HTTP status " + res.status + ").";
      throw new ApiError(msg, res.status, data);
    }
    return data;
  } finally {
    busy(false);
  }
}

