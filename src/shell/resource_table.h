// Resources that pages create through the shell's command groups (images,
// menus and menu items, tray icons). Each has a number id, unique for the
// process, and belongs to the window whose page created it: a page reaches
// only its own window's resources, and they are freed when the page closes
// them or when the window goes. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvane::shell {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // What the resource is, in error texts: "image", "menu", "menu item", "tray icon".
  virtual std::string_view kind_name() const = 0;
  // Its id once it is in a table; 0 before.
  ResourceId rid() const { return rid_; }

 private:
  friend class ResourceTable;
  ResourceId rid_ = 0;
};

class ResourceTable {
 public:
  // Lists the resource under a new id for the window `owner`.
  ResourceId add(const std::string& owner, std::shared_ptr<Resource> resource);

  // The window's resource, or "resource id {rid} is not known".
  Result<std::shared_ptr<Resource>> get(const std::string& owner, ResourceId rid) const;

  // The window's resource as a T (a type with a static KIND text), or an error
  // naming what the id holds instead.
  template <typename T>
  Result<std::shared_ptr<T>> get_as(const std::string& owner, ResourceId rid) const {
    auto found = get(owner, rid);
    if (!found) return Error{found.error()};
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) {
      return make_error("resource id " + std::to_string(rid) + " is " + article((*found)->kind_name()) + ", not " +
                        article(T::KIND));
    }
    return typed;
  }

  // Every resource of the window that is a T, in id order.
  template <typename T>
  std::vector<std::shared_ptr<T>> all_of(const std::string& owner) const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& [rid, entry] : entries_) {
      if (entry.owner != owner) continue;
      if (auto typed = std::dynamic_pointer_cast<T>(entry.resource)) out.push_back(std::move(typed));
    }
    return out;
  }

  // Removes the resource from the table; it is freed once nothing else holds it.
  Status close(const std::string& owner, ResourceId rid);
  // Removes every resource of the window.
  void forget_window(const std::string& owner);
  std::size_t size() const { return entries_.size(); }

 private:
  static std::string article(std::string_view noun);

  struct Entry {
    std::string owner;
    std::shared_ptr<Resource> resource;
  };
  std::map<ResourceId, Entry> entries_;
  ResourceId next_ = 1;
};

}  // namespace orvane::shell
