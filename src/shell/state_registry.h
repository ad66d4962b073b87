// Registry of shared application state: one value per C++ type, guarded by
// one lock. Any thread may read or register; the first value registered for
// a type stays for the life of the application.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace orvane::shell {

class StateRegistry {
 public:
  // Registers `value` under T. Returns false, keeping the present value and
  // discarding `value`, when T is already registered.
  template <typename T>
  bool manage(T value) {
    return manage_shared<T>(std::make_shared<T>(std::move(value)));
  }

  // For types that cannot be moved (locks inside): the caller builds the object.
  template <typename T>
  bool manage_shared(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value, or null when T is not registered.
  template <typename T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace orvane::shell
