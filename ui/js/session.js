// The staff session of this browser tab. The token travels to the engine in
// the X-Tavuni-Session header of every API call (api.js); it lives in the
// tab's session storage, so closing the tab signs the device out.
const KEY = "orvanta.staffSession";

export const SESSION_HEADER = "X-Tavuni-Session";

export function sessionToken() {
  try { return sessionStorage.getItem(KEY) || ""; } catch (e) { return ""; }
}
export function setSessionToken(token) {
  try {
    if (token) sessionStorage.setItem(KEY, token);
    else sessionStorage.removeItem(KEY);
  } catch (e) { /* storage off: the session lasts as long as the page */ }
}
// The engine asked for a sign-in (staff access is on and this device has no
// valid session): the staff gate shows the sign-in screen.
export function signInNeeded() {
  window.dispatchEvent(new Event("orvanta:signin"));
}
