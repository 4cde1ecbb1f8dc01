// The Authenticode half of the package checks: whether the signature of an open file verifies, and whether the
// signer of that verified signature is the maker.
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

// One verification of a file's signature through its open handle. Its state is kept until the object goes, so
// that the signer is read from the signature that was verified, not from a second look at the file.
class TrustVerification {
 public:
  TrustVerification(HANDLE file, const wchar_t* path) {
    info_.cbStruct = sizeof(info_);
    info_.pcwszFilePath = path;
    info_.hFile = file;
    data_.cbStruct = sizeof(data_);
    data_.dwUIChoice = WTD_UI_NONE;
    data_.fdwRevocationChecks = WTD_REVOKE_NONE;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &info_;
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    // Without a handle WinVerifyTrust would open the path itself, which may name another file by now.
    verified_ = file != nullptr && file != INVALID_HANDLE_VALUE && path != nullptr &&
                WinVerifyTrust(nullptr, &action_, &data_) == 0;
  }
  ~TrustVerification() {
    // The state is there, verified or not, once a verification has run.
    if (data_.hWVTStateData == nullptr) return;
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action_, &data_);
  }
  TrustVerification(const TrustVerification&) = delete;
  TrustVerification& operator=(const TrustVerification&) = delete;

  bool verified() const { return verified_; }
  // The certificate of the first signer of the verified signature, owned by the verification's state; null when
  // the signature did not verify.
  PCCERT_CONTEXT SignerCertificate() const {
    if (!verified_) return nullptr;
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    if (provider == nullptr) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return nullptr;
    return signer->pasCertChain[0].pCert;
  }

 private:
  WINTRUST_FILE_INFO info_ = {};
  WINTRUST_DATA data_ = {};
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  bool verified_ = false;
};

}  // namespace

int VerifyFileTrust(HANDLE file, const wchar_t* path) { return TrustVerification(file, path).verified() ? 1 : 0; }

int IsFileSignedByMaker(HANDLE file, const wchar_t* path) {
  const TrustVerification verification(file, path);
  return IsMakerCertificate(verification.SignerCertificate());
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
