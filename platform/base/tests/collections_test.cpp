// The framework's collections: arrays, lists with positions, maps.
#include "platform/base/collections.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Walks one array through growth, insertion and removal, so each expected size depends on the
// calls before it.
TEST(CollectionsTest, StringArrayGrowsAndClampsIndexes) {
  CStringArray array;
  array.SetSize(10);  // as the token list creates it
  EXPECT_EQ(array.GetSize(), 10);
  array.SetAt(0, u"a");
  // Index 12 needs 13 elements, so the array grows from 10 to 13 and the gap at 10 and 11 is
  // filled with empty strings.
  array.SetAtGrow(12, u"m");
  EXPECT_EQ(array.GetSize(), 13);
  EXPECT_EQ(array[12], u"m");
  EXPECT_EQ(array.GetAt(0), u"a");
  // Add returns the index of the new element, which equals the size before the call.
  EXPECT_EQ(array.Add(CString("n")), 13);
  // Two copies go to indexes 1 and 2, and the 14 elements become 16.
  array.InsertAt(1, u"b", 2);
  EXPECT_EQ(array.GetAt(2), u"b");
  EXPECT_EQ(array.GetSize(), 16);
  array.RemoveAt(1, 2);
  EXPECT_EQ(array.GetSize(), 14);
  // Only four elements follow index 9, so four go, not 100.
  array.RemoveAt(10, 100);  // a range past the end is cut short
  EXPECT_EQ(array.GetSize(), 10);
  // Out of range: reads default, writes dropped, nothing outside is touched.
  EXPECT_EQ(array.GetAt(-1), u"");
  EXPECT_EQ(array.GetAt(99), u"");
  array.SetAt(99, u"x");
  // The non-const operator has to return something writable even here. The reads below show that
  // neither the size nor a later out-of-range read is changed by it.
  array[99] = u"y";
  EXPECT_EQ(array.GetSize(), 10);
  EXPECT_EQ(array.ElementAt(99), u"");
  array.RemoveAll();
  EXPECT_TRUE(array.IsEmpty());
  // The upper bound is the size minus one, so a loop running up to it does nothing on an empty
  // array.
  EXPECT_EQ(array.GetUpperBound(), -1);
}

TEST(CollectionsTest, PointerListWalksBothWaysAndRemovesByPosition) {
  int a = 1, b = 2, c = 3, d = 4;
  CPtrList list(10);
  list.AddTail(&b);
  list.AddTail(&c);
  list.AddHead(&a);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetHead(), &a);
  EXPECT_EQ(list.GetTail(), &c);

  std::string forward;
  // GetNext returns the element at pos and then advances pos, which becomes null after the tail.
  // The loop therefore has no step of its own.
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    forward += std::to_string(*static_cast<int*>(list.GetNext(pos)));
  }
  EXPECT_EQ(forward, "123");
  std::string backward;
  for (POSITION pos = list.GetTailPosition(); pos != nullptr;) {
    backward += std::to_string(*static_cast<int*>(list.GetPrev(pos)));
  }
  EXPECT_EQ(backward, "321");

  POSITION at_b = list.Find(&b);
  ASSERT_NE(at_b, nullptr);
  // The order is now a, b, d, c, which puts d at index 2.
  list.InsertAfter(at_b, &d);
  EXPECT_EQ(list.GetAt(list.FindIndex(2)), &d);
  // The variable at_b keeps its old value on purpose, for the calls that follow.
  list.RemoveAt(at_b);
  EXPECT_EQ(list.GetCount(), 3);
  // A stale position is ignored rather than followed.
  list.RemoveAt(at_b);
  list.SetAt(at_b, &a);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.Find(&b), nullptr);
  EXPECT_EQ(list.FindIndex(3), nullptr);

  // What is left is a, d, c. Taking the head and then the tail leaves d as both.
  EXPECT_EQ(list.RemoveHead(), &a);
  EXPECT_EQ(list.RemoveTail(), &c);
  EXPECT_EQ(list.RemoveHead(), &d);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.RemoveHead(), nullptr);
  EXPECT_EQ(list.GetHead(), nullptr);
}

