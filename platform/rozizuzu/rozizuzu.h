// RoZizuZu.dll: asynchronous HTTP GET requests on client handles.
//
// A client handle carries one request at a time. The request runs on a worker thread of the library; its end is
// reported once, by the registered message "CAsynDataDown_Notify" (wParam the status, lParam the handle) posted
// to a window or by a call of a callback on the worker thread. With the progress flag, "CAsynDataDown_Progress"
// (wParam the percent 0..100, lParam the handle) is delivered the same way while a body with an announced length
// arrives. After CloseAsynClientHandle nothing more is delivered for the handle, and a handle that has been
// closed (or that the library never gave) is refused by every call, so a message still in a queue is harmless.
// Every function uses the __stdcall convention; no exception leaves the library.
#pragma once

#include <windows.h>

#ifdef ROZIZUZU_BUILD
#define ROZIZUZU_API __declspec(dllexport)
#else
#define ROZIZUZU_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Opaque client handle; its value is never reused within the process.
typedef struct RoZizuZuClient* AsynClientHandle;

// Called with the registered message (Notify or Progress), the status or percent, and the handle. It runs on a
// worker thread of the library and may close the handle or start the handle's next request.
typedef int(__stdcall* AsynHttpCallback)(UINT message, int status, AsynClientHandle client);

// Registered (ANSI) names of the messages and the Notify statuses.
#define ASYN_NOTIFY_MESSAGE_NAME "CAsynDataDown_Notify"
#define ASYN_PROGRESS_MESSAGE_NAME "CAsynDataDown_Progress"
#define ASYN_STATUS_COMPLETED 1  // the answer and its whole body have arrived (any HTTP status)
#define ASYN_STATUS_FAILED 2     // no connection, an error or cut during the transfer, a body too large or badly coded

// Flag bit of the request calls: deliver progress while the body arrives.
#define ASYN_REQUEST_PROGRESS 1

// Largest body (after content decoding) that a request accepts; a larger one fails the request.
#define ASYN_MAX_BODY_BYTES (512 * 1024 * 1024)

// Makes the library ready; non-zero on success. A second call while ready does nothing and succeeds.
ROZIZUZU_API int __stdcall Init(void);
// Closes every handle (nothing more is delivered for any of them), drops waiting requests and waits a few
// seconds for running ones to stop. Init may be called again afterwards.
ROZIZUZU_API void __stdcall Finalize(void);
// Bounds the number of worker threads (1..256; more is cut to 256); requests beyond it wait in order. Non-zero
// when the library is ready and the count is positive.
ROZIZUZU_API int __stdcall SetTotalThreadCount(int count);

// A new client handle (the argument is reserved, pass 0); null when the library is not ready.
ROZIZUZU_API AsynClientHandle __stdcall CreateAsynHttpClient(int reserved);
// Releases the handle; a running request is cancelled and reports nothing. Allowed inside the callback. When the
// handle's callback runs on another thread, this waits for it to return (so a callback must not wait for a
// thread that may close its handle, for instance by sending it a message).
ROZIZUZU_API int __stdcall CloseAsynClientHandle(AsynClientHandle client);
// Adds "name: value" to the handle's next request. Zero for an empty name, a name that is not an HTTP token, or a
// value holding a line break or another control character.
ROZIZUZU_API int __stdcall AddHeader(AsynClientHandle client, const char* name, const char* value);

// Starts a GET of the UTF-8 URL (http or https; bytes that a request line cannot carry are percent-encoded) with
// the headers added since the last request; the end is posted to the window. The five reserved arguments take
// 0; flags take ASYN_REQUEST_PROGRESS or 0. Non-zero when started; zero (and no message) when the handle is
// unknown or busy, the window does not exist, or the URL cannot be used.
ROZIZUZU_API int __stdcall KzHttpRequest(AsynClientHandle client, const char* url, HWND receiver, int reserved1,
                                         int reserved2, int reserved3, int reserved4, int reserved5, int flags);
// The same, with the end (and the progress) reported to the callback.
ROZIZUZU_API int __stdcall KzHttpRequestByCallBack(AsynClientHandle client, const char* url,
                                                   AsynHttpCallback callback, int reserved1, int reserved2,
                                                   int reserved3, int reserved4, int reserved5, int flags);

// The HTTP status of the last answer: 0 until its head has arrived, then valid also while the body still comes
// (so at every Progress). Non-zero when the handle is known.
ROZIZUZU_API int __stdcall GetResponseCode(AsynClientHandle client, int* code);
// The Content-Length that the server announced, 0 when none; valid as soon as the answer's head has arrived,
// also while the body still comes. Non-zero when the handle is known.
ROZIZUZU_API int __stdcall GetNamedDataLength(AsynClientHandle client, int* length);
// With a null buffer: *length := the body's length. Else the body is copied when *length is at least its
// length, and *length := the body's length. The body is free of content coding, and present only after the
// request completed (ASYN_STATUS_COMPLETED); else its length is 0. Non-zero on success.
ROZIZUZU_API int __stdcall GetDownloadData(AsynClientHandle client, void* buffer, int* length);
// Copies at most *length bytes of the body from byte offset on into buffer (null only with *length 0), so that a
// large body can be written out a piece at a time instead of copied whole; *length := the bytes copied, 0 at or
// past the end. The body is the one GetDownloadData gives. Zero for an unknown handle or a negative offset or
// length.
ROZIZUZU_API int __stdcall GetDownloadDataAt(AsynClientHandle client, int offset, void* buffer, int* length);
// Copies the value of the first response header of that name (letter case ignored) as its UTF-8 bytes with a
// terminating zero into buffer, whose size in bytes *length gives; *length := the value's length without the
// zero. Zero when the header is absent (buffer untouched) or does not fit (then *length := the size needed,
// the zero included).
ROZIZUZU_API int __stdcall GetResponseHeaderValue(AsynClientHandle client, const char* name, char* buffer,
                                                  int* length);
// Keep and return one caller value per handle (0 until set). Non-zero when the handle is known.
ROZIZUZU_API int __stdcall SetPara(AsynClientHandle client, INT_PTR value);
ROZIZUZU_API int __stdcall GetPara(AsynClientHandle client, INT_PTR* value);

#ifdef __cplusplus
}
#endif
