// The items of a context menu.
#pragma once

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

// Items are addressed either by command id or by position; a position found earlier may no longer
// match after an insert or removal.
class CefMenuModel : public virtual CefBaseRefCounted {
 public:
  typedef cef_menu_item_type_t MenuItemType;

  virtual bool Clear() = 0;
  virtual size_t GetCount() = 0;
  // Takes no command id, so a separator is reached by position.
  virtual bool AddSeparator() = 0;
  virtual bool AddItem(int command_id, const CefString& label) = 0;
  virtual bool AddCheckItem(int command_id, const CefString& label) = 0;
  virtual bool InsertItemAt(size_t index, int command_id, const CefString& label) = 0;
  virtual bool Remove(int command_id) = 0;
  // Check a GetIndexOf result first: its -1 would convert to a huge size_t here.
  virtual bool RemoveAt(size_t index) = 0;
  // -1 when absent.
  virtual int GetIndexOf(int command_id) = 0;
  // -1 for an index out of range.
  virtual int GetCommandIdAt(size_t index) = 0;
  // The return type carries no error flag; GetIndexOf tells whether the command exists.
  virtual CefString GetLabel(int command_id) = 0;
  virtual CefString GetLabelAt(size_t index) = 0;
  virtual MenuItemType GetType(int command_id) = 0;
  virtual MenuItemType GetTypeAt(size_t index) = 0;
  virtual bool IsEnabled(int command_id) = 0;
  virtual bool SetEnabled(int command_id, bool enabled) = 0;
};
