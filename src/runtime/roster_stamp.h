// A count of the changes to which characters exist and which of them are
// block characters, for the walks that keep what they gathered from a
// character list (the block characters of block_chara_contact.cpp) and
// gather again only when the count has moved.
//
// Every character holds a cRosterStamp: making one (a list gaining a node,
// a copy) and destroying one (a list losing a node) count a change. The
// block-character flag is a cRosterFlag: writing a different value counts a
// change. A walk that remembers the list, its size and the count it saw
// knows its gathering is still the list's as long as all three hold.
//
// Game thread in play; the count is atomic so that characters made and
// destroyed on other threads (tests, loading) never race on it.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> g_nRosterChanges;

inline void CountRosterChange() { g_nRosterChanges.fetch_add(1, std::memory_order_relaxed); }
inline uint64_t RosterChanges() { return g_nRosterChanges.load(std::memory_order_relaxed); }

class cRosterStamp {
 public:
  cRosterStamp() noexcept { CountRosterChange(); }
  cRosterStamp(const cRosterStamp&) noexcept { CountRosterChange(); }
  cRosterStamp& operator=(const cRosterStamp&) noexcept {
    CountRosterChange();
    return *this;
  }
  ~cRosterStamp() { CountRosterChange(); }
};

// An int32_t flag whose changes are counted.
class cRosterFlag {
 public:
  cRosterFlag() = default;
  cRosterFlag(int32_t value) : m_nValue(value) {}  // NOLINT: reads as the int it stands for
  cRosterFlag(const cRosterFlag&) = default;
  cRosterFlag& operator=(const cRosterFlag& other) { return *this = other.m_nValue; }
  cRosterFlag& operator=(int32_t value) {
    if (value != m_nValue) CountRosterChange();
    m_nValue = value;
    return *this;
  }
  operator int32_t() const { return m_nValue; }  // NOLINT: reads as the int it stands for

 private:
  int32_t m_nValue = 0;
};
