// Resource identifiers of the installer program.
#pragma once

#define IDI_HARBEX 128        // the program's icon (window and tray)
#define IDD_MSGDLGEX 207      // the installer's message box
#define IDI_MSGDLGEX 208      // the message box's icon
#define IDR_TRAY_MENU 209     // the tray icon's menu (popup "BALLON_MENU")
#define IDC_MSG_TEXT 1006     // message box: the message
#define IDC_MSG_LINK 1007     // message box: the link line
#define IDC_MSG_ICON 1008     // message box: the icon
#define ID_TRAY_EXIT 32776    // tray menu: Exit
