/*
 * Loads a library with dlopen, resolving all of its symbols at once and keeping them local, looks
 * exports up with dlsym and closes it on destruction.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace orvanta::platform {

DynamicLibrary::DynamicLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

const char* WebViewLibraryName() {
  return "tavuni_webview.so";
}

}  // namespace orvanta::platform
