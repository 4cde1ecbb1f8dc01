/*
 * Starts the socket client with no socket, port 80 and a head length of -1; destruction goes
 * through Close, which may run repeatedly because it zeroes the socket after closing it.
 */
#include "net/kz_http_socket.h"

#include <cstring>

CKzHttpSocket::CKzHttpSocket()
    : m_requestText(),
      m_responseHead(),
      m_port(80),
      m_address(),
      m_connected(0),
      m_socket(0),
      m_hostEntry(nullptr),
      m_readPosition(0),
      m_headReceived(0),
      m_headLength(-1) {}

CKzHttpSocket::~CKzHttpSocket() { Close(); }

void CKzHttpSocket::Close() {
  if (m_socket != 0) {
    closesocket(m_socket);
    m_socket = 0;
  }
  std::memset(m_requestText, 0, sizeof(m_requestText));
  std::memset(m_responseHead, 0, sizeof(m_responseHead));
  m_connected = 0;
}
