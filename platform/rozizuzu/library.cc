#include "platform/rozizuzu/library.h"

#include "platform/rozizuzu/transfer.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace rozizuzu {
namespace {

constexpr int kDefaultThreads = 8;
constexpr int kMaxThreads = 256;
constexpr DWORD kConnectTimeoutMs = 20 * 1000;
constexpr DWORD kTransferTimeoutMs = 60 * 1000;
constexpr DWORD kStopWaitMs = 5 * 1000;
constexpr char kUserAgent[] = "RoZizuZu/1.0";

// Allocated once and never freed: the library may be asked for from any thread up to the end of the process,
// also while the process is ending and static objects are being destroyed.
std::mutex& CurrentMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<Library>& CurrentLibrary() {
  static std::shared_ptr<Library>* library = new std::shared_ptr<Library>;
  return *library;
}

// Handle values come from one counter for the whole process, so a handle closed (or from before a Finalize)
// never names a later client.
AsynClientHandle NextHandle() {
  static std::atomic<UINT_PTR> counter{0x10000};
  UINT_PTR value = counter.fetch_add(16);
  if (value == 0) value = counter.fetch_add(16);
  return reinterpret_cast<AsynClientHandle>(value);
}

void SetTimeout(HINTERNET session, DWORD option, DWORD value) {
  InternetSetOptionA(session, option, &value, sizeof(value));
}

}  // namespace

std::shared_ptr<Library> Library::Current() {
  std::lock_guard<std::mutex> lock(CurrentMutex());
  return CurrentLibrary();
}

bool Library::Start() {
  std::lock_guard<std::mutex> lock(CurrentMutex());
  if (CurrentLibrary()) return true;
  // The numbers are registered before any request can deliver one.
  NotifyMessage();
  ProgressMessage();
  HINTERNET session = InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (session == nullptr) return false;
  SetTimeout(session, INTERNET_OPTION_CONNECT_TIMEOUT, kConnectTimeoutMs);
  SetTimeout(session, INTERNET_OPTION_SEND_TIMEOUT, kTransferTimeoutMs);
  SetTimeout(session, INTERNET_OPTION_RECEIVE_TIMEOUT, kTransferTimeoutMs);
  CurrentLibrary().reset(new Library(session));
  CurrentLibrary()->AllowConnectionsPerServer(kDefaultThreads);
  return true;
}

void Library::Stop() {
  std::shared_ptr<Library> library;
  {
    std::lock_guard<std::mutex> lock(CurrentMutex());
    library.swap(CurrentLibrary());
  }
  if (library) library->Shutdown();
}

Library::Library(HINTERNET session) : session_(session), pool_(kDefaultThreads) {}

Library::~Library() { InternetCloseHandle(session_); }

void Library::Shutdown() {
  std::map<AsynClientHandle, std::shared_ptr<Client>> clients;
  {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    clients.swap(clients_);
  }
  for (auto& entry : clients) entry.second->Close();
  pool_.Shutdown(kStopWaitMs);
}

void Library::AllowConnectionsPerServer(int count) {
  for (DWORD option : {INTERNET_OPTION_MAX_CONNS_PER_SERVER, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER}) {
    DWORD current = 0;
    DWORD size = sizeof(current);
    if (InternetQueryOptionA(nullptr, option, &current, &size) && current >= static_cast<DWORD>(count)) continue;
    DWORD wanted = static_cast<DWORD>(count);
    InternetSetOptionA(nullptr, option, &wanted, sizeof(wanted));
  }
}

void Library::SetThreadLimit(int count) {
  count = std::min(count, kMaxThreads);
  pool_.SetLimit(count);
  AllowConnectionsPerServer(count);
}

AsynClientHandle Library::CreateClient() {
  AsynClientHandle handle = NextHandle();
  auto client = std::make_shared<Client>(handle);
  std::lock_guard<std::mutex> lock(clients_mutex_);
  clients_[handle] = std::move(client);
  return handle;
}

std::shared_ptr<Client> Library::Find(AsynClientHandle handle) {
  std::lock_guard<std::mutex> lock(clients_mutex_);
  auto it = clients_.find(handle);
  return it == clients_.end() ? nullptr : it->second;
}

bool Library::CloseClient(AsynClientHandle handle) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    auto it = clients_.find(handle);
    if (it == clients_.end()) return false;
    client = std::move(it->second);
    clients_.erase(it);
  }
  client->Close();
  return true;
}

bool Library::StartRequest(AsynClientHandle handle, const std::string& url, const Receiver& receiver) {
  std::shared_ptr<Client> client = Find(handle);
  RequestUrl parts;
  if (!client || !ParseRequestUrl(url, &parts)) return false;
  std::string headers;
  if (!client->BeginRequest(receiver, &headers)) return false;
  // The job holds the library, so that the session stays open for it even past a Finalize.
  std::shared_ptr<Library> self = shared_from_this();
  bool queued =
      pool_.Submit([self, client, parts, headers] { RunTransfer(self->session_, *client, parts, headers); });
  if (!queued) client->AbandonRequest(std::move(headers));
  return queued;
}

}  // namespace rozizuzu
