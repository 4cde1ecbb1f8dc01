/*
 * Keeps the state of one client handle behind one mutex and hands its messages to a window or a
 * callback. A request goes through BeginRequest, then SetHead and Progress while it transfers, and
 * End, which stores the body before the final message goes out, so a receiver can read the answer
 * from within it. Progress and End both report through Deliver, which lets go of the mutex while a
 * callback runs. Close sets a flag that silences later deliveries and waits on a condition
 * variable for callbacks on other threads.
 */
#include "platform/rozizuzu/client.h"

#include "platform/rozizuzu/response_headers.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rozizuzu {
namespace {

// strchr also matches the terminating zero of its list, so a zero byte counts as a token character
// here; callers must rule it out first.
bool IsTokenChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

UINT NotifyMessage() {
  // Windows returns the same number for the same string throughout a session, so a window that
  // registers the name itself gets a matching message.
  static const UINT message = RegisterWindowMessageA(ASYN_NOTIFY_MESSAGE_NAME);
  return message;
}

UINT ProgressMessage() {
  static const UINT message = RegisterWindowMessageA(ASYN_PROGRESS_MESSAGE_NAME);
  return message;
}

Client::Client(AsynClientHandle handle) : handle_(handle) {}

bool Client::AddHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c == 0 || !IsTokenChar(c)) return false;
  }
  for (unsigned char c : value) {
    // Tab passes, and so do bytes from 0x80 up; CR and LF are among the refused ones.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  next_headers_ += name + ": " + value + "\r\n";
  return true;
}

bool Client::BeginRequest(const Receiver& receiver, std::string* headers) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || running_) return false;
  running_ = true;
  receiver_ = receiver;
  code_ = 0;
  announced_ = 0;
  // No percentage equals -1, so even a first value of 0 is reported.
  last_percent_ = -1;
  raw_headers_.clear();
  body_.Clear();
  headers->swap(next_headers_);
  next_headers_.clear();
  return true;
}

void Client::AbandonRequest(std::string headers) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  // The returned headers go in front of any added in the meantime, which keeps the order in which
  // they were added.
  next_headers_ = std::move(headers) + next_headers_;
}

void Client::Close() {
  std::unique_lock<std::mutex> lock(mutex_);
  closed_ = true;
  const DWORD self = GetCurrentThreadId();
  // Entries of the calling thread are ignored, since a callback that closes its own handle would
  // otherwise wait for itself.
  callback_done_.wait(lock, [&] {
    return std::all_of(callback_threads_.begin(), callback_threads_.end(), [&](DWORD t) { return t == self; });
  });
}

void Client::SetHead(int code, int announced, std::string raw_headers) {
  std::lock_guard<std::mutex> lock(mutex_);
  code_ = code;
  announced_ = announced;
  raw_headers_ = std::move(raw_headers);
}

void Client::Progress(long long received, long long announced) {
  if (announced <= 0) return;
  // For example, 512 of 2048 bytes give 25; a body that outgrows its announced length stays at
  // 100.
  int percent = received >= announced ? 100 : static_cast<int>(received * 100 / announced);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!receiver_.progress || percent == last_percent_) return;
  last_percent_ = percent;
  Deliver(lock, ProgressMessage(), percent);
}

void Client::End(int status, BodyBuffer body) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (status == ASYN_STATUS_COMPLETED) body_ = std::move(body);
  // Cleared before delivery, so that the callback can already start the next request on this
  // handle.
  running_ = false;
  Deliver(lock, NotifyMessage(), status);
}

void Client::Deliver(std::unique_lock<std::mutex>& lock, UINT message, int value) {
  if (closed_) return;
  if (receiver_.window != nullptr) {
    // Posted under the lock: a Close on the window's thread then either comes first or finds it in the queue.
    PostMessageW(receiver_.window, message, static_cast<WPARAM>(value), reinterpret_cast<LPARAM>(handle_));
    return;
  }
  // Copied while locked, because a new BeginRequest may replace receiver_ once the mutex is
  // released.
  AsynHttpCallback callback = receiver_.callback;
  if (callback == nullptr) return;
  const DWORD self = GetCurrentThreadId();
  callback_threads_.push_back(self);
  lock.unlock();
  try {
    callback(message, value, handle_);
  } catch (...) {
    // A callback that throws still counts as returned.
  }
  lock.lock();
  // Removes a single entry: with nested callbacks on one thread, the outer call's entry has to
  // remain.
  callback_threads_.erase(std::find(callback_threads_.begin(), callback_threads_.end(), self));
  callback_done_.notify_all();
}

int Client::code() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return code_;
}

int Client::announced() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return announced_;
}

bool Client::CopyBody(void* buffer, int* length) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int size = static_cast<int>(body_.size());
  if (buffer != nullptr) {
    // A null buffer skips this and just asks for the size; a short one gets the needed size and no
    // bytes.
    if (*length < size) {
      *length = size;
      return false;
    }
    body_.Read(0, buffer, body_.size());
  }
  *length = size;
  return true;
}

bool Client::CopyBodyPart(int offset, void* buffer, int* length) const {
  if (offset < 0 || *length < 0 || (buffer == nullptr && *length > 0)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  *length = static_cast<int>(body_.Read(static_cast<std::size_t>(offset), buffer, static_cast<std::size_t>(*length)));
  return true;
}

bool Client::CopyHeader(const std::string& name, char* buffer, int* length) const {
  std::string value;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!FindResponseHeader(raw_headers_, name, &value)) return false;
  }
  // The size asked for includes the terminating zero, the size reported on success does not:
  // "text/html" needs 10 and returns 9.
  int needed = static_cast<int>(value.size()) + 1;
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    return false;
  }
  std::memcpy(buffer, value.c_str(), needed);
  *length = needed - 1;
  return true;
}

void Client::set_para(INT_PTR value) {
  std::lock_guard<std::mutex> lock(mutex_);
  para_ = value;
}

INT_PTR Client::para() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return para_;
}

}  // namespace rozizuzu
