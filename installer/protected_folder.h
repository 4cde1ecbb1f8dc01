// A folder under the user's temporary folder that this run makes its own before it writes or starts anything
// there: the work folder kz_offline, from which the setup package runs, and the bind folder kz_bind_tmp, from which
// the offer downloader and its offers run. Every process of the user may write under the temporary folder, and a
// library put beside a program there (a version.dll, a <program>.local folder, a <program>.manifest), which
// Windows looks for in the program's folder first, would be loaded with the installer's administrator rights.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/scoped_file.h"

class CProtectedFolder {
 public:
  CProtectedFolder() = default;
  CProtectedFolder(const CProtectedFolder&) = delete;
  CProtectedFolder& operator=(const CProtectedFolder&) = delete;

  // Lets go of the folder held before, then makes the folder at path (no trailing backslash) this run's own and
  // holds it:
  // - the folder is made when missing, with its parents; a junction or symbolic link at its name is never
  //   followed: it is removed and a real folder made in its place;
  // - while the process runs elevated, the folder gets owner Administrators and a protected list that lets only
  //   Administrators and SYSTEM write (CFolderSecurity), before anything in it is touched, also when it existed;
  // - every entry in it except the files named in kept (letter case aside) is removed: a folder with all below
  //   it, a link without what it points to;
  // - a kept file stays when it is a plain file (no link, one name only) that no other opener may write, and then
  //   (elevated) gets the list of a file inside; otherwise it is removed as well.
  // False when any of it fails, among others for a leftover that another process holds open: the folder is then
  // not held, and nothing may be written to it or started from it.
  bool Claim(const std::wstring& path, const std::vector<std::wstring>& kept);
  // Lets go of the folder held, if any.
  void Release() { m_folder.reset(); }

 private:
  // Open without delete sharing while the run uses the folder, so that it can neither be renamed away nor have a
  // link put in its place, and its path keeps naming this folder.
  std::unique_ptr<ScopedFile> m_folder;
};
