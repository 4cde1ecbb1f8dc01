// The VALUE functions: a tagged value whose string form is owned by the value and freed by ValueClear.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/kzui/htmlayout.h"

namespace {

struct StringData {
  std::wstring text;
};

// The value's 64-bit data field holds the pointer, which is meaningful only while the type is
// T_STRING; callers check that first.
StringData* StringOf(const VALUE* v) { return reinterpret_cast<StringData*>(static_cast<uintptr_t>(v->d)); }

}  // namespace

// Overwrites the value without freeing anything, so it is for raw memory; a value that may own a
// string goes through ValueClear.
HLAPI UINT __stdcall ValueInit(VALUE* pval) {
  if (!pval) return HV_BAD_PARAMETER;
  pval->t = T_UNDEFINED;
  pval->u = 0;
  pval->d = 0;
  return HV_OK;
}

HLAPI UINT __stdcall ValueClear(VALUE* pval) {
  if (!pval) return HV_BAD_PARAMETER;
  if (pval->t == T_STRING) delete StringOf(pval);
  return ValueInit(pval);
}

HLAPI UINT __stdcall ValueCopy(VALUE* pdst, const VALUE* psrc) {
  if (!pdst || !psrc) return HV_BAD_PARAMETER;
  // Without this return, copying a value onto itself would put a second string in place for no
  // gain.
  if (pdst == psrc) return HV_OK;
  VALUE copy = *psrc;
  // The destination gets a string of its own, made before the old content is cleared, so both
  // values can be cleared independently.
  if (psrc->t == T_STRING) copy.d = reinterpret_cast<uintptr_t>(new StringData(*StringOf(psrc)));
  ValueClear(pdst);
  *pdst = copy;
  return HV_OK;
}

HLAPI UINT __stdcall ValueType(const VALUE* pval, UINT* pType, UINT* pUnits) {
  if (!pval) return HV_BAD_PARAMETER;
  if (pType) *pType = pval->t;
  if (pUnits) *pUnits = pval->u;
  return HV_OK;
}

HLAPI UINT __stdcall ValueIntData(const VALUE* pval, INT* pData) {
  if (!pval || !pData) return HV_BAD_PARAMETER;
  if (pval->t != T_INT && pval->t != T_BOOL) return HV_INCOMPATIBLE_TYPE;
  *pData = static_cast<INT>(static_cast<int64_t>(pval->d));
  return HV_OK;
}

HLAPI UINT __stdcall ValueIntDataSet(VALUE* pval, INT data, UINT type, UINT units) {
  if (!pval) return HV_BAD_PARAMETER;
  ValueClear(pval);
  pval->t = (type == T_BOOL) ? T_BOOL : T_INT;
  pval->u = units;
  // Negative numbers are sign-extended to 64 bits, and a boolean is reduced to 0 or 1: data 5 with
  // T_BOOL stores 1.
  pval->d = static_cast<UINT64>(static_cast<int64_t>(type == T_BOOL ? (data != 0) : data));
  return HV_OK;
}

// Hands out a pointer into the value's own string; it ends when the value is cleared or set again.
HLAPI UINT __stdcall ValueStringData(const VALUE* pval, LPCWSTR* pChars, UINT* pNumChars) {
  if (!pval || !pChars) return HV_BAD_PARAMETER;
  if (pval->t != T_STRING) return HV_INCOMPATIBLE_TYPE;
  const StringData* s = StringOf(pval);
  *pChars = s->text.c_str();
  if (pNumChars) *pNumChars = static_cast<UINT>(s->text.size());
  return HV_OK;
}

HLAPI UINT __stdcall ValueStringDataSet(VALUE* pval, LPCWSTR chars, UINT numChars, UINT units) {
  if (!pval) return HV_BAD_PARAMETER;
  StringData* s = new StringData();
  // A count of UINT(-1) means zero-terminated text. The new string is built before ValueClear, so
  // chars may point into the value's present string.
  if (chars) s->text.assign(chars, numChars == UINT(-1) ? wcslen(chars) : numChars);
  ValueClear(pval);
  pval->t = T_STRING;
  pval->u = units;
  pval->d = reinterpret_cast<uintptr_t>(s);
  return HV_OK;
}

// Converts in place. A string keeps its units, the other types end with units 0, and a type
// without a case, such as undefined, becomes the empty string.
HLAPI UINT __stdcall ValueToString(VALUE* pval) {
  if (!pval) return HV_BAD_PARAMETER;
  std::wstring text;
  switch (pval->t) {
    case T_STRING: return HV_OK;
    case T_BOOL: text = pval->d ? L"true" : L"false"; break;
    case T_INT: text = std::to_wstring(static_cast<INT>(static_cast<int64_t>(pval->d))); break;
    case T_FLOAT: {
      double f;
      // The data field holds the bits of a double, so they are copied, not converted; 1.5 is then
      // written as "1.500000".
      std::memcpy(&f, &pval->d, sizeof f);
      text = std::to_wstring(f);
      break;
    }
    case T_NULL: text = L"null"; break;
    default: break;
  }
  return ValueStringDataSet(pval, text.c_str(), static_cast<UINT>(text.size()), 0);
}