TEST(CollectionsTest, ConstAccessReadsDefaultsOutsideTheCollection) {
  CStringList list;
  list.AddTail(CString(u"only"));
  CStringArray array;
  array.Add(u"first");
  // Calls through const references pick the const overloads, which the other tests hardly reach.
  const CStringList& const_list = list;
  const CStringArray& const_array = array;
  POSITION pos = const_list.GetHeadPosition();
  EXPECT_EQ(const_list.GetAt(pos), u"only");
  EXPECT_EQ(const_list.GetNext(pos), u"only");
  EXPECT_EQ(pos, nullptr);
  // The position is already null here, so the call must return the default instead of following
  // it.
  EXPECT_EQ(const_list.GetNext(pos), u"");
  pos = const_list.GetTailPosition();
  EXPECT_EQ(const_list.GetPrev(pos), u"only");
  EXPECT_EQ(const_array[0], u"first");
  EXPECT_EQ(const_array[1], u"");
  EXPECT_EQ(const_array.ElementAt(-1), u"");
  CStringList empty;
  const CStringList& const_empty = empty;
  EXPECT_EQ(const_empty.GetHead(), u"");
  EXPECT_EQ(const_empty.GetTail(), u"");
}

TEST(CollectionsTest, StringListFindsByValue) {
  CStringList list;
  list.AddTail(CString(u"one"));
  list.AddTail(CString(u"two"));
  list.AddTail(CString(u"one"));
  POSITION first = list.Find(CString(u"one"));
  // The search starts behind the given position. If it included that position, it would return the
  // first match again.
  POSITION second = list.Find(CString(u"one"), first);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(list.Find(CString(u"one"), second), nullptr);
}

TEST(CollectionsTest, StringToPointerMapLooksUpExactly) {
  int via = 1, to = 2;
  CMapStringToPtr map(10);
  map.SetAt(u"via", &via);
  // Subscripting with a key that is not there adds it, so the count reaches two.
  map[u"to"] = &to;
  void* found = nullptr;
  EXPECT_TRUE(map.Lookup(u"via", found));
  EXPECT_EQ(found, &via);
  EXPECT_FALSE(map.Lookup(u"Via", found));  // case counts
  EXPECT_EQ(map.GetCount(), 2);
  // Setting a known key replaces its value and adds no second entry.
  map.SetAt(u"via", &to);
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_TRUE(map.Lookup(u"via", found));
  EXPECT_EQ(found, &to);
  EXPECT_TRUE(map.RemoveKey(u"via"));
  EXPECT_FALSE(map.RemoveKey(u"via"));
  EXPECT_EQ(map.GetCount(), 1);
}

TEST(CollectionsTest, MapIterationAllowsRemovingWhatWasJustReturned) {
  CMapStringToString map;
  for (const char16_t* key : {u"a", u"b", u"c", u"d"}) map.SetAt(key, CString(key) + u"!");
  std::set<std::u16string> seen;
  POSITION pos = map.GetStartPosition();
  while (pos != nullptr) {
    CString key;
    CString value;
    // GetNextAssoc moves pos on before it returns. Removing the returned entry would otherwise
    // leave pos pointing at a removed one.
    map.GetNextAssoc(pos, key, value);
    EXPECT_EQ(value, key + u"!");
    seen.insert(key.str());
    map.RemoveKey(key);
  }
  // The set makes the check independent of the map's order. Four keys mean that removal made the
  // walk skip none.
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CollectionsTest, PointerAndWordMaps) {
  int x = 0;
  CMapPtrToPtr pointers(100);
  pointers.SetAt(&x, &x);
  void* out = nullptr;
  EXPECT_TRUE(pointers.Lookup(&x, out));
  EXPECT_EQ(out, &x);
  CMapWordToPtr words;
  words[7] = &x;
  EXPECT_TRUE(words.Lookup(7, out));
  EXPECT_FALSE(words.Lookup(8, out));
  // The arguments come in pairs: how the key is stored and passed, then the same for the value.
  CMap<int, int, CString, const CString&> generic;
  generic[3] = u"three";
  CString text;
  EXPECT_TRUE(generic.Lookup(3, text));
  EXPECT_EQ(text, u"three");
}

TEST(CollectionsTest, NumberArrays) {
  CDWordArray dwords;
  // All 32 bits are set, so a narrower or signed element type would show in the comparison.
  dwords.Add(0xFFFFFFFFu);
  CByteArray bytes;
  bytes.SetSize(3);
  bytes[2] = 9;
  CUIntArray uints;
  uints.InsertAt(2, 5u);  // inserting past the end grows the array
  CWordArray words;
  words.Add(1);
  EXPECT_EQ(dwords[0], 0xFFFFFFFFu);
  EXPECT_EQ(bytes.GetAt(2), 9);
  // Indexes 0 and 1 are filler and the inserted value sits at 2.
  EXPECT_EQ(uints.GetSize(), 3);
  EXPECT_EQ(uints[2], 5u);
  EXPECT_EQ(words.GetCount(), 1);
}

}  // namespace
