#include "platform/dynamic_library.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

DynamicLibrary::DynamicLibrary(const std::string& path) {
  handle_ = LoadLibraryW(WideFromUtf8(path).c_str());
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

const char* WebViewLibraryName() {
  return "tavuni_webview.dll";
}

}  // namespace orvanta::platform
