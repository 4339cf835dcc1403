// Value containers. A container stores a deep copy of a container set into it, so value
// trees never share nodes and never contain themselves.
#include "include/cef_values.h"

#include <cstring>
#include <map>
#include <variant>

namespace {

// Declared ahead because Slot refers to all three classes while two of them store Slots
// themselves.
class BinaryImpl;
class DictionaryImpl;
class ListImpl;

using Slot = std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<BinaryImpl>,
                          CefRefPtr<DictionaryImpl>, CefRefPtr<ListImpl>>;

// Declared before the classes because their inline members call these functions, while copying and
// comparing need the complete classes and so are defined after them.
CefValueType TypeOf(const Slot& s);
Slot CopySlot(const Slot& s);
bool SlotsEqual(const Slot& a, const Slot& b);
Slot SlotFromValue(CefRefPtr<CefValue> value);

// No method changes bytes_ after construction, so the pointer from GetRawData stays good for as
// long as the object lives.
class BinaryImpl : public CefBinaryValue {
 public:
  explicit BinaryImpl(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    // Sizes are compared first so that memcmp stays within both blocks. Two empty blocks are equal
    // without calling memcmp, since data() of an empty vector may be null.
    return that && that->GetSize() == bytes_.size() &&
           (bytes_.empty() || std::memcmp(that->GetRawData(), bytes_.data(), bytes_.size()) == 0);
  }
  CefRefPtr<CefBinaryValue> Copy() override { return new BinaryImpl(bytes_); }
  const void* GetRawData() override { return bytes_.data(); }
  size_t GetSize() override { return bytes_.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) override {
    // Refusing an offset at or past the end also keeps the subtraction below from wrapping round:
    // with 10 bytes, offset 12 returns 0.
    if (!buffer || data_offset >= bytes_.size())
      return 0;
    // Copies what is left or what fits, whichever is less: with 10 bytes, offset 7 and a buffer of
    // 8, n is 3.
    const size_t n = std::min(buffer_size, bytes_.size() - data_offset);
    std::memcpy(buffer, bytes_.data() + data_offset, n);
    return n;
  }
  // Same copy as Copy, but typed as BinaryImpl so that it can go straight into a Slot.
  CefRefPtr<BinaryImpl> Clone() { return new BinaryImpl(bytes_); }

