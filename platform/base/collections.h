// The framework's collections: CArray, CList and CMap templates and the named
// classes built on them (CStringArray, CPtrList, CMapStringToPtr and the rest).
// Lists and maps hand out POSITION values (their element nodes); a map iterates
// in the order its keys were added. Indexes or positions outside the collection
// never touch memory outside it: reads give a default value, writes are dropped.
// Collections do not copy (as in the framework) and are used by one thread at a
// time; pointers they hold are not owned.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

struct PositionNode;
// An element of a list or map; NULL before the first and after the last.
using POSITION = PositionNode*;

// A growable array. `ARG_TYPE` is how elements are passed in.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  CArray() = default;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;
  virtual ~CArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  bool IsEmpty() const { return items_.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // Grows (new elements default-valued) or shrinks to new_size; a negative size
  // empties the array. grow_by only hints at the allocation step.
  void SetSize(INT_PTR new_size, INT_PTR grow_by = -1) {
    if (grow_by > 0 && new_size > 0) items_.reserve(static_cast<size_t>(new_size));
    items_.resize(new_size > 0 ? static_cast<size_t>(new_size) : 0);
  }
  void FreeExtra() { items_.shrink_to_fit(); }
  void RemoveAll() { items_.clear(); }

  TYPE GetAt(INT_PTR index) const { return InRange(index) ? items_[Index(index)] : TYPE(); }
  void SetAt(INT_PTR index, ARG_TYPE element) {
    if (InRange(index)) items_[Index(index)] = element;
  }
  TYPE& ElementAt(INT_PTR index) { return InRange(index) ? items_[Index(index)] : Scratch(); }
  const TYPE& ElementAt(INT_PTR index) const {
    return InRange(index) ? items_[Index(index)] : EmptyValue();
  }
  TYPE& operator[](INT_PTR index) { return ElementAt(index); }
  const TYPE& operator[](INT_PTR index) const { return ElementAt(index); }
  TYPE* GetData() { return items_.data(); }
  const TYPE* GetData() const { return items_.data(); }

  // Stores at index, growing the array when index is past its end; a negative
  // index is ignored.
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    if (index < 0) return;
    const TYPE copy(element);
    if (index >= GetSize()) items_.resize(Index(index) + 1);
    items_[Index(index)] = copy;
  }
  // Returns the index of the new element.
  INT_PTR Add(ARG_TYPE element) {
    items_.push_back(TYPE(element));
    return GetSize() - 1;
  }
  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& other) {
    const INT_PTR first = GetSize();
    const std::vector<TYPE> copy(other.items_);
    items_.insert(items_.end(), copy.begin(), copy.end());
    return first;
  }
  void Copy(const CArray& other) {
    if (&other != this) items_ = other.items_;
  }
  // Inserts count copies at index (past the end: the array grows to reach it).
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    if (index < 0 || count <= 0) return;
    const TYPE copy(element);
    if (index > GetSize()) items_.resize(Index(index));
    items_.insert(items_.begin() + index, static_cast<size_t>(count), copy);
  }
  void InsertAt(INT_PTR index, const CArray* other) {
    if (other == nullptr || index < 0) return;
    const std::vector<TYPE> copy(other->items_);
    if (index > GetSize()) items_.resize(Index(index));
    items_.insert(items_.begin() + index, copy.begin(), copy.end());
  }
  // Removes up to count elements from index; a range past the end is cut short.
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (!InRange(index) || count <= 0) return;
    const INT_PTR end = std::min(GetSize(), index + std::min(count, GetSize()));
    items_.erase(items_.begin() + index, items_.begin() + end);
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  bool InRange(INT_PTR index) const { return index >= 0 && index < GetSize(); }
  static size_t Index(INT_PTR index) { return static_cast<size_t>(index); }
  TYPE& Scratch() {
    scratch_ = TYPE();
    return scratch_;
  }
  static const TYPE& EmptyValue() {
    static const TYPE empty{};
    return empty;
  }

  std::vector<TYPE> items_;
  TYPE scratch_{};
};

