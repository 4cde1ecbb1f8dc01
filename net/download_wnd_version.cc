// The request window's reading of the version answer (query kind 2).
#include "net/download_wnd.h"

#include "foundation/text_helpers.h"
#include "foundation/url_helpers.h"
#include "state/process_state.h"
#include "net/version_answer.h"

#include <new>
#include <vector>

namespace {

// The shortest body that can hold a length field, the marker and a payload.
constexpr int kMinVersionAnswerBytes = 15;

}  // namespace

void CDownloadWnd::OnVersionInfoData(int status, AsynClientHandle client) {
  int code = 0;
  int length = 0;
  // The first GetDownloadData call passes no buffer and only asks for the length, so a short body
  // is turned away before anything is allocated. A 404 answer is decoded just like a 200.
  if (status == ASYN_STATUS_COMPLETED && GetResponseCode(client, &code) && (code == 200 || code == 404) &&
      GetDownloadData(client, nullptr, &length) && length >= kMinVersionAnswerBytes) {
    try {
      // The extra zero byte keeps the body terminated; the length handed to the decoder does not
      // count it.
      std::vector<unsigned char> body(static_cast<std::size_t>(length) + 1, 0);
      VersionInfoResult result;
      // Decoding fills a local result, so the package globals keep their values when it fails.
      if (GetDownloadData(client, body.data(), &length) && DecodeVersionAnswer(body.data(), length, &result)) {
        if (result.code == 1 || result.code == 2) {
          g_packageUrl = WideToUtf8(DecodeUrl(result.url));
          success = 1;
          g_minWindowsVersion = result.win.empty() ? L"5.1" : result.win;
          g_packageSize = result.size;
          g_packageMd5 = WideToUtf8(result.md5);
        } else {
          // A readable answer with another code clears the package globals, so none from an
          // earlier answer lives on.
          g_packageUrl.clear();
          g_packageMd5.clear();
          g_minWindowsVersion = L"5.1";
          g_packageSize = 0;
        }
      }
    } catch (const std::bad_alloc&) {
      success = 0;
    }
  }
  PostToOwner(WM_Harbex_Message_Process_Finished, 2, success);
}
