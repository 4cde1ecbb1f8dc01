/*
 * Checks that each message number in the table is the one Windows gives for its name, by
 * registering the name again in narrow and wide form and comparing. This works because
 * RegisterWindowMessage returns the same number for the same string throughout a session.
 */
#include "state/window_messages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every number is the one that any other module (the HTTP client library, the offer downloader) gets for the
// same name, whichever string form it registers.
TEST(WindowMessages, NumbersMatchTheNamesInEveryForm) {
  struct Registered {
    UINT number;
    const char* name;
  };
  const Registered messages[] = {
      {WM_Harbex_Message_SendQuery, "WM_Harbex_Message_SendQuery"},
      {WM_Harbex_Message_Process_Finished, "WM_Harbex_Message_Process_Finished"},
      {WM_Harbex_Message_FileSize_Done, "WM_Harbex_Message_FileSize_Done"},
      {WM_HARBEX_MESSAGE_KILL_REQUEST, "WM_HARBEX_MESSAGE_KILL_REQUEST"},
      {WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE, "WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE"},
      {WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, "WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL"},
      {WM_NOTIFY_MESSAGE, "WM_NOTIFY_MESSAGE"},
      {CAsynDataDown_Notify, "CAsynDataDown_Notify"},
      {CAsynDataDown_Progress, "CAsynDataDown_Progress"},
      {WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD, "WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD"},
  };
  std::set<UINT> distinct;
  for (const Registered& message : messages) {
    // Registered messages lie in 0xC000 to 0xFFFF; a failed registration gives 0 and is caught
    // here.
    EXPECT_GE(message.number, 0xC000u) << message.name;
    EXPECT_EQ(RegisterWindowMessageA(message.name), message.number) << message.name;
    // The length of -1 converts the terminating null too, so a name must stay under 64 characters.
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, message.name, -1, wide, 64);
    EXPECT_EQ(RegisterWindowMessageW(wide), message.number) << message.name;
    distinct.insert(message.number);
  }
  EXPECT_EQ(distinct.size(), sizeof(messages) / sizeof(messages[0]));
}

}  // namespace
