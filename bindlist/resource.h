// Resource ids of the offer downloader.
#pragma once

#define IDR_MAINFRAME 128  // icon group: the program's icon
#define IDD_MAINDLG 129    // the hidden dialog
