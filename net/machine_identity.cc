/*
 * Gathers facts about the machine from the registry, the device list, the adapter list and version
 * resources. For the machine id, GetMachineId lists the adapters, IsPhysicalAdapter checks each
 * one against the present network devices, and SelectMachineId picks one address, which is then
 * kept in g_machineId. The scoped classes release keys, device sets and libraries on every return
 * path. Text values go through one registry reader that leaves its output empty on failure, which
 * lets callers ignore its result.
 */
#include "net/machine_identity.h"

#include <iphlpapi.h>
#include <rpc.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/text_helpers.h"

std::wstring g_machineId;

namespace {

// The device setup class of network adapters, and where its adapters keep their connection settings.
const char kNetworkClassGuid[] = "4D36E972-E325-11CE-BFC1-08002BE10318";
const wchar_t kNetworkClassKey[] = L"System\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

constexpr DWORD kWirelessMediaSubType = 2;
// Device instance ids are at most 200 characters.
constexpr DWORD kInstanceIdChars = 260;
// GetAdaptersInfo's first try; most machines' adapter lists fit.
constexpr ULONG kFirstAdapterListBytes = 640;

using GetAdaptersInfoFunction = DWORD(WINAPI*)(PIP_ADAPTER_INFO, PULONG);

// Owns at most one registry key and closes it at the end of the scope. Copying is disabled because
// two owners would close the same key twice.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  ~ScopedRegKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;

  // Opens root\path for reading; false when it does not open.
  bool Open(HKEY root, const std::wstring& path) {
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class ScopedDeviceInfoSet {
 public:
  explicit ScopedDeviceInfoSet(HDEVINFO set) : set_(set) {}
  ~ScopedDeviceInfoSet() {
    if (valid()) SetupDiDestroyDeviceInfoList(set_);
  }
  ScopedDeviceInfoSet(const ScopedDeviceInfoSet&) = delete;
  ScopedDeviceInfoSet& operator=(const ScopedDeviceInfoSet&) = delete;

  // SetupAPI reports failure with INVALID_HANDLE_VALUE rather than null; both count as no set, and
  // neither is destroyed.
  bool valid() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

// Keeps the library loaded for the object's life. A function obtained from Find may be called only
// while the object exists, so ListAdapters holds it as a local until its calls are done.
class ScopedLibrary {
 public:
  explicit ScopedLibrary(const wchar_t* name) : module_(LoadLibraryW(name)) {}
  ~ScopedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;

  FARPROC Find(const char* name) const { return module_ != nullptr ? GetProcAddress(module_, name) : nullptr; }

 private:
  HMODULE module_;
};

// *out := the string value (REG_SZ or REG_EXPAND_SZ, unexpanded) up to its first NUL, of whatever length; true
// when it was read. A value that grows between the size query and the read is read again.
bool ReadRegistryText(HKEY key, const wchar_t* name, std::wstring* out) {
  out->clear();
  DWORD type = 0;
  DWORD bytes = 0;
  // Without a buffer this only asks for the type and the size in bytes.
  LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  for (int attempt = 0; attempt < 4 && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA); ++attempt) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // One unit more than the value's bytes, so that a value stored without its terminator still ends in one.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
    // The last unit is kept out of the capacity and stays zero. "86" stored with its terminator
    // takes 6 bytes: the buffer gets 6 / 2 + 2 = 5 units and the read may fill 8 bytes, leaving
    // the fifth unit as the terminator.
    DWORD capacity = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &capacity);
    if (status == ERROR_SUCCESS) {
      // The type is checked again because the value may have been replaced since the size query.
      if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
      out->assign(buffer.data());
      return true;
    }
    // After ERROR_MORE_DATA this is the size now needed, used for the next buffer. Other errors
    // end the loop through its condition.
    bytes = capacity;
  }
  return false;
}

// The adapters of GetAdaptersInfo in its order, each weighed by IsPhysicalAdapter; false when the function is
// missing or the list cannot be read.
bool ListAdapters(std::vector<AdapterRecord>* adapters) {
  ScopedLibrary library(L"Iphlpapi.dll");
  auto getAdaptersInfo = reinterpret_cast<GetAdaptersInfoFunction>(library.Find("GetAdaptersInfo"));
  if (getAdaptersInfo == nullptr) return false;
  ULONG bytes = kFirstAdapterListBytes;
  std::vector<IP_ADAPTER_INFO> list;
  DWORD status = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 2 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    // Whole structures give the list its alignment, and the added one makes up for the division
    // rounding down, so the buffer is never smaller than asked for.
    list.assign(bytes / sizeof(IP_ADAPTER_INFO) + 1, IP_ADAPTER_INFO());
    // Tells the call the real capacity. On overflow it comes back as the size needed, and the
    // second attempt allocates that.
    bytes = static_cast<ULONG>(list.size() * sizeof(IP_ADAPTER_INFO));
    status = getAdaptersInfo(list.data(), &bytes);
  }
  if (status != NO_ERROR) return false;
  // The entries are chained by pointers into the buffer, so the walk follows Next instead of the
  // vector's count, and the vector must stay unchanged meanwhile.
  for (const IP_ADAPTER_INFO* adapter = list.data(); adapter != nullptr; adapter = adapter->Next) {
    AdapterRecord record;
    record.physical = IsPhysicalAdapter(adapter->AdapterName, &record.mediaSubType);
    std::memcpy(record.address, adapter->Address, sizeof(record.address));
    adapters->push_back(record);
  }
  return true;
}

}  // namespace

