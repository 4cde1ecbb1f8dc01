// The Authenticode half of the package checks: whether a file's signature verifies, and whether its signer is
// the maker.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <memory>
#include <new>

#include "build_settings.h"
#include "net/package_verification.h"

// The empty wide literal in front makes the whole concatenation wide, so the build setting may be
// a plain narrow literal. The extern declaration in the header gives this const pointer external
// linkage; without it the name would be local to this source.
const wchar_t* const g_makerSignerName = L"" HARBEX_MAKER_SIGNER_NAME;

namespace {

// What CryptQueryObject hands out for an embedded signature; released when it goes.
class SignatureObjects {
 public:
  SignatureObjects() = default;
  ~SignatureObjects() {
    if (message) CryptMsgClose(message);
    if (store) CertCloseStore(store, 0);
  }
  // A copy would close the same two handles a second time.
  SignatureObjects(const SignatureObjects&) = delete;
  SignatureObjects& operator=(const SignatureObjects&) = delete;

  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
};

// Frees a certificate context when it goes.
class ScopedCertificate {
 public:
  explicit ScopedCertificate(PCCERT_CONTEXT certificate) : certificate_(certificate) {}
  ~ScopedCertificate() {
    if (certificate_) CertFreeCertificateContext(certificate_);
  }
  ScopedCertificate(const ScopedCertificate&) = delete;
  ScopedCertificate& operator=(const ScopedCertificate&) = delete;

  PCCERT_CONTEXT get() const { return certificate_; }

 private:
  PCCERT_CONTEXT certificate_;
};

}  // namespace

int VerifyFileTrust(const wchar_t* path) {
  if (path == nullptr) return 0;
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // With this action no verification state stays open, so no second WinVerifyTrust call is needed
  // to close it.
  data.dwStateAction = WTD_STATEACTION_IGNORE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  return WinVerifyTrust(nullptr, &action, &data) == 0 ? 1 : 0;
}

int IsFileSignedByMaker(const wchar_t* path) {
  if (path == nullptr) return 0;
  SignatureObjects signature;
  DWORD encoding = 0, contentType = 0, formatType = 0;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &signature.store,
                        &signature.message, nullptr)) {
    return 0;
  }
  DWORD infoSize = 0;
  // The call with a null buffer only asks for the size. The structure is followed by the data its
  // pointers refer to, so its size varies with the signer and it is fetched into raw bytes.
  if (!CryptMsgGetParam(signature.message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &infoSize) || infoSize == 0) {
    return 0;
  }
  std::unique_ptr<unsigned char[]> infoBuffer(new (std::nothrow) unsigned char[infoSize]);
  if (!infoBuffer || !CryptMsgGetParam(signature.message, CMSG_SIGNER_INFO_PARAM, 0, infoBuffer.get(), &infoSize)) {
    return 0;
  }
  const CMSG_SIGNER_INFO* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(infoBuffer.get());
  // CERT_FIND_SUBJECT_CERT compares just the issuer and the serial number. Both still point into
  // infoBuffer, which must therefore outlive the search. When the store holds no such certificate
  // the result is null, which IsMakerCertificate answers with 0.
  CERT_INFO wanted = {};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  ScopedCertificate certificate(CertFindCertificateInStore(signature.store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                           0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
  return IsMakerCertificate(certificate.get());
}

int IsMakerCertificate(PCCERT_CONTEXT certificate) {
  if (certificate == nullptr) return 0;
  // Without a buffer the call returns the length with the NUL counted: 6 for a name of five
  // characters.
  DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (length <= 1) return 0;  // only the terminating NUL: the certificate names nobody
  std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[length]);
  if (!name) return 0;
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.get(), length);
  // The comparison is ordinal, so the user's locale has no influence, and it covers the whole
  // strings: a name that merely begins like the maker's differs.
  return CompareStringOrdinal(name.get(), -1, g_makerSignerName, -1, TRUE) == CSTR_EQUAL ? 1 : 0;
}
