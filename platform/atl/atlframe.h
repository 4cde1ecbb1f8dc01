// UI updating of our WTL-style layer: CUpdateUI keeps the wanted state (enabled, checked, text) of the controls
// named in the derived class's update map and applies changed states to the child controls of the registered
// containers (dialogs) when asked, typically from an idle handler. Only child-window elements are kept.
#pragma once

#include <string>
#include <vector>

#include "atlwin.h"

// States of an element.
#define UPDUI_ENABLED 0x0000
#define UPDUI_DISABLED 0x0100
#define UPDUI_CHECKED 0x0200
#define UPDUI_CHECKED2 0x0400
#define UPDUI_TEXT 0x2000
// Element kinds; a control of a dialog is a child window.
#define UPDUI_CHILDWINDOW 0x0004

namespace WTL {

class CUpdateUIBase {
 public:
  // One entry of an update map: a control id and the kinds of element it names.
  struct _AtlUpdateUIMap {
    WORD m_nID;
    WORD m_wType;
  };

  // The wanted state of every mapped control starts as enabled, unchecked and without a text of its own.
  explicit CUpdateUIBase(const _AtlUpdateUIMap* pMap) {
    for (const _AtlUpdateUIMap* entry = pMap; entry != nullptr && entry->m_nID != static_cast<WORD>(-1); ++entry) {
      m_items.push_back(Item{entry->m_nID, entry->m_wType, UPDUI_ENABLED, false, false, std::wstring()});
    }
  }
  CUpdateUIBase(const CUpdateUIBase&) = delete;
  CUpdateUIBase& operator=(const CUpdateUIBase&) = delete;

  // Adds a window whose child controls follow the map; FALSE for a null or an already added window.
  BOOL UIAddChildWindowContainer(HWND hWnd) {
    if (hWnd == nullptr) return FALSE;
    for (HWND container : m_containers) {
      if (container == hWnd) return FALSE;
    }
    m_containers.push_back(hWnd);
    return TRUE;
  }
  // Removes a container, for example when it is destroyed; FALSE when it was not added.
  BOOL UIRemoveChildWindowContainer(HWND hWnd) {
    for (size_t i = 0; i < m_containers.size(); ++i) {
      if (m_containers[i] == hWnd) {
        m_containers.erase(m_containers.begin() + i);
        return TRUE;
      }
    }
    return FALSE;
  }

  // Set the wanted state of a mapped control; with bForceUpdate it is applied at once. FALSE for an id that the
  // map does not name.
  BOOL UIEnable(int nID, BOOL bEnable, BOOL bForceUpdate = FALSE) {
    return Change(nID, UPDUI_DISABLED, bEnable ? 0 : UPDUI_DISABLED, nullptr, bForceUpdate);
  }
  // nCheck 0 unchecked, 1 checked, 2 indeterminate.
  BOOL UISetCheck(int nID, int nCheck, BOOL bForceUpdate = FALSE) {
    WORD state = nCheck == 1 ? UPDUI_CHECKED : nCheck == 2 ? UPDUI_CHECKED2 : 0;
    Item* item = Find(nID);
    if (item != nullptr) item->checkable = true;
    return Change(nID, UPDUI_CHECKED | UPDUI_CHECKED2, state, nullptr, bForceUpdate);
  }
  BOOL UISetText(int nID, LPCWSTR lpstrText, BOOL bForceUpdate = FALSE) {
    return Change(nID, 0, 0, lpstrText != nullptr ? lpstrText : L"", bForceUpdate);
  }

  // The wanted state bits of a mapped control; 0 for an unmapped id.
  WORD UIGetState(int nID) const {
    const Item* item = Find(nID);
    return item != nullptr ? item->state : 0;
  }

  // Applies the changed states (all of them with bForceUpdate) to the controls of every container.
  BOOL UIUpdateChildWindows(BOOL bForceUpdate = FALSE) {
    for (Item& item : m_items) {
      if (!(item.type & UPDUI_CHILDWINDOW) || !(item.dirty || bForceUpdate)) continue;
      for (HWND container : m_containers) Apply(item, ::GetDlgItem(container, item.id));
      item.dirty = false;
    }
    return TRUE;
  }

 private:
  struct Item {
    WORD id;
    WORD type;
    WORD state;
    bool dirty;
    bool checkable;  // only a control that was given a check state gets BM_SETCHECK
    std::wstring text;
  };

  const Item* Find(int nID) const {
    for (const Item& item : m_items) {
      if (item.id == nID) return &item;
    }
    return nullptr;
  }
  Item* Find(int nID) { return const_cast<Item*>(static_cast<const CUpdateUIBase*>(this)->Find(nID)); }

  BOOL Change(int nID, WORD mask, WORD bits, LPCWSTR text, BOOL bForceUpdate) {
    Item* item = Find(nID);
    if (item == nullptr) return FALSE;
    WORD state = static_cast<WORD>((item->state & ~mask) | bits);
    if (text != nullptr) state |= UPDUI_TEXT;
    if (state != item->state || (text != nullptr && item->text != text)) {
      item->state = state;
      if (text != nullptr) item->text = text;
      item->dirty = true;
    }
    if (bForceUpdate && item->dirty) {
      for (HWND container : m_containers) Apply(*item, ::GetDlgItem(container, item->id));
      item->dirty = false;
    }
    return TRUE;
  }

  static void Apply(const Item& item, HWND control) {
    if (control == nullptr) return;
    ::EnableWindow(control, (item.state & UPDUI_DISABLED) ? FALSE : TRUE);
    if (item.checkable) {
      WPARAM check = (item.state & UPDUI_CHECKED)    ? BST_CHECKED
                     : (item.state & UPDUI_CHECKED2) ? BST_INDETERMINATE
                                                     : BST_UNCHECKED;
      ::SendMessageW(control, BM_SETCHECK, check, 0);
    }
    if (item.state & UPDUI_TEXT) ::SetWindowTextW(control, item.text.c_str());
  }

  std::vector<Item> m_items;
  std::vector<HWND> m_containers;
};

// T declares its map with BEGIN_UPDATE_UI_MAP / UPDATE_ELEMENT / END_UPDATE_UI_MAP.
template <class T>
class CUpdateUI : public CUpdateUIBase {
 public:
  CUpdateUI() : CUpdateUIBase(T::GetUpdateUIMap()) {}
};

}  // namespace WTL

#define BEGIN_UPDATE_UI_MAP(thisClass)                                  \
  static const WTL::CUpdateUIBase::_AtlUpdateUIMap* GetUpdateUIMap() { \
    static const WTL::CUpdateUIBase::_AtlUpdateUIMap theMap[] = {
#define UPDATE_ELEMENT(nID, wType) {static_cast<WORD>(nID), static_cast<WORD>(wType)},
#define END_UPDATE_UI_MAP()          \
  {static_cast<WORD>(-1), 0}         \
  }                                  \
  ;                                  \
  return theMap;                     \
  }
