#include "platform/secret_store.h"

namespace orvanta::platform {

bool IsProtectedSecret(std::string_view stored) {
  return stored.starts_with("enc:v1:") || stored.starts_with("dpapi:v1:");
}

}  // namespace orvanta::platform
