// Acceptance checks for downloaded files: MD5 texts of files and buffers compared with an expected text, and the
// Authenticode checks of a file's signature and of its signer's name.
//
// The installer runs a downloaded package only when IsFileSignedByMaker passes; the offer downloader starts an offer
// when VerifyFileTrust passes. Both read the file through a handle that the caller holds until the program has
// started (HeldPackage), so that the bytes judged are the bytes that run. All functions keep no state and may run
// on any thread; MD5 texts are 32 upper-case hexadecimal characters and are compared without regard to letter
// case.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <string>

#include "foundation/md5.h"

// The simple display name of the maker's code-signing certificate (a build setting).
extern const wchar_t* const g_makerSignerName;

// MD5 text of the first g_packageSize bytes of the file at path (all of it when the file is shorter, or when
// g_packageSize is 0 or less, that is before a version answer has named a size). Empty when path is null or the
// file cannot be opened, sized or read.
std::string GetFileMd5(const wchar_t* path);
// The same computation on an open file that was opened for reading; the file pointer is moved to the start and
// left behind the bytes read.
std::string GetHandleMd5(HANDLE file);
// Takes count bytes of the open file from position into digest, read a piece at a time; false when the file is
// null or not all of those bytes can be read. The file pointer is left behind the bytes read.
bool DigestFilePart(HANDLE file, std::uint64_t position, std::uint64_t count, MD5Context* digest);
// MD5 text of count bytes of the open file from position, read a piece at a time, so that the memory it takes
// does not grow with the package. Empty when the file is null or not all of those bytes can be read. The file
// pointer is left behind the bytes read.
std::string GetFilePartMd5(HANDLE file, std::uint64_t position, std::uint64_t count);
// MD5 text of length bytes at data; empty when data is null or length is 0 or less.
std::string GetDataMd5(const void* data, int length);

// 1 when GetFileMd5(path) equals expectedMd5 ignoring letter case; 0 when either argument is null, the file's MD5
// cannot be computed (an empty expected text then matches nothing), or they differ.
int CheckFileMd5(const wchar_t* path, const char* expectedMd5);
// The same comparison with GetHandleMd5 of the open file; 0 also when expectedMd5 is null.
int CheckHandleMd5(HANDLE file, const char* expectedMd5);
// 1 when GetDataMd5(data, length) equals expectedMd5 ignoring letter case; 0 when data or expectedMd5 is null,
// length is 0 or less, or they differ.
int CheckDataMd5(const void* data, int length, const char* expectedMd5);
// 1 when GetFilePartMd5(file, position, count) equals expectedMd5 ignoring letter case; 0 when expectedMd5 is
// null, that MD5 cannot be computed, or they differ.
int CheckFilePartMd5(HANDLE file, std::uint64_t position, std::uint64_t count, const char* expectedMd5);

// 1 when the Authenticode signature of the open file verifies (WinVerifyTrust through the handle: generic
// verification, no user interface, no revocation check); path names the same file, as WinVerifyTrust asks. 0
// otherwise, also when the file is not open or the path is null.
int VerifyFileTrust(HANDLE file, const wchar_t* path);
// 1 when the Authenticode signature of the open file verifies, as for VerifyFileTrust, and the certificate of the
// first signer of that verified signature is the maker's (IsMakerCertificate): one verification gives both, so
// that the signer named is the one whose signature covers these bytes. 0 otherwise.
int IsFileSignedByMaker(HANDLE file, const wchar_t* path);
// 1 when the certificate's simple display name equals g_makerSignerName ignoring letter case; 0 otherwise, also
// for a null certificate.
int IsMakerCertificate(PCCERT_CONTEXT certificate);
