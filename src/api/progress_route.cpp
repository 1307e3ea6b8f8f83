// GET /api/progress: how far long work has come, for the screens to poll
// while the request that started it is still running.
#include <httplib.h>

#include <cmath>

#include "api/routes.h"
#include "base/progress.h"

namespace orvanta {

namespace {

// Flattens one job's status into the JSON the screens poll; a job with no percent or no time
// estimate sends null for that field rather than a number.
Json JobJson(const ProgressStatus& status) {
  Json job = Json::object();
  job["id"] = status.id;
  job["kind"] = status.kind;
  job["running"] = status.running;
  job["ok"] = status.ok;
  job["phase"] = status.phase;
  job["unit"] = status.unit;
  job["done"] = status.done;
  job["total"] = status.total;
  const std::optional<int> percent = status.Percent();
  job["percent"] = percent ? Json(*percent) : Json(nullptr);
  job["text"] = status.Text();
  // Rounded up, so 2.1 seconds left shows as 3, not 2.
  job["secondsLeft"] = status.seconds_left
                           ? Json(static_cast<long long>(std::ceil(*status.seconds_left)))
                           : Json(nullptr);
  // The cast drops the fraction: 59.9 seconds elapsed shows as 59.
  job["elapsedSeconds"] = static_cast<long long>(status.elapsed_seconds);
  job["message"] = status.message;
  return job;
}

}  // namespace

ApiAnswer RouteProgress(ProgressBoard& board, const httplib::Request& request) {
  const std::string id = request.get_param_value("id");
  const std::string kind = request.get_param_value("kind");
  std::optional<ProgressStatus> status;
  // An id takes precedence over a kind, and a lookup that finds nothing still answers ok, with
  // "job" set to null.
  if (!id.empty())
    status = board.Find(id);
  else if (!kind.empty())
    status = board.NewestRunning(kind);
  else
    return ErrorAnswer(400, "Ask for a job by its id or its kind.");
  Json out = OkObject();
  out["job"] = status ? JobJson(*status) : Json(nullptr);
  return OkAnswer(out);
}

}  // namespace orvanta
