// Elements of containers, fields of records and mutable cells, read and
// changed through small operations.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace model {

// Replaces the element at `index` by `f` of it; throws std::out_of_range when
// the index lies outside the container.
template <class Container, class F>
void modifyElement(Container& items, std::size_t index, F f) {
  auto& item = items.at(index);
  item = f(std::move(item));
}

template <class Record, class T>
const T& getFieldRef(const Record& record, T Record::*field) {
  return record.*field;
}

template <class Record, class T, class V>
void setFieldRef(Record& record, T Record::*field, V&& value) {
  record.*field = std::forward<V>(value);
}

template <class Record, class T, class F>
void modifyFieldRef(Record& record, T Record::*field, F f) {
  record.*field = f(std::move(record.*field));
}

// A mutable cell holding one value; a copy is a new cell. One thread at a
// time may use a cell.
template <class T>
struct Cell {
  T value;
};

template <class T>
Cell<std::decay_t<T>> newCell(T&& value) {
  return Cell<std::decay_t<T>>{std::forward<T>(value)};
}
template <class T>
const T& readCell(const Cell<T>& cell) {
  return cell.value;
}
template <class T, class V>
void writeCell(Cell<T>& cell, V&& value) {
  cell.value = std::forward<V>(value);
}

}  // namespace model
