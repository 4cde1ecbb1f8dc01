// Runs one GET for a client over WinINet, on the calling worker thread.
#pragma once

#include "platform/rozizuzu/request_url.h"

#include <windows.h>
#include <wininet.h>

#include <string>

namespace rozizuzu {

class Client;

// Sends the GET for the URL's parts with the extra header lines, stores the answer's head in the client as soon
// as it is there, reads and decodes the body with progress, and ends the client's request with the status.
// Stops early, reporting nothing, once the client is closed.
void RunTransfer(HINTERNET session, Client& client, const RequestUrl& url, const std::string& headers);

}  // namespace rozizuzu