// A doubly linked list; a POSITION names one element until it is removed.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
 public:
  explicit CList(INT_PTR block_size = 10) { (void)block_size; }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  virtual ~CList() { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

  // The first or last element; on an empty list a default value.
  TYPE& GetHead() { return head_ != nullptr ? head_->value : Scratch(); }
  const TYPE& GetHead() const { return head_ != nullptr ? head_->value : EmptyValue(); }
  TYPE& GetTail() { return tail_ != nullptr ? tail_->value : Scratch(); }
  const TYPE& GetTail() const { return tail_ != nullptr ? tail_->value : EmptyValue(); }
  // Removes and returns the first or last element (a default value when empty).
  TYPE RemoveHead() {
    if (head_ == nullptr) return TYPE();
    TYPE value = head_->value;
    Unlink(head_);
    return value;
  }
  TYPE RemoveTail() {
    if (tail_ == nullptr) return TYPE();
    TYPE value = tail_->value;
    Unlink(tail_);
    return value;
  }
  POSITION AddHead(ARG_TYPE element) { return InsertBefore(GetHeadPosition(), element); }
  POSITION AddTail(ARG_TYPE element) { return InsertAfter(GetTailPosition(), element); }
  void AddTail(const CList* other) {
    if (other == nullptr || other == this) return;
    for (Node* n = other->head_; n != nullptr; n = n->next) AddTail(n->value);
  }
  void AddHead(const CList* other) {
    if (other == nullptr || other == this) return;
    for (Node* n = other->tail_; n != nullptr; n = n->prev) AddHead(n->value);
  }
  void RemoveAll() {
    while (head_ != nullptr) Unlink(head_);
  }

  POSITION GetHeadPosition() const { return ToPosition(head_); }
  POSITION GetTailPosition() const { return ToPosition(tail_); }
  // Returns the element at position and moves position to the next (or previous)
  // one, NULL past the end. position must be a valid element.
  TYPE& GetNext(POSITION& position) {
    Node* node = ToNode(position);
    if (node == nullptr) return Scratch();
    position = ToPosition(node->next);
    return node->value;
  }
  const TYPE& GetNext(POSITION& position) const {
    const Node* node = ToNode(position);
    if (node == nullptr) return EmptyValue();
    position = ToPosition(node->next);
    return node->value;
  }
  TYPE& GetPrev(POSITION& position) {
    Node* node = ToNode(position);
    if (node == nullptr) return Scratch();
    position = ToPosition(node->prev);
    return node->value;
  }
  const TYPE& GetPrev(POSITION& position) const {
    const Node* node = ToNode(position);
    if (node == nullptr) return EmptyValue();
    position = ToPosition(node->prev);
    return node->value;
  }
  TYPE& GetAt(POSITION position) {
    Node* node = ToNode(position);
    return node != nullptr ? node->value : Scratch();
  }
  const TYPE& GetAt(POSITION position) const {
    const Node* node = ToNode(position);
    return node != nullptr ? node->value : EmptyValue();
  }
  void SetAt(POSITION position, ARG_TYPE element) {
    Node* node = ToNode(position);
    if (node != nullptr) node->value = element;
  }
  void RemoveAt(POSITION position) {
    Node* node = ToNode(position);
    if (node != nullptr) Unlink(node);
  }
  // A NULL position inserts at the head (before) or tail (after).
  POSITION InsertBefore(POSITION position, ARG_TYPE element) {
    Node* next = position == nullptr ? head_ : ToNode(position);
    if (position != nullptr && next == nullptr) return nullptr;
    Node* node = new Node{TYPE(element), next != nullptr ? next->prev : tail_, next};
    Link(node);
    return ToPosition(node);
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE element) {
    Node* prev = position == nullptr ? tail_ : ToNode(position);
    if (position != nullptr && prev == nullptr) return nullptr;
    Node* node = new Node{TYPE(element), prev, prev != nullptr ? prev->next : head_};
    Link(node);
    return ToPosition(node);
  }
  // The first element equal to value after start_after (from the head when NULL).
  POSITION Find(ARG_TYPE value, POSITION start_after = nullptr) const {
    Node* node = start_after == nullptr ? head_ : ToNode(start_after);
    if (start_after != nullptr) node = node != nullptr ? node->next : nullptr;
    for (; node != nullptr; node = node->next) {
      if (node->value == value) return ToPosition(node);
    }
    return nullptr;
  }
  // The index-th element, or NULL outside the list.
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= count_) return nullptr;
    Node* node = head_;
    while (index-- > 0) node = node->next;
    return ToPosition(node);
  }

 private:
  struct Node {
    TYPE value;
    Node* prev;
    Node* next;
  };

  static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
  // Positions are checked against the list, so a stale or foreign one is ignored.
  Node* ToNode(POSITION position) const {
    Node* node = reinterpret_cast<Node*>(position);
    return live_.count(node) != 0 ? node : nullptr;
  }
  void Link(Node* node) {
    if (node->prev != nullptr)
      node->prev->next = node;
    else
      head_ = node;
    if (node->next != nullptr)
      node->next->prev = node;
    else
      tail_ = node;
    live_.insert(node);
    ++count_;
  }
  void Unlink(Node* node) {
    if (node->prev != nullptr)
      node->prev->next = node->next;
    else
      head_ = node->next;
    if (node->next != nullptr)
      node->next->prev = node->prev;
    else
      tail_ = node->prev;
    live_.erase(node);
    --count_;
    delete node;
  }
  TYPE& Scratch() {
    scratch_ = TYPE();
    return scratch_;
  }
  static const TYPE& EmptyValue() {
    static const TYPE empty{};
    return empty;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
  std::unordered_set<const Node*> live_;
  TYPE scratch_{};
};

