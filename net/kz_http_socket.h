// The raw-socket HTTP client that every range worker carries as its first base. The workers fetch over WinINet
// and never open a socket here; they only construct, close and destroy this part.
#pragma once

#include <winsock2.h>

class CKzHttpSocket {
 public:
  CKzHttpSocket();
  virtual ~CKzHttpSocket();
  CKzHttpSocket(const CKzHttpSocket&) = delete;
  CKzHttpSocket& operator=(const CKzHttpSocket&) = delete;

  // Closes the socket when one is open, clears both buffers and the connected flag.
  void Close();

 private:
  char m_requestText[4096];
  char m_responseHead[4096];
  int m_port;
  char m_address[256];
  int m_connected;
  SOCKET m_socket;  // 0 while none
  hostent* m_hostEntry;
  int m_readPosition;
  int m_headReceived;
  int m_headLength;
};