std::wstring SelectMachineId(const std::vector<AdapterRecord>& adapters) {
  std::wstring id;
  for (const AdapterRecord& adapter : adapters) {
    if (!adapter.physical) continue;
    const unsigned char* a = adapter.address;
    // The OR of the six bytes is zero only when each of them is zero; such an address identifies
    // nothing.
    if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0) continue;
    wchar_t text[16];
    // Six bytes give 12 digits, which fit with the terminator into 16 units.
    swprintf(text, 16, L"%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    // Overwrites an earlier wireless choice. With wireless ...01 then wired ...02 the id ends in
    // 02; with two wireless adapters the later one stands.
    id = text;
    // A wireless adapter's address stands only until a wired one is found.
    if (adapter.mediaSubType != kWirelessMediaSubType) break;
  }
  return id;
}

std::wstring GetMachineId() {
  if (!g_machineId.empty()) return g_machineId;
  std::vector<AdapterRecord> adapters;
  // An empty selection leaves g_machineId empty, which is what makes the next call search again.
  if (ListAdapters(&adapters)) g_machineId = SelectMachineId(adapters);
  return g_machineId;
}

bool IsPhysicalAdapter(const char* adapterName, DWORD* mediaSubType) {
  if (adapterName == nullptr || mediaSubType == nullptr) return false;
  GUID networkClass;
  if (UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(kNetworkClassGuid)), &networkClass) != RPC_S_OK) {
    return false;
  }
  // Only devices present now are listed, so an adapter that was removed but is still registered
  // finds no match below.
  ScopedDeviceInfoSet devices(SetupDiGetClassDevsW(&networkClass, nullptr, nullptr, DIGCF_PRESENT));
  if (!devices.valid()) return false;

  ScopedRegKey connection;
  std::wstring pnpInstanceId;
  // The adapter name goes into the path as it is, forming ...\<name>\Connection. The value is read
  // only after the key has opened.
  if (!connection.Open(HKEY_LOCAL_MACHINE,
                       std::wstring(kNetworkClassKey) + L"\\" + MultiByteToWide(CP_ACP, adapterName) + L"\\Connection") ||
      !ReadRegistryText(connection.get(), L"PnpInstanceID", &pnpInstanceId)) {
    return false;
  }
  DWORD subType = 0;
  DWORD size = sizeof(subType);
  DWORD type = 0;
  // A value of another type or size is ignored. The subtype is handed out before the device
  // search, so it may be set even when the answer is false.
  if (RegQueryValueExW(connection.get(), L"MediaSubType", nullptr, &type, reinterpret_cast<BYTE*>(&subType), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof(subType)) {
    *mediaSubType = subType;
  }

  SP_DEVINFO_DATA device = {};
  // SetupAPI refuses the structure unless its size is filled in.
  device.cbSize = sizeof(device);
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices.get(), index, &device); ++index) {
    wchar_t instanceId[kInstanceIdChars] = {};
    DWORD busNumber = 0;
    // A device whose id or bus number cannot be read is passed over and the search goes on.
    if (SetupDiGetDeviceInstanceIdW(devices.get(), &device, instanceId, kInstanceIdChars, nullptr) &&
        SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_BUSNUMBER, nullptr,
                                          reinterpret_cast<BYTE*>(&busNumber), sizeof(busNumber), nullptr) &&
        busNumber != 0xFFFFFFFF && pnpInstanceId == instanceId) {
      return true;
    }
  }
  return false;
}

std::wstring GetCountryCode() {
  ScopedRegKey international;
  if (!international.Open(HKEY_CURRENT_USER, L"Control Panel\\International")) return L"unknow";
  std::wstring country;
  ReadRegistryText(international.get(), L"iCountry", &country);
  return country;
}

std::wstring GetIEMajorVersion() {
  ScopedRegKey explorer;
  if (!explorer.Open(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer")) return std::wstring();
  std::wstring version;
  ReadRegistryText(explorer.get(), L"svcVersion", &version);
  if (version.empty()) ReadRegistryText(explorer.get(), L"Version", &version);
  // Without a dot, find gives npos and substr keeps the whole text: "11.0.9600.1" gives "11" and
  // "12" stays "12".
  return version.substr(0, version.find(L'.'));
}

int GetFileVersionText(const wchar_t* path, std::wstring& out) {
  out.clear();
  if (path == nullptr) return 0;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return 0;
  std::vector<unsigned char> block;
  try {
    block.resize(size);
  } catch (const std::bad_alloc&) {
    // Lack of memory is reported like a missing version resource, so no exception reaches the
    // caller from this allocation.
    return 0;
  }
  // Will point into block, so it is valid only while block lives.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoLength = 0;
  if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoLength) || info == nullptr ||
      infoLength < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  // Each DWORD packs two numbers, high word first: 0x00040001 and 0x00020BB8 give "4.1.2.3000".
  FormatWide(out, L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
             HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return 1;
}
