#include "platform/secret_store.h"

namespace orvanta::platform {

bool IsProtectedSecret(std::string_view stored) {
  return stored.starts_with("enc:v1:") || stored.starts_with("dpapi:v1:");
}

bool IsUnopenableSecret(std::string_view stored) {
  // Nothing empty is ever sealed, so an empty opening is a failed one.
  return IsProtectedSecret(stored) && OpenSecret(stored).empty();
}

}  // namespace orvanta::platform
