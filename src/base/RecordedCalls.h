// A list of calls kept by a stand-in of a subsystem that is not built yet,
// so that tests can see what reached it: filled from any thread, bounded,
// and taken (emptied) by the reader.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

template <typename T>
class RecordedCalls {
 public:
  void Add(T value) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_items.size() < kLimit) m_items.push_back(std::move(value));
  }
  std::vector<T> Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<T> out;
    out.swap(m_items);
    return out;
  }

 private:
  static constexpr size_t kLimit = 4096;
  std::mutex m_lock;
  std::vector<T> m_items;
};
