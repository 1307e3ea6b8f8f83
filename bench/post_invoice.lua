-- wrk script: every request posts a credit invoice to /api/invoice; the
-- answer carries both renderings (the A4 page and the 80 mm slip).
--   wrk -t2 -c16 -d20s -s bench/post_invoice.lua http://127.0.0.1:PORT/api/invoice
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"customerName":"Wanjiku Traders Ltd","customerKraPin":"P051234567X",' ..
           '"customerContact":"+254712345678","itemSummary":"Maize flour 90 kg bags",' ..
           '"taxMode":"VAT_16_EXCL","tenderMode":"CREDIT_INVOICE","amountInputKES":10000}'

done = function(summary, latency, requests)
  io.write(string.format("answers other than 2xx/3xx: %d\n", summary.errors.status))
end
