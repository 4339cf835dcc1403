/*
 * Keeps a context menu as one ordered list, where an item's position is its index in items_. The
 * calls that take a command id first turn it into an index through GetIndexOf and then work on
 * that entry, while the *At calls check the index they are given. An unknown id or an index past
 * the end changes nothing and yields false, -1, an empty label or MENUITEMTYPE_NONE.
 */
#include "engine/menu_model_impl.h"

namespace engine {

bool MenuModelImpl::Clear() {
  items_.clear();
  return true;
}

bool MenuModelImpl::AddSeparator() {
  // The -1 fills the id field only; lookups by id pass over separators, so one can be removed only
  // by index or by Clear.
  items_.push_back({-1, std::string(), MENUITEMTYPE_SEPARATOR, true});
  return true;
}

bool MenuModelImpl::AddItem(int command_id, const CefString& label) {
  items_.push_back({command_id, label.ToString(), MENUITEMTYPE_COMMAND, true});
  return true;
}

bool MenuModelImpl::AddCheckItem(int command_id, const CefString& label) {
  items_.push_back({command_id, label.ToString(), MENUITEMTYPE_CHECK, true});
  return true;
}

bool MenuModelImpl::InsertItemAt(size_t index, int command_id, const CefString& label) {
  // An index equal to the size is allowed and appends: with two items, 2 adds a third and 3 is
  // refused.
  if (index > items_.size())
    return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index),
                {command_id, label.ToString(), MENUITEMTYPE_COMMAND, true});
  return true;
}

// Ids are not checked for uniqueness; of several items with the same id, one call removes the
// first.
bool MenuModelImpl::Remove(int command_id) {
  int index = GetIndexOf(command_id);
  return index >= 0 && RemoveAt(static_cast<size_t>(index));
}

bool MenuModelImpl::RemoveAt(size_t index) {
  if (index >= items_.size())
    return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

int MenuModelImpl::GetIndexOf(int command_id) {
  for (size_t i = 0; i < items_.size(); ++i) {
    // The type test keeps a search for -1 from finding a separator.
    if (items_[i].command_id == command_id && items_[i].type != MENUITEMTYPE_SEPARATOR)
      return static_cast<int>(i);
  }
  return -1;
}

// A result of -1 can mean a separator as well as an index out of range.
int MenuModelImpl::GetCommandIdAt(size_t index) {
  return index < items_.size() ? items_[index].command_id : -1;
}

CefString MenuModelImpl::GetLabel(int command_id) {
  int index = GetIndexOf(command_id);
  return index >= 0 ? CefString(items_[static_cast<size_t>(index)].label) : CefString();
}

CefString MenuModelImpl::GetLabelAt(size_t index) {
  return index < items_.size() ? CefString(items_[index].label) : CefString();
}

MenuModelImpl::MenuItemType MenuModelImpl::GetType(int command_id) {
  int index = GetIndexOf(command_id);
  return index >= 0 ? items_[static_cast<size_t>(index)].type : MENUITEMTYPE_NONE;
}

MenuModelImpl::MenuItemType MenuModelImpl::GetTypeAt(size_t index) {
  return index < items_.size() ? items_[index].type : MENUITEMTYPE_NONE;
}

bool MenuModelImpl::IsEnabled(int command_id) {
  int index = GetIndexOf(command_id);
  return index >= 0 && items_[static_cast<size_t>(index)].enabled;
}

bool MenuModelImpl::SetEnabled(int command_id, bool enabled) {
  int index = GetIndexOf(command_id);
  if (index < 0)
    return false;
  items_[static_cast<size_t>(index)].enabled = enabled;
  return true;
}

}  // namespace engine