// A hash map from KEY to VALUE; iteration follows the order keys were added.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
 public:
  explicit CMap(INT_PTR block_size = 10) { (void)block_size; }
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;
  virtual ~CMap() { RemoveAll(); }

  INT_PTR GetCount() const { return static_cast<INT_PTR>(index_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  bool IsEmpty() const { return index_.empty(); }

  // Copies the value into `value` and returns TRUE when the key is present.
  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const auto it = index_.find(KEY(key));
    if (it == index_.end()) return FALSE;
    value = it->second->value;
    return TRUE;
  }
  // The value under key, created default-valued when missing.
  VALUE& operator[](ARG_KEY key) {
    KEY k(key);
    const auto it = index_.find(k);
    if (it != index_.end()) return it->second->value;
    Node* node = new Node{k, VALUE(), tail_, nullptr};
    if (tail_ != nullptr)
      tail_->next = node;
    else
      head_ = node;
    tail_ = node;
    live_.insert(node);
    index_.emplace(std::move(k), node);
    return node->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) {
    const VALUE copy(value);
    (*this)[key] = copy;
  }
  BOOL RemoveKey(ARG_KEY key) {
    const auto it = index_.find(KEY(key));
    if (it == index_.end()) return FALSE;
    Node* node = it->second;
    index_.erase(it);
    if (node->prev != nullptr)
      node->prev->next = node->next;
    else
      head_ = node->next;
    if (node->next != nullptr)
      node->next->prev = node->prev;
    else
      tail_ = node->prev;
    live_.erase(node);
    delete node;
    return TRUE;
  }
  void RemoveAll() {
    index_.clear();
    live_.clear();
    while (head_ != nullptr) {
      Node* next = head_->next;
      delete head_;
      head_ = next;
    }
    tail_ = nullptr;
  }
  // Iteration: start, then GetNextAssoc until the position is NULL. The element
  // just returned may be removed while iterating.
  POSITION GetStartPosition() const { return reinterpret_cast<POSITION>(head_); }
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    Node* node = reinterpret_cast<Node*>(position);
    if (live_.count(node) == 0) {
      position = nullptr;
      return;
    }
    key = node->key;
    value = node->value;
    position = reinterpret_cast<POSITION>(node->next);
  }
  void InitHashTable(UINT size, BOOL alloc_now = TRUE) {
    (void)alloc_now;
    index_.reserve(size);
  }
  UINT GetHashTableSize() const { return static_cast<UINT>(index_.bucket_count()); }

 private:
  struct Node {
    KEY key;
    VALUE value;
    Node* prev;
    Node* next;
  };

  std::unordered_map<KEY, Node*> index_;
  std::unordered_set<const Node*> live_;  // positions handed out are checked here
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

class CStringArray : public CArray<CString, const CString&> {};
class CPtrArray : public CArray<void*, void*> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CUIntArray : public CArray<UINT, UINT> {};

class CStringList : public CList<CString, const CString&> {
 public:
  explicit CStringList(INT_PTR block_size = 10) : CList(block_size) {}
};
class CPtrList : public CList<void*, void*> {
 public:
  explicit CPtrList(INT_PTR block_size = 10) : CList(block_size) {}
};

class CMapStringToPtr : public CMap<CString, LPCWSTR, void*, void*> {
 public:
  explicit CMapStringToPtr(INT_PTR block_size = 10) : CMap(block_size) {}
};
class CMapStringToString : public CMap<CString, LPCWSTR, CString, LPCWSTR> {
 public:
  explicit CMapStringToString(INT_PTR block_size = 10) : CMap(block_size) {}
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
 public:
  explicit CMapPtrToPtr(INT_PTR block_size = 10) : CMap(block_size) {}
};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
 public:
  explicit CMapWordToPtr(INT_PTR block_size = 10) : CMap(block_size) {}
};
