// The library between Init and Finalize: the WinINet session, the worker pool and the table of client handles.
#pragma once

#include "platform/rozizuzu/client.h"
#include "platform/rozizuzu/worker_pool.h"

#include <wininet.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace rozizuzu {

class Library : public std::enable_shared_from_this<Library> {
 public:
  // The library made ready by Start, null before Start and after Stop.
  static std::shared_ptr<Library> Current();
  // Init: makes the library ready unless it is; false when the session cannot be opened.
  static bool Start();
  // Finalize: closes every client, drops waiting requests and waits a few seconds for running ones. Requests
  // that are still running afterwards keep what they use alive until they have stopped.
  static void Stop();

  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  void SetThreadLimit(int count);
  AsynClientHandle CreateClient();
  // The client of a handle that is open, or null.
  std::shared_ptr<Client> Find(AsynClientHandle handle);
  // Removes the handle from the table and closes its client; false for an unknown handle.
  bool CloseClient(AsynClientHandle handle);
  // Starts the client's next request on a worker; false when the URL is no http or https URL, the client is
  // unknown, busy or closed, or the pool refuses.
  bool StartRequest(AsynClientHandle handle, const std::string& url, const Receiver& receiver);

 private:
  explicit Library(HINTERNET session);
  void Shutdown();
  // Lets at least count connections go to one server at once, so that WinINet does not hold back requests
  // that the pool runs side by side.
  void AllowConnectionsPerServer(int count);

  HINTERNET session_;
  WorkerPool pool_;
  std::mutex clients_mutex_;
  std::map<AsynClientHandle, std::shared_ptr<Client>> clients_;
};

}  // namespace rozizuzu
