// The items of a context menu as a client sees and changes them.
#pragma once

#include <string>
#include <vector>

#include "include/cef_menu_model.h"

namespace engine {

// Holds the items by value in display order, so adding, inserting or removing one may move the
// others. Code that keeps an index across such a change must look it up again with GetIndexOf.
class MenuModelImpl : public CefMenuModel {
 public:
  // The .cc file fills this by position in braces, so the order of the fields matters there.
  struct Item {
    int command_id;
    std::string label;
    MenuItemType type;
    bool enabled;
  };

  // A view of the live list, not a copy: references and iterators taken from it do not outlast a
  // change to the items.
  const std::vector<Item>& items() const { return items_; }

  bool Clear() override;
  size_t GetCount() override { return items_.size(); }
  bool AddSeparator() override;
  bool AddItem(int command_id, const CefString& label) override;
  bool AddCheckItem(int command_id, const CefString& label) override;
  bool InsertItemAt(size_t index, int command_id, const CefString& label) override;
  bool Remove(int command_id) override;
  bool RemoveAt(size_t index) override;
  int GetIndexOf(int command_id) override;
  int GetCommandIdAt(size_t index) override;
  CefString GetLabel(int command_id) override;
  CefString GetLabelAt(size_t index) override;
  MenuItemType GetType(int command_id) override;
  MenuItemType GetTypeAt(size_t index) override;
  bool IsEnabled(int command_id) override;
  bool SetEnabled(int command_id, bool enabled) override;

 private:
  std::vector<Item> items_;
  IMPLEMENT_REFCOUNTING(MenuModelImpl);
};

}  // namespace engine
