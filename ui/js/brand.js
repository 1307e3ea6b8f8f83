// The book's accent colour on the page.
import { validHex } from "./format.js";

export function applyBrand(color) {
  const c = validHex(color) ? color.trim() : "#047857";
  document.documentElement.style.setProperty("--accent", c);
}