 private:
  std::vector<unsigned char> bytes_;
  IMPLEMENT_REFCOUNTING(BinaryImpl);
};

// Accessors shared by the three slot holders.
template <class Derived>
struct SlotReaders {
  // The readers take a null pointer for a missing key or index and treat it like a slot of the
  // wrong type, returning a default. Bool does not convert numbers: a stored int 1 reads as false.
  static bool Bool(const Slot* s) {
    return s && std::holds_alternative<bool>(*s) ? std::get<bool>(*s) : false;
  }
  static int Int(const Slot* s) {
    if (!s)
      return 0;
    // A bool converts to int but a double does not: true reads as 1, while a stored 2.7 reads as
    // 0, not 2.
    if (auto* i = std::get_if<int>(s))
      return *i;
    if (auto* b = std::get_if<bool>(s))
      return *b ? 1 : 0;
    return 0;
  }
  static double Double(const Slot* s) {
    if (!s)
      return 0;
    // An int widens to double but a bool does not: a stored 3 reads as 3.0, while true reads as 0.
    if (auto* d = std::get_if<double>(s))
      return *d;
    if (auto* i = std::get_if<int>(s))
      return *i;
    return 0;
  }
  static CefString String(const Slot* s) {
    return s && std::holds_alternative<CefString>(*s) ? std::get<CefString>(*s) : CefString();
  }
  // Hands out the stored node itself, not a copy, so an edit made through the returned child shows
  // in the container that holds it.
  template <class T>
  static CefRefPtr<T> Child(const Slot* s) {
    if (!s)
      return nullptr;
    if (auto* p = std::get_if<CefRefPtr<T>>(s))
      return *p;
    return nullptr;
  }
};
using R = SlotReaders<void>;

// Entries live in a map sorted by key, which fixes the order of GetKeys and lets IsEqual walk two
// maps in step. GetBinary, GetDictionary and GetList return the stored node, while GetValue
// returns a detached copy.
class DictionaryImpl : public CefDictionaryValue {
 public:
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return false; }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) override {
    // A null argument gives a null cast result, so it compares as unequal.
    auto* other = dynamic_cast<DictionaryImpl*>(that.get());
    if (!other || other->map_.size() != map_.size())
      return false;
    // Both maps have the same size and the same key order, so b needs no end check and the first
    // differing pair settles it: {a:1, b:2} against {a:1, c:2} fails at the second pair.
    for (auto a = map_.begin(), b = other->map_.begin(); a != map_.end(); ++a, ++b) {
      if (!(a->first == b->first) || !SlotsEqual(a->second, b->second))
        return false;
    }
    return true;
  }
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override {
    return Clone(exclude_empty_children);
  }
  CefRefPtr<DictionaryImpl> Clone(bool exclude_empty_children = false);
  size_t GetSize() override { return map_.size(); }
  bool Clear() override {
    map_.clear();
    return true;
  }
  bool HasKey(const CefString& key) override { return map_.count(key) != 0; }
  bool GetKeys(KeyList& keys) override {
    // Keys are appended; whatever the caller already had in the list stays in front.
    for (const auto& [k, v] : map_)
      keys.push_back(k);
    return true;
  }
  bool Remove(const CefString& key) override { return map_.erase(key) != 0; }
  CefValueType GetType(const CefString& key) override {
    const Slot* s = Find(key);
    // VTYPE_INVALID means the key is missing; a key that was set to null gives VTYPE_NULL.
    return s ? TypeOf(*s) : VTYPE_INVALID;
  }
  CefRefPtr<CefValue> GetValue(const CefString& key) override;
  bool GetBool(const CefString& key) override { return R::Bool(Find(key)); }
  int GetInt(const CefString& key) override { return R::Int(Find(key)); }
  double GetDouble(const CefString& key) override { return R::Double(Find(key)); }
  CefString GetString(const CefString& key) override { return R::String(Find(key)); }
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) override {
    return R::Child<BinaryImpl>(Find(key));
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override {
    return R::Child<DictionaryImpl>(Find(key));
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) override {
    return R::Child<ListImpl>(Find(key));
  }
  bool SetValue(const CefString& key, CefRefPtr<CefValue> value) override {
    // A null pointer is refused and the existing entry stays. A CefValue that holds null is a
    // different case and is stored as a null entry.
    if (!value)
      return false;
    map_[key] = SlotFromValue(value);
    return true;
  }
  // The key still exists afterwards and HasKey returns true; use Remove to drop it.
  bool SetNull(const CefString& key) override { return Put(key, std::monostate()); }
  bool SetBool(const CefString& key, bool value) override { return Put(key, value); }
  bool SetInt(const CefString& key, int value) override { return Put(key, value); }
  bool SetDouble(const CefString& key, double value) override { return Put(key, value); }
  bool SetString(const CefString& key, const CefString& value) override {
    return Put(key, value);
  }
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override;

  std::map<CefString, Slot>& map() { return map_; }

 private:
  // The pointer stays good until the entry is erased, because a std::map does not move its nodes
  // on insertion.
  const Slot* Find(const CefString& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  bool Put(const CefString& key, Slot slot) {
    // Creates the entry if the key is new and otherwise replaces both its value and its type.
    map_[key] = std::move(slot);
    return true;
  }

  std::map<CefString, Slot> map_;
  IMPLEMENT_REFCOUNTING(DictionaryImpl);
};

// Slots sit in a vector. Reading past the end gives defaults, while writing past the end through
// Put grows the list.
class ListImpl : public CefListValue {
 public:
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return false; }
  bool IsSame(CefRefPtr<CefListValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefListValue> that) override {
    auto* other = dynamic_cast<ListImpl*>(that.get());
    if (!other || other->items_.size() != items_.size())
      return false;
    // Position matters: [1, 2] and [2, 1] are not equal.
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!SlotsEqual(items_[i], other->items_[i]))
        return false;
    }
    return true;
  }
  CefRefPtr<CefListValue> Copy() override { return Clone(); }
  CefRefPtr<ListImpl> Clone() {
    CefRefPtr<ListImpl> copy = new ListImpl();
    for (const auto& s : items_)
      copy->items_.push_back(CopySlot(s));
    return copy;
  }
  bool SetSize(size_t size) override {
    // Added slots start out as null and read as VTYPE_NULL; shrinking drops entries from the tail.
    items_.resize(size);
    return true;
  }
  size_t GetSize() override { return items_.size(); }
  bool Clear() override {
    items_.clear();
    return true;
  }
  bool Remove(size_t index) override {
    if (index >= items_.size())
      return false;
    // Later entries move down by one: after removing index 1 from [a, b, c], c is at index 1. A
    // caller removing several entries should go from the highest index down.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  CefValueType GetType(size_t index) override {
    const Slot* s = At(index);
    return s ? TypeOf(*s) : VTYPE_INVALID;
  }
  CefRefPtr<CefValue> GetValue(size_t index) override;
  bool GetBool(size_t index) override { return R::Bool(At(index)); }
  int GetInt(size_t index) override { return R::Int(At(index)); }
  double GetDouble(size_t index) override { return R::Double(At(index)); }
  CefString GetString(size_t index) override { return R::String(At(index)); }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override {
    return R::Child<BinaryImpl>(At(index));
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override {
    return R::Child<DictionaryImpl>(At(index));
  }
  CefRefPtr<CefListValue> GetList(size_t index) override { return R::Child<ListImpl>(At(index)); }
  bool SetValue(size_t index, CefRefPtr<CefValue> value) override {
    if (!value)
      return false;
    return Put(index, SlotFromValue(value));
  }
  bool SetNull(size_t index) override { return Put(index, std::monostate()); }
  bool SetBool(size_t index, bool value) override { return Put(index, value); }
  bool SetInt(size_t index, int value) override { return Put(index, value); }
  bool SetDouble(size_t index, double value) override { return Put(index, value); }
  bool SetString(size_t index, const CefString& value) override { return Put(index, value); }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override;

  std::vector<Slot>& items() { return items_; }

 private:
  // The pointer is good only until the vector is next resized or erased from, so callers use it at
  // once and do not keep it.
  const Slot* At(size_t index) const { return index < items_.size() ? &items_[index] : nullptr; }
  // Every indexed setter ends here. The highest index accepted is 1048575; a refused one returns
  // false and leaves the list unchanged.
  bool Put(size_t index, Slot slot) {
    // Guard against absurd indices from outside data: no list grows past 1M entries.
    if (index >= (1u << 20))
      return false;
    // The gap is filled with null slots: writing index 5 of a list with 2 entries makes it 6 long,
    // with 2, 3 and 4 null.
    if (index >= items_.size())
      items_.resize(index + 1);
    items_[index] = std::move(slot);
    return true;
  }

  std::vector<Slot> items_;
  IMPLEMENT_REFCOUNTING(ListImpl);
};

