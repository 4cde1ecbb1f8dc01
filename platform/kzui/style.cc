#include "platform/kzui/style.h"

#include <mutex>
#include <unordered_set>

namespace kzui {

namespace {

// Every atom's text, never freed: style sheets hold few distinct values. Views may live on several threads.
std::unordered_set<std::wstring>& Atoms() {
  static auto* atoms = new std::unordered_set<std::wstring>();
  return *atoms;
}

std::mutex& AtomsLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

}  // namespace

Atom::Atom(const std::wstring& s) {
  if (s.empty()) return;
  std::lock_guard<std::mutex> guard(AtomsLock());
  p_ = &*Atoms().insert(s).first;
}

const std::wstring& Atom::str() const {
  static const std::wstring* empty = new std::wstring();
  return p_ ? *p_ : *empty;
}

const Atom& DefaultFontFamily() {
  static const Atom* tahoma = new Atom(L"Tahoma");
  return *tahoma;
}

}  // namespace kzui
