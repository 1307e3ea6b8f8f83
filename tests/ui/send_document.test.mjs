// The message a document's "Send" proposes, and the WhatsApp hand-over link.
import assert from "node:assert/strict";
import { test } from "node:test";

import { documentMessage, whatsAppLink } from "../../ui/js/send_document.js";

test("send: each document's message carries its number, amount and date", () => {
  const cases = [
    [{ kind: "invoice", no: "INV-2026-0007", name: "Wanjiku", amount: "1160", due: "2026-12-31" }, "Duka Ltd",
      "Tax invoice INV-2026-0007 from Duka Ltd",
      "Dear Wanjiku, Duka Ltd tax invoice INV-2026-0007 for KES 1,160.00 is due on 31/12/2026. Thank you."],
    [{ kind: "invoice", no: "INV-2026-0008", name: "", amount: "50", due: "" }, "",
      "Tax invoice INV-2026-0008", "Tax invoice INV-2026-0008 for KES 50.00 is due. Thank you."],
    [{ kind: "receipt", no: "RCT-2026-0003", name: "Otieno", amount: "200", invoice: "INV-2026-0001" }, "Duka Ltd",
      "Receipt RCT-2026-0003 from Duka Ltd",
      "Dear Otieno, Duka Ltd received KES 200.00 with thanks (receipt RCT-2026-0003, invoice INV-2026-0001)."],
    [{ kind: "quotation", no: "QTN-2026-0002", name: "Otieno", amount: "2320", due: "2027-01-15" }, "Duka Ltd",
      "Quotation QTN-2026-0002 from Duka Ltd",
      "Dear Otieno, Duka Ltd quotation QTN-2026-0002 for KES 2,320.00 is valid until 15/01/2027."],
    [{}, "Duka Ltd", "", ""]
  ];
  for (const [facts, company, subject, message] of cases) {
    assert.deepEqual(documentMessage(facts, company), { subject, message }, JSON.stringify(facts));
  }
});

test("send: WhatsApp opens the chat of the number in its international form", () => {
  assert.equal(whatsAppLink("0712 000 001", "Pay & go? 100%"), "https://wa.me/254712000001?text=Pay%20%26%20go%3F%20100%25");
  assert.equal(whatsAppLink("+254 733-000002", "Hi"), "https://wa.me/254733000002?text=Hi");
});
