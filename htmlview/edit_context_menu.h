// The text-edit context menu of a page: enabling its items by what the edit can do, and carrying out the
// clicked item on the edit. The page marks the items with kz_command, kz-click and kz-listen.
#pragma once

#include "platform/kzui/htmlayout.h"

// Enables (clears the disabled bit of) or disables the first element below root that selector selects; an
// element already in that state is not written again.
void EnableElementBySelector(HELEMENT root, const char* selector, bool enabled);

// The edit's context menu is about to show: enables or disables the menu's items by the edit's capabilities.
// False, changing nothing, when edit is neither a single-line edit nor a text area.
bool PrepareEditContextMenu(HELEMENT edit, HELEMENT menu);

// Carries out the clicked menu item on the edit; false when the item names no action handled here.
bool RunEditMenuItem(HELEMENT edit, HELEMENT item);
