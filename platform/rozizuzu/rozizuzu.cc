// The exported functions: each finds the open client of its handle and forwards to it, and none lets an
// exception out.
#include "platform/rozizuzu/rozizuzu.h"

#include "platform/rozizuzu/library.h"

#include <memory>
#include <string>

using rozizuzu::Client;
using rozizuzu::Library;
using rozizuzu::Receiver;

namespace {

// The shared pointer keeps the client object alive for the rest of the caller's work, even if
// another thread closes the handle meanwhile. Null when the library is not ready or does not know
// the handle.
std::shared_ptr<Client> FindClient(AsynClientHandle handle) {
  std::shared_ptr<Library> library = Library::Current();
  return library ? library->Find(handle) : nullptr;
}

// Common end of both request functions, which differ in the Receiver they fill. A null or empty
// URL is turned away here, before the library is asked.
int StartRequest(AsynClientHandle handle, const char* url, const Receiver& receiver) {
  if (url == nullptr || *url == '\0') return 0;
  std::shared_ptr<Library> library = Library::Current();
  return library && library->StartRequest(handle, url, receiver) ? 1 : 0;
}

}  // namespace

extern "C" {

int __stdcall Init(void) {
  try {
    return Library::Start() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// There is no return value, so a failure inside Stop ends here without a report.
void __stdcall Finalize(void) {
  try {
    Library::Stop();
  } catch (...) {
  }
}

int __stdcall SetTotalThreadCount(int count) {
  try {
    std::shared_ptr<Library> library = Library::Current();
    // Zero and negative counts are refused here; a large count is passed on as it is to
    // SetThreadLimit.
    if (!library || count < 1) return 0;
    library->SetThreadLimit(count);
    return 1;
  } catch (...) {
    return 0;
  }
}

AsynClientHandle __stdcall CreateAsynHttpClient(int reserved) {
  try {
    std::shared_ptr<Library> library = Library::Current();
    // The reserved argument is not looked at.
    return library ? library->CreateClient() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int __stdcall CloseAsynClientHandle(AsynClientHandle client) {
  try {
    std::shared_ptr<Library> library = Library::Current();
    return library && library->CloseClient(client) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int __stdcall AddHeader(AsynClientHandle client, const char* name, const char* value) {
  try {
    if (name == nullptr || value == nullptr) return 0;
    std::shared_ptr<Client> found = FindClient(client);
    return found && found->AddHeader(name, value) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int __stdcall KzHttpRequest(AsynClientHandle client, const char* url, HWND receiver, int reserved1, int reserved2,
                            int reserved3, int reserved4, int reserved5, int flags) {
  try {
    // The window is tested once, before the request starts; it may still be destroyed while the
    // request runs.
    if (receiver == nullptr || !IsWindow(receiver)) return 0;
    Receiver to;
    to.window = receiver;
    // One bit decides: flags 1 or 3 turn progress on, 0 or 2 leave it off, and other bits are
    // ignored.
    to.progress = (flags & ASYN_REQUEST_PROGRESS) != 0;
    return StartRequest(client, url, to);
  } catch (...) {
    return 0;
  }
}

int __stdcall KzHttpRequestByCallBack(AsynClientHandle client, const char* url, AsynHttpCallback callback,
                                      int reserved1, int reserved2, int reserved3, int reserved4, int reserved5,
                                      int flags) {
  try {
    // The callback takes the place of the window here, so a null one is refused before anything
    // starts.
    if (callback == nullptr) return 0;
    Receiver to;
    to.callback = callback;
    to.progress = (flags & ASYN_REQUEST_PROGRESS) != 0;
    return StartRequest(client, url, to);
  } catch (...) {
    return 0;
  }
}

int __stdcall GetResponseCode(AsynClientHandle client, int* code) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    // On a zero return from this check *code keeps the caller's value, so a caller can preset it
    // to tell a refusal from a real 0.
    if (!found || code == nullptr) return 0;
    *code = found->code();
    return 1;
  } catch (...) {
    return 0;
  }
}

int __stdcall GetNamedDataLength(AsynClientHandle client, int* length) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    if (!found || length == nullptr) return 0;
    *length = found->announced();
    return 1;
  } catch (...) {
    return 0;
  }
}

int __stdcall GetDownloadData(AsynClientHandle client, void* buffer, int* length) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    if (!found || length == nullptr) return 0;
    // A null buffer is passed on and not refused, because it is how a caller asks for the length.
    // The length pointer is needed in both uses: it brings the buffer's size in and takes the
    // body's length out.
    return found->CopyBody(buffer, length) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int __stdcall GetDownloadDataAt(AsynClientHandle client, int offset, void* buffer, int* length) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    if (!found || length == nullptr) return 0;
    // The offset, the buffer and the value of *length are judged by CopyBodyPart; only the handle
    // and the length pointer are checked here.
    return found->CopyBodyPart(offset, buffer, length) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int __stdcall GetResponseHeaderValue(AsynClientHandle client, const char* name, char* buffer, int* length) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    if (!found || name == nullptr || length == nullptr) return 0;
    // The buffer is handed on unchecked, together with its size in *length.
    return found->CopyHeader(name, buffer, length) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int __stdcall SetPara(AsynClientHandle client, INT_PTR value) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    if (!found) return 0;
    // The value is kept with the client, so it can no longer be read once the handle is closed.
    found->set_para(value);
    return 1;
  } catch (...) {
    return 0;
  }
}

int __stdcall GetPara(AsynClientHandle client, INT_PTR* value) {
  try {
    std::shared_ptr<Client> found = FindClient(client);
    if (!found || value == nullptr) return 0;
    *value = found->para();
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
