// What a UI package reader asks of the view that owns it.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

// Buffers that pass between a bundle and its view come from malloc and are freed by their receiver.
struct FreeDeleter {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using BundleBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

class HtmlBundleOwner {
 public:
  // Turns a UTF-8 HTML text into the text the engine gets; false: use the input unchanged.
  virtual bool TranslateHtml(const std::string& input, std::string& output) = 0;
  // Data for a package entry that the file package lacks; a buffer given out is the bundle's to free.
  virtual bool LoadPackageFallback(const wchar_t* entry, unsigned char** data, unsigned int* size) = 0;
  // Data for a local file or folder page that does not exist.
  virtual bool LoadLocalFallback(const wchar_t* path, unsigned char** data, unsigned int* size) = 0;
  // Data of an add-on ("kzaddon://<addon>?<path>").
  virtual bool LoadAddonData(const wchar_t* addon, const wchar_t* path, unsigned char** data,
                             unsigned int* size) = 0;

 protected:
  ~HtmlBundleOwner() = default;
};
