// Checked access to vectors and lists. A bad index is broken data or a broken
// script: it is reported ("err V[i] ( size , element size )") to the trace and
// the log, the main window is asked to close, and a usable element is still
// handed back so the caller can finish its step without touching memory
// outside the container. Only a vector with no element at all raises.
#pragma once
#include <cstdint>
#include <iterator>
#include <list>
#include <stdexcept>
#include <vector>

// Writes "err <kind>[index] ( size , elementSize )" to the trace and the log
// and posts WM_CLOSE to the main window. `kind` is 'V' (vector) or 'L' (list).
void ReportBadIndex(char kind, int32_t index, int32_t size, int32_t elementSize);

template <class T, class A>
T& CheckedAt(std::vector<T, A>& v, int32_t index) {
  if (index >= 0 && size_t(index) < v.size()) return v[size_t(index)];
  ReportBadIndex('V', index, int32_t(v.size()), int32_t(sizeof(T)));
  if (v.empty()) throw std::out_of_range("invalid vector<T> subscript");
  return v[0];
}

template <class T, class A>
const T& CheckedAt(const std::vector<T, A>& v, int32_t index) {
  return CheckedAt(const_cast<std::vector<T, A>&>(v), index);
}

// The placeholder that a bad list index gets: one per element type, zeroed
// when first made and kept until the program ends (what a caller writes into
// it stays there for the next failure).
template <class T>
T& ListPlaceholder() {
  static T placeholder{};
  return placeholder;
}

template <class T, class A>
T& CheckedListAt(std::list<T, A>& l, int32_t index) {
  if (index >= 0 && size_t(index) < l.size()) return *std::next(l.begin(), index);
  ReportBadIndex('L', index, int32_t(l.size()), int32_t(sizeof(T)));
  return ListPlaceholder<T>();
}

template <class T, class A>
const T& CheckedListAt(const std::list<T, A>& l, int32_t index) {
  return CheckedListAt(const_cast<std::list<T, A>&>(l), index);
}

// Sets every element of a vector to one value, each through CheckedAt.
template <class T, class A, class V>
void FillVector(std::vector<T, A>& v, const V& value) {
  for (int32_t i = 0; i < int32_t(v.size()); ++i) CheckedAt(v, i) = value;
}
