/*
 * Keeps the installer's texts in global strings that start out in English and are overwritten in
 * place. InitChineseUiStrings assigns without looking at the current values, so it has to run
 * before LoadUiStrings; the other way round it would wipe out what the language file supplied. No
 * lock guards the strings.
 */
#include "installer/ui_strings.h"

#include <windows.h>

#include "build_settings.h"

namespace ui_text {

std::wstring DlgTitle = L"Torvane Breeze Browser Installer";
std::wstring MainTitle = L"Torvane Breeze Browser Installer";
std::wstring FAILED_NETWORK = L"Some network error occurred, the installation was failure.";
std::wstring FAILED_VERINFO = L"Can not get the setupfile information.";
std::wstring FAILED_WINVER =
    L"The version of Windows that you are using is too low.The browser installation environment requires at "
    L"least XP.";
std::wstring FAILED_SYSTEM = L"Some system error occurred, please run the setup again.";
// The L prefix makes the whole joined literal wide, which works only while HARBEX_DOWNLOAD_HOST is
// a string literal.
std::wstring OfflineUrl = L"http://" HARBEX_DOWNLOAD_HOST "/kz3/";
std::wstring OK = L"OK";
std::wstring Cancel = L"Cancel";
std::wstring Retry = L"Retry";
std::wstring Exit = L"Exit";

std::wstring SelectInstallDir = L"Please select installation directory:";
std::wstring Warning = L"Warning";
std::wstring FolderMissingFormat = L"%s doesn't exist!\r\nPlease choose again!";
std::wstring ViewUserLicense = L"View user license";

}  // namespace ui_text

void InitChineseUiStrings() {
  using namespace ui_text;
  DlgTitle = L"拓帆飞浏览器";
  MainTitle = L"拓帆飞浏览器在线安装";
  FAILED_NETWORK = L"出现网络错误，安装失败。";
  FAILED_VERINFO = L"安装失败，无法得到安装配置信息。";
  FAILED_WINVER = L"您所用的Windows操作系统版本太低，安装环境最低要求是Windows XP.";
  FAILED_SYSTEM = L"由于发生了一些系统错误，请重新运行安装程序。";
  OK = L"确定";
  Cancel = L"取消";
  Retry = L"重试";
  Exit = L"退出";
  SelectInstallDir = L"请选择安装目录：";
  Warning = L"警告";
  // Keeps the one %s of the English text, which takes the folder.
  FolderMissingFormat = L"%s 不存在！\r\n请重新选择！";
  ViewUserLicense = L"查看用户许可协议";
}

void LoadUiStrings(const wchar_t* path) {
  if (path == nullptr) return;
  using namespace ui_text;
  // Points at the global itself, so the loop below writes straight into it. A text without a row
  // here cannot be changed by the language file.
  struct KeyedText {
    const wchar_t* key;
    std::wstring* text;
  };
  const KeyedText keyed[] = {
      {L"DlgTitle", &DlgTitle},           {L"MainTitle", &MainTitle},         {L"FAILED_NETWORK", &FAILED_NETWORK},
      {L"FAILED_VERINFO", &FAILED_VERINFO}, {L"FAILED_WINVER", &FAILED_WINVER}, {L"FAILED_SYSTEM", &FAILED_SYSTEM},
      {L"OfflineUrl", &OfflineUrl},       {L"OK", &OK},                       {L"Cancel", &Cancel},
      {L"Retry", &Retry},                 {L"Exit", &Exit},
  };
  for (const KeyedText& entry : keyed) {
    wchar_t value[1024] = {};
    // The empty default makes a missing key look like an empty value, and both leave the text
    // alone. Windows looks for a bare file name in its own directory, so path should be a full
    // one.
    GetPrivateProfileStringW(L"online-installer", entry.key, L"", value, 1024, path);
    if (value[0] != L'\0') *entry.text = value;
  }
}
