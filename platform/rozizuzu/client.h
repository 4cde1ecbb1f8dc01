// One client handle of the library: the headers for its next request, where the running request reports to,
// and the answer of the last request. Every member may be called from any thread.
#pragma once

#include "platform/rozizuzu/body_buffer.h"
#include "platform/rozizuzu/rozizuzu.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace rozizuzu {

// The receiver of a request's messages: a window (messages posted) or a callback (called on the worker).
struct Receiver {
  HWND window = nullptr;
  AsynHttpCallback callback = nullptr;
  bool progress = false;
};

class Client {
 public:
  explicit Client(AsynClientHandle handle);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  AsynClientHandle handle() const { return handle_; }

  // Adds "name: value" for the next request; false for a name that is not an HTTP token or a value with a
  // control character (which could end the header line and smuggle in another one).
  bool AddHeader(const std::string& name, const std::string& value);
  // Marks the start of a request to the receiver and hands over the headers added since the last request;
  // the last answer is forgotten. False when the handle is closed or a request runs.
  bool BeginRequest(const Receiver& receiver, std::string* headers);
  // Undoes BeginRequest for a request that could not be queued; the headers go back for the next one.
  void AbandonRequest(std::string headers);

  // Nothing is delivered once Close has returned, and a running transfer stops at its next step. When a
  // callback of this handle runs on another thread, Close waits for it to return.
  void Close();
  bool closed() const { return closed_.load(); }

  // Transfer side: the answer's head, the body's progress, and the end (the body kept only when completed).
  void SetHead(int code, int announced, std::string raw_headers);
  void Progress(long long received, long long announced);
  void End(int status, BodyBuffer body);

  // Reader side (rozizuzu.h describes the contracts).
  int code() const;
  int announced() const;
  bool CopyBody(void* buffer, int* length) const;
  bool CopyBodyPart(int offset, void* buffer, int* length) const;
  bool CopyHeader(const std::string& name, char* buffer, int* length) const;
  void set_para(INT_PTR value);
  INT_PTR para() const;

 private:
  // Delivers a message to the receiver unless closed; called with lock held, which it releases.
  void Deliver(std::unique_lock<std::mutex>& lock, UINT message, int value);

  const AsynClientHandle handle_;
  std::atomic<bool> closed_{false};
  mutable std::mutex mutex_;
  std::condition_variable callback_done_;
  // Threads inside a callback of this handle (more than one when a callback started the next request).
  std::vector<DWORD> callback_threads_;
  std::string next_headers_;
  Receiver receiver_;
  bool running_ = false;
  int code_ = 0;
  int announced_ = 0;
  int last_percent_ = -1;
  std::string raw_headers_;
  BodyBuffer body_;
  INT_PTR para_ = 0;
};

// The registered numbers of the two messages.
UINT NotifyMessage();
UINT ProgressMessage();

}  // namespace rozizuzu