// Copies of foreign implementations are not expected: every value comes from this file.
Slot SlotFromBinary(CefRefPtr<CefBinaryValue> v) {
  // Only a BinaryImpl can be cloned into a Slot; for another implementation the cast fails and the
  // result is a null slot.
  auto* impl = dynamic_cast<BinaryImpl*>(v.get());
  return impl ? Slot(impl->Clone()) : Slot();
}
Slot SlotFromDictionary(CefRefPtr<CefDictionaryValue> v) {
  auto* impl = dynamic_cast<DictionaryImpl*>(v.get());
  return impl ? Slot(impl->Clone()) : Slot();
}
Slot SlotFromList(CefRefPtr<CefListValue> v) {
  auto* impl = dynamic_cast<ListImpl*>(v.get());
  return impl ? Slot(impl->Clone()) : Slot();
}

bool DictionaryImpl::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  return value && Put(key, SlotFromBinary(value));
}
bool DictionaryImpl::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  // The clone is complete before Put touches the map, so a dictionary can be set into itself
  // without a cycle: putting {x:1} into itself under "self" gives {x:1, self:{x:1}}.
  return value && Put(key, SlotFromDictionary(value));
}
bool DictionaryImpl::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  return value && Put(key, SlotFromList(value));
}
bool ListImpl::SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) {
  // The null check comes first, so a null value does not grow the list either.
  return value && Put(index, SlotFromBinary(value));
}
bool ListImpl::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) {
  return value && Put(index, SlotFromDictionary(value));
}
bool ListImpl::SetList(size_t index, CefRefPtr<CefListValue> value) {
  return value && Put(index, SlotFromList(value));
}

