// The machine identity and the small system queries that the usage reports carry: the address of a physical
// network adapter, the country code of the regional settings, the major version of Internet Explorer and the
// file version of a module. None of them fails outward: a missing source gives an empty (or fixed) text.
// They run on the UI thread; nothing here is locked.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The machine id once found (12 lower-case hexadecimal digits); empty until a search has found one.
extern std::wstring g_machineId;

// One network adapter as the machine-id search weighs it.
struct AdapterRecord {
  bool physical = false;           // IsPhysicalAdapter's answer for it
  DWORD mediaSubType = 0;          // 2 is how Windows marks a wireless adapter
  unsigned char address[6] = {};   // the first six bytes of its hardware address
};

// The id that the adapters give in their order: the address ("%02x" six times) of the first physical adapter
// with a non-zero address whose media subtype is not 2, else of the last such adapter with subtype 2; empty
// when there is none.
std::wstring SelectMachineId(const std::vector<AdapterRecord>& adapters);

// g_machineId when it is set; otherwise the adapters of GetAdaptersInfo (bound at run time from Iphlpapi.dll)
// weighed by SelectMachineId, kept in g_machineId when one qualifies. Empty without the library, when the
// adapter list cannot be read, or without a physical adapter, and then the next call searches again.
std::wstring GetMachineId();

// True when the adapter of that name (ANSI, as GetAdaptersInfo gives it) is a present network device on a bus:
// the PnpInstanceID of its Connection key under the network class key equals, byte for byte, the instance id
// of a present device of the network adapter class whose bus number can be read and is not 0xFFFFFFFF. The
// key's MediaSubType goes to *mediaSubType when it is there (else *mediaSubType keeps what the caller put
// there). False for a null name or out value, or when the device set, the key or the instance id cannot be had.
bool IsPhysicalAdapter(const char* adapterName, DWORD* mediaSubType);

// The value iCountry of HKEY_CURRENT_USER\Control Panel\International; empty without the value; "unknow" when
// the key does not open.
std::wstring GetCountryCode();

// The text before the first "." of svcVersion under HKEY_LOCAL_MACHINE\Software\Microsoft\Internet Explorer,
// or of Version when svcVersion is empty or missing; empty without the key or both values.
std::wstring GetIEMajorVersion();

// out := the fixed file version of the module at path as "major.minor.build.revision" and 1; out empty and 0
// for a null path or when the file has no version resource (or it cannot be read).
int GetFileVersionText(const wchar_t* path, std::wstring& out);
