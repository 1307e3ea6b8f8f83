// Notices for the user: the notification list in data/ that the UI shows,
// and the desktop's own notice unless the user switched those off.
#include <stdexcept>
#include <string>

#include "base/clock.h"
#include "base/text_util.h"
#include "platform/desktop_notice.h"
#include "suite/integration_settings.h"
#include "suite/suite_context.h"
#include "suite/suite_json.h"

namespace orvanta {

namespace {

constexpr const char* kNotificationsFile = "tavuni_notifications.json";
constexpr size_t kNotificationsKept = 25;

// A boolean member, or the fallback.
bool FlagOr(const SuiteJson& object, const char* name, bool fallback) {
  const auto member = object.find(name);
  return member != object.end() && member->is_boolean() ? member->get<bool>() : fallback;
}

}  // namespace

SuiteJson TSuiteContext::Notifications(const SuiteLock& held) const {
  return ReadDataFile(held, kNotificationsFile, SuiteJson::array());
}

bool TSuiteContext::Notify(const std::string& title, const std::string& body, bool force,
                           const std::string& kind) {
  std::string heading = Trim(title);
  const std::string text = Trim(body);
  if (heading.empty()) heading = app_name_;
  if (text.empty()) return false;
  bool enabled = true;
  {
    const SuiteLock held = Lock();
    // Only the switch is needed: the record is read without opening its
    // secrets.
    enabled = IntegrationFlag(ReadDataFile(held, kIntegrationsFile, DefaultIntegrations()),
                              "notificationsEnabled");
    SuiteJson log = ReadDataFile(held, kNotificationsFile, SuiteJson::array());
    log.insert(log.begin(), SuiteJson{{"createdAt", FormatTimestamp(SystemLocalNow())},
                                      {"title", heading},
                                      {"body", text},
                                      {"kind", kind}});
    while (log.size() > kNotificationsKept) log.erase(log.end() - 1);
    // A list that cannot be written must not keep the notice off the
    // desktop, nor fail the background job that raised it.
    try {
      WriteDataFile(held, kNotificationsFile, log);
    } catch (const std::exception&) {
    }
  }
  if (!force && !enabled) return false;
  // Outside the lock: the desktop may take up to its time limit.
  return platform::ShowDesktopNotice(app_name_, heading, text);
}

void TSuiteContext::NotifyInBackground(std::string title, std::string body, std::string kind) {
  RunInBackground([this, title = std::move(title), body = std::move(body), kind = std::move(kind)] {
    Notify(title, body, false, kind);
  });
}

TSuiteAnswer TSuiteContext::RouteNotify(TSuiteRequest& request) {
  const SuiteJson& fields = request.body_object;
  const bool shown =
      Notify(Trim(TextMember(fields, "title", app_name_)),
             Trim(TextMember(fields, "body", "Desktop & mobile notification channel active.")),
             FlagOr(fields, "force", false), Trim(TextMember(fields, "kind", "info")));
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["osDelivered"] = shown;
  answer["message"] =
      std::string("Notification logged") +
      (shown ? " and dispatched to OS notification center" : " in app alert center") + ".";
  return {200, answer.dump(-1, ' ', false, SuiteJson::error_handler_t::replace)};
}

}  // namespace orvanta