// Builds a new map and copies each slot through CopySlot, which calls back into Clone for nested
// containers. With the flag set, a dictionary or list child of size 0 is left out, so {a:{}, b:1}
// copies as {b:1}; an empty binary is kept.
CefRefPtr<DictionaryImpl> DictionaryImpl::Clone(bool exclude_empty_children) {
  CefRefPtr<DictionaryImpl> copy = new DictionaryImpl();
  for (const auto& [k, v] : map_) {
    if (exclude_empty_children) {
      if (auto* d = std::get_if<CefRefPtr<DictionaryImpl>>(&v); d && (*d)->GetSize() == 0)
        continue;
      if (auto* l = std::get_if<CefRefPtr<ListImpl>>(&v); l && (*l)->GetSize() == 0)
        continue;
    }
    copy->map_[k] = CopySlot(v);
  }
  return copy;
}

// The case numbers are the positions of the alternatives in Slot, so a change to that order or a
// type added in the middle must be matched here.
CefValueType TypeOf(const Slot& s) {
  switch (s.index()) {
    case 0: return VTYPE_NULL;
    case 1: return VTYPE_BOOL;
    case 2: return VTYPE_INT;
    case 3: return VTYPE_DOUBLE;
    case 4: return VTYPE_STRING;
    case 5: return VTYPE_BINARY;
    case 6: return VTYPE_DICTIONARY;
    case 7: return VTYPE_LIST;
  }
  // Reached when the variant holds no value, which can happen after an exception during
  // assignment.
  return VTYPE_INVALID;
}

// Copying the variant alone would copy just the reference and leave two containers sharing one
// node, so the three reference types are cloned instead.
Slot CopySlot(const Slot& s) {
  if (auto* b = std::get_if<CefRefPtr<BinaryImpl>>(&s))
    return (*b)->Clone();
  if (auto* d = std::get_if<CefRefPtr<DictionaryImpl>>(&s))
    return (*d)->Clone();
  if (auto* l = std::get_if<CefRefPtr<ListImpl>>(&s))
    return (*l)->Clone();
  // Null, bool, numbers and strings hold no node, so a plain copy is enough.
  return s;
}

bool SlotsEqual(const Slot& a, const Slot& b) {
  // Types must match before values do: int 1 and double 1.0 are not equal. The std::get calls
  // below rely on this check, as they throw on a mismatch.
  if (a.index() != b.index())
    return false;
  if (auto* x = std::get_if<CefRefPtr<BinaryImpl>>(&a))
    return (*x)->IsEqual(std::get<CefRefPtr<BinaryImpl>>(b));
  if (auto* x = std::get_if<CefRefPtr<DictionaryImpl>>(&a))
    return (*x)->IsEqual(std::get<CefRefPtr<DictionaryImpl>>(b));
  if (auto* x = std::get_if<CefRefPtr<ListImpl>>(&a))
    return (*x)->IsEqual(std::get<CefRefPtr<ListImpl>>(b));
  // Only plain values get here; on references this would compare pointers, not contents. A NaN
  // double is unequal even to its own copy.
  return a == b;
}

