// A shared library loaded by path for the length of one object's life.
#pragma once

#include <string>

namespace orvanta::platform {

class DynamicLibrary {
 public:
  explicit DynamicLibrary(const std::string& path);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

// The platform's file name for the embedded web view host library.
const char* WebViewLibraryName();

}  // namespace orvanta::platform