// A free-standing value: one slot.
class ValueImpl : public CefValue {
 public:
  // The slot starts as std::monostate, so a new value reports VTYPE_NULL.
  ValueImpl() = default;
  explicit ValueImpl(Slot slot) : slot_(std::move(slot)) {}

  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return false; }
  bool IsSame(CefRefPtr<CefValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefValue> that) override {
    auto* other = dynamic_cast<ValueImpl*>(that.get());
    return other && SlotsEqual(slot_, other->slot_);
  }
  CefRefPtr<CefValue> Copy() override { return new ValueImpl(CopySlot(slot_)); }
  CefValueType GetType() override { return TypeOf(slot_); }
  bool GetBool() override { return R::Bool(&slot_); }
  int GetInt() override { return R::Int(&slot_); }
  double GetDouble() override { return R::Double(&slot_); }
  CefString GetString() override { return R::String(&slot_); }
  CefRefPtr<CefBinaryValue> GetBinary() override { return R::Child<BinaryImpl>(&slot_); }
  // Returns the held dictionary itself, so edits to it are seen through this value; Copy gives an
  // independent one.
  CefRefPtr<CefDictionaryValue> GetDictionary() override {
    return R::Child<DictionaryImpl>(&slot_);
  }
  CefRefPtr<CefListValue> GetList() override { return R::Child<ListImpl>(&slot_); }
  bool SetNull() override { return Put(std::monostate()); }
  bool SetBool(bool value) override { return Put(value); }
  bool SetInt(int value) override { return Put(value); }
  bool SetDouble(double value) override { return Put(value); }
  bool SetString(const CefString& value) override { return Put(value); }
  bool SetBinary(CefRefPtr<CefBinaryValue> value) override {
    // A null argument returns false and keeps the present content.
    return value && Put(SlotFromBinary(value));
  }
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value) override {
    return value && Put(SlotFromDictionary(value));
  }
  bool SetList(CefRefPtr<CefListValue> value) override { return value && Put(SlotFromList(value)); }

  const Slot& slot() const { return slot_; }

 private:
  // Replaces type and value together: after SetInt(3) and then SetString, GetType gives
  // VTYPE_STRING and GetInt gives 0. A container held before loses this value's reference.
  bool Put(Slot slot) {
    slot_ = std::move(slot);
    return true;
  }
  Slot slot_;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

// Unwraps the value, so a CefValue holding a dictionary is stored as a dictionary slot and
// GetDictionary can find it.
Slot SlotFromValue(CefRefPtr<CefValue> value) {
  auto* impl = dynamic_cast<ValueImpl*>(value.get());
  return impl ? CopySlot(impl->slot()) : Slot();
}

CefRefPtr<CefValue> DictionaryImpl::GetValue(const CefString& key) {
  const Slot* s = Find(key);
  // Unlike GetDictionary, this returns a copy, so setting the returned value leaves the entry
  // alone. A missing key gives a null pointer, a null entry a CefValue of type VTYPE_NULL.
  return s ? CefRefPtr<CefValue>(new ValueImpl(CopySlot(*s))) : nullptr;
}

CefRefPtr<CefValue> ListImpl::GetValue(size_t index) {
  const Slot* s = At(index);
  // Null for an index past the end; reading does not grow the list.
  return s ? CefRefPtr<CefValue>(new ValueImpl(CopySlot(*s))) : nullptr;
}

}  // namespace

CefRefPtr<CefValue> CefValue::Create() {
  return new ValueImpl();
}

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  // Null data is accepted with size 0 and makes an empty block; with another size there is nothing
  // to read from.
  if (!data && data_size != 0)
    return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The bytes are copied, so the caller may free or reuse data after the call.
  return new BinaryImpl(std::vector<unsigned char>(bytes, bytes + data_size));
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new DictionaryImpl();
}

CefRefPtr<CefListValue> CefListValue::Create() {
  return new ListImpl();
}
